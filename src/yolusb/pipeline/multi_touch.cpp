// Multi-touch reports: one TouchRecord per slot in bursts, and a lift burst after the last contact.
#include <cmath>

#include "yolusb/pipeline/frame_state.h"
#include "yolusb/pipeline/pipeline.h"

namespace yolusb {

using namespace pipeline;

namespace pipeline {

// Counts the first `count` entries with any nonzero state; whatever the value, it counts as
// touching.
int CountTouching(std::span<const yol::TouchPoint> table, int count) {
    int touching = 0;
    for (int i = 0; i < count; ++i)
        touching += table[static_cast<std::size_t>(i)].state != 0;
    return touching;
}

// How many reports the frame sends. Two or more contacts in either table give maxPoints. Otherwise
// the slots touching now or before are counted: exactly one gives 1, and none gives maxPoints.
// Example with 10 points: slot 2 down now and nothing before gives 1; slot 2 down now and slot 5
// down before gives 10.
int BurstSize(std::span<const yol::TouchPoint> current, std::span<const yol::TouchPoint> previous,
              int maxPoints) {
    if (CountTouching(current, maxPoints) >= 2 || CountTouching(previous, maxPoints) >= 2) {
        return maxPoints;
    }
    int involved = 0;
    for (int i = 0; i < maxPoints; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        involved += current[slot].state != 0 || previous[slot].state != 0;
    }
    return involved == 1 ? 1 : maxPoints;
}

}  // namespace pipeline

namespace {

// Used when the family's win8Margin or win8Offset is within kUnsetThreshold of zero, which is read
// as unset.
constexpr double kDefaultWin8Margin = 2.0;
constexpr double kDefaultWin8Offset = 1.0;
constexpr double kUnsetThreshold = 0.001;

yol::TouchRecord RecordFrom(const yol::TouchPoint& entry, std::uint8_t flags) {
    // The contact id and count are left zero for the caller to set.
    yol::TouchRecord record{};
    record.reportId = yol::kTouchReportId;
    record.flags = flags;
    record.x = ClampCoordinate(entry.x);
    record.y = ClampCoordinate(entry.y);
    record.width = static_cast<std::uint16_t>(entry.width);
    record.height = static_cast<std::uint16_t>(entry.height);
    return record;
}

std::uint8_t FlagsOf(const yol::TouchPoint& entry) {
    return entry.state != 0 ? yol::TouchRecord::kTouching : yol::TouchRecord::kLifted;
}

// The legacy controller in raw-data mode reports its one point unmapped, with its own status.
void ReportLegacyRawPoint(FrameContext& ctx) {
    const yol::TouchPoint& entry = ctx.buffers.currentTable[0];
    // The flags carry the entry's state as it stands, and width and height stay zero.
    yol::TouchRecord record{};
    record.reportId = yol::kTouchReportId;
    record.flags = entry.state;
    record.x = ClampCoordinate(entry.x);
    record.y = ClampCoordinate(entry.y);
    record.contactCount = 1;
    TranslateIRMTouchReportToHID(ctx, record);
}

}  // namespace

void ReportMultiTouch(FrameContext& ctx) {
    if (ctx.buffers.currentTable == nullptr || ctx.buffers.previousTable == nullptr)
        return;
    if (WorkModeOf(ctx) == yol::WorkMode::RawData && ProductIdOf(ctx) == yol::kLegacyProductId) {
        ReportLegacyRawPoint(ctx);
        return;
    }
    const int n = UsableMaxPoints(ctx.blocks.screen, ctx.buffers);
    if (n == 0)
        return;
    const auto current = CurrentTable(ctx.buffers);
    const auto previous = PreviousTable(ctx.buffers);
    const int active = CountTouching(current, n);
    // After a lift burst, the previous states are cleared, so the frame after it ends here.
    if (active == 0 && CountTouching(previous, n) == 0)
        return;

    // Product id 0x87 takes no edge stretch.
    if (ProductIdOf(ctx) != yol::kModel87ProductId) {
        const double margin = std::fabs(ctx.family.win8Margin) < kUnsetThreshold
                                  ? kDefaultWin8Margin
                                  : ctx.family.win8Margin;
        const double offset = std::fabs(ctx.family.win8Offset) < kUnsetThreshold
                                  ? kDefaultWin8Offset
                                  : ctx.family.win8Offset;
        StretchEdgePoints(ctx, n, margin, offset);
    }

    const int burst = BurstSize(current, previous, n);
    const yoldrv::ScreenMapping& mapping = ctx.mappings.records[0];
    // With no screens counted, every mapped point is used, whatever the mapping says about its
    // rectangle.
    const bool anyArea = ctx.mappings.screenCount == 0;
    int sent = 0;
    for (int i = 0; i < n; ++i) {
        yol::TouchPoint& now = current[static_cast<std::size_t>(i)];
        yol::TouchPoint& before = previous[static_cast<std::size_t>(i)];
        // In a burst of 1, only the one slot touching now or before is reported.
        if (burst == 1 && now.state == 0 && before.state == 0)
            continue;
        yol::TouchRecord record{};
        // Lift burst: each reported slot repeats its last position as lifted and clears its
        // previous state.
        if (active == 0) {
            record = RecordFrom(before, yol::TouchRecord::kLifted);
            before.state = 0;
        } else {
            yol::TouchPoint mapped;
            const bool inside = yoldrv::MapTouchPoint(now, mapping, mapped);
            if (!anyArea && !inside) {
                // Outside the calibrated area: the slot repeats what it last said. It is still a
                // report of the burst, so it takes the next contact id like any other.
                record = RecordFrom(before, FlagsOf(before));
            } else {
                now.x = ClampCoordinate(mapped.x);
                now.y = ClampCoordinate(mapped.y);
                record = RecordFrom(now, FlagsOf(now));
                // Kept so that a later lift or an out-of-area frame repeats this position.
                before = now;
            }
        }
        record.contactId = static_cast<std::uint8_t>(burst == 1 ? i : sent);
        // Only the first report of a burst carries its size, and a burst of 1 carries 1. With 10
        // points and two contacts, report 0 says 10 and reports 1 to 9 say 0.
        record.contactCount = static_cast<std::uint8_t>(burst == 1 || sent == 0 ? burst : 0);
        ++sent;
        TranslateIRMTouchReportToHID(ctx, record);
    }
}

}  // namespace yolusb
