// The per-frame entry: the family's baseline step and table filler, the key-strip pass, then the
// reports.
#include "yolusb/pipeline/pipeline.h"

namespace yolusb {

void ProcessTouchFrame(FrameContext& ctx, const FrameSteps& family, const std::uint8_t* transfer,
                       std::size_t length) {
    if (transfer == nullptr || length == 0)
        return;
    if (family.takeBaseline != nullptr && family.takeBaseline(ctx, transfer, length))
        return;
    const FrameStep fill = ctx.family.engineFSelected && family.fillTableAlternate != nullptr
                               ? family.fillTableAlternate
                               : family.fillTable;
    if (fill == nullptr || !fill(ctx, transfer, length))
        return;
    if (ctx.keyStrip.active && !RunKeyStripPass(ctx))
        return;
    GenerateReports(ctx);
}

}  // namespace yolusb
