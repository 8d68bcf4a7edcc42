// The per-frame key-strip pass: touches on the whiteboard keys leave touch processing (lifted if
// they were down), every other touch is stretched over the area the key band leaves.
#include "yolusb/keystrip/key_strip.h"
#include "yolusb/pipeline/frame_state.h"
#include "yolusb/pipeline/pipeline.h"

namespace yolusb {

using namespace pipeline;

bool RunKeyStripPass(FrameContext& ctx) {
    const int n = UsableMaxPoints(ctx.blocks.screen, ctx.buffers);
    if (n == 0)
        return false;
    const auto current = CurrentTable(ctx.buffers);
    const auto previous = PreviousTable(ctx.buffers);
    const int active = CountTouching(current, n);
    const int burst = BurstSize(current, previous, n);
    // The lift of a touch that reached the band is a touch report like any other.
    const yol::WorkMode mode = WorkModeOf(ctx);
    const bool touchReports = mode != yol::WorkMode::Debug && mode != yol::WorkMode::Irm;
    for (int i = 0; i < n; ++i) {
        yol::TouchPoint& entry = current[static_cast<std::size_t>(i)];
        const KeyTouchType type = active == 0        ? KeyTouchType::NoContact
                                  : entry.state == 1 ? KeyTouchType::Down
                                                     : KeyTouchType::Other;
        const KeyHit hit = HitTestKeyStrip(ctx.keyStrip, entry.x, entry.y, type);
        if (hit.releasedKey >= 0)
            SendKeyReport(ctx, ctx.keyStrip.layout.nLayoutIndex, hit.releasedKey);
        RescaleOutsideKeyStrip(ctx.keyStrip, entry);
        if (!hit.inBand)
            continue;
        if (entry.state != 0 && touchReports) {
            yol::TouchRecord record{};
            record.reportId = yol::kTouchReportId;
            record.flags = yol::TouchRecord::kLifted;
            record.contactId = static_cast<std::uint8_t>(i);
            record.x = ClampCoordinate(entry.x);
            record.y = ClampCoordinate(entry.y);
            record.width = static_cast<std::uint16_t>(entry.width);
            record.height = static_cast<std::uint16_t>(entry.height);
            record.contactCount = static_cast<std::uint8_t>(i == 0 || burst == 1 ? burst : 0);
            TranslateIRMTouchReportToHID(ctx, record);
        }
        entry.state = 0;
        previous[static_cast<std::size_t>(i)].state = 0;
    }
    return true;
}

}  // namespace yolusb
