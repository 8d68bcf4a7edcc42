// The baseline steps of the raw-scan families: which transfers are a baseline rather than a
// frame, and where they go.
#include "yolusb/pipeline/pipeline.h"

namespace yolusb {

namespace {

constexpr std::uint8_t kBaselineFrameType = 0xFE;

}  // namespace

bool TakeModel85Baseline(FrameContext& ctx, const std::uint8_t* transfer, std::size_t length) {
    if (transfer[0] != kBaselineFrameType)
        return false;
    if (ctx.buffers.baselineBuffer != nullptr)
        CaptureBaselineFrame(ctx, transfer + 1, length - 1);
    return true;
}

bool TakeModel86Baseline(FrameContext& ctx, const std::uint8_t* transfer, std::size_t length) {
    if (ctx.buffers.baselineBuffer == nullptr)
        return true;
    if (transfer[0] != kBaselineFrameType)
        return false;
    CaptureBaselineFrame(ctx, transfer + 1, length - 1);
    return true;
}

bool TakeModel87Baseline(FrameContext& ctx, const std::uint8_t* transfer, std::size_t length) {
    if (ctx.buffers.baselineCaptured)
        return false;
    CaptureModel87Baseline(ctx, transfer, length);
    return true;
}

}  // namespace yolusb
