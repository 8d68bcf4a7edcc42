// The per-frame entry: the family adaptor by product id, the key-strip pass, then the reports.
#include "yolusb/pipeline/frame_state.h"
#include "yolusb/pipeline/pipeline.h"

namespace yolusb {

using namespace pipeline;

namespace {

constexpr std::uint8_t kBaselineFrameType = 0xFE;

// Runs the family's adaptor; false when the frame ends here.
bool FillTouchTable(DEVICE_CONTEXT& ctx, const std::uint8_t* transfer, std::size_t length) {
    switch (ProductIdOf(ctx)) {
        case kProductLegacy:
            return TakeLegacyPoint(ctx, transfer, length);
        case kProductFirmwarePoints:
            return TakeFirmwarePoints(ctx, transfer, length);
        case kProduct84:
            return ProcessModel84Frame(ctx, transfer, length);
        case kProduct85:
            if (transfer[0] == kBaselineFrameType) {
                if (ctx.buffers.baselineBuffer != nullptr) {
                    CaptureBaselineFrame(ctx, transfer + 1, length - 1);
                }
                return false;
            }
            return ctx.family.engineFSelected ? ProcessModel85AltFrame(ctx, transfer, length)
                                              : ProcessModel85Frame(ctx, transfer, length);
        case kProduct86:
            if (ctx.buffers.baselineBuffer == nullptr)
                return false;
            if (transfer[0] == kBaselineFrameType) {
                CaptureBaselineFrame(ctx, transfer + 1, length - 1);
                return false;
            }
            return ProcessModel86Frame(ctx, transfer, length);
        case kProduct87:
            if (!ctx.buffers.baselineCaptured) {
                CaptureModel87Baseline(ctx, transfer, length);
                return false;
            }
            return ProcessModel87Frame(ctx, transfer, length);
        default:
            return false;
    }
}

}  // namespace

void ProcessTouchFrame(DEVICE_CONTEXT& ctx, const std::uint8_t* transfer, std::size_t length) {
    if (transfer == nullptr || length == 0)
        return;
    if (!FillTouchTable(ctx, transfer, length))
        return;
    if (ctx.keyStrip.active && !RunKeyStripPass(ctx))
        return;
    GenerateReports(ctx);
}

}  // namespace yolusb
