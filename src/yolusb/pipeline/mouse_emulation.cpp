// Mouse emulation from entry 0: click on touch, click on release, and the pointer with its
// press-and-hold right click. Controllers that send ready points first let a touch settle, so that
// a finger landing is not taken for a click before it has stayed or moved.
#include "drivershared/mouse_policy.h"
#include "platform/kernel/kernel_services.h"
#include "yolusb/pipeline/frame_state.h"
#include "yolusb/pipeline/pipeline.h"

namespace yolusb {

using namespace pipeline;

namespace {

using yoldrv::PointerPosition;
using yoldrv::Settle;
using Position = PointerPosition;

const yol::DriverConfig& Settings(const FrameContext& ctx) {
    return ctx.frameSettings;
}

yoldrv::ScreenSizeMm ScreenOf(const FrameContext& ctx) {
    return {ctx.blocks.screen.Width, ctx.blocks.screen.Height};
}

// Modes 0 and 1: the first area that holds the point, else the origin.
Position ClickModePosition(FrameContext& ctx) {
    const yol::TouchPoint& entry = ctx.buffers.currentTable[0];
    const std::size_t areas = ctx.mappings.AreasToTry();
    for (std::size_t k = 0; k < areas; ++k) {
        Position p{};
        std::int32_t size = 0;
        if (yoldrv::MapPointPolynomial(entry.x, entry.y, entry.size, p.x, p.y, size,
                                       ctx.mappings.records[k])) {
            return p;
        }
    }
    return {0, 0};
}

// Mode 2 and the right click: the first mapping, whatever its rectangle says.
Position FirstMappingPosition(FrameContext& ctx) {
    yol::TouchPoint mapped;
    yoldrv::MapTouchPoint(ctx.buffers.currentTable[0], ctx.mappings.records[0], mapped);
    return {mapped.x, mapped.y};
}

void ResetSettle(FrameContext& ctx) {
    yoldrv::ResetSettle(ctx.reports.settle);
}

Settle SettleForClick(FrameContext& ctx, Position p) {
    return yoldrv::SettleForClick(ctx.reports.settle, Settings(ctx), ScreenOf(ctx), p,
                                  wdf::KeQueryInterruptTime());
}

Settle SettleForPointer(FrameContext& ctx, Position p) {
    return yoldrv::SettleForPointer(ctx.reports.settle, Settings(ctx), ScreenOf(ctx), p,
                                    wdf::KeQueryInterruptTime());
}

bool LastMouseLeftDown(const FrameContext& ctx) {
    return (ctx.reports.lastMouseReport[1] & yol::MouseReport::kLeft) != 0;
}

void Click(FrameContext& ctx, ClickWriter writer) {
    writer(ctx, true);
    writer(ctx, true);
    writer(ctx, false);
}

// Press-and-hold right click, then the left-button report that moves or drags the pointer.
void PointerWithRightClick(FrameContext& ctx, bool startSendsLeft) {
    wdf::LARGE_INTEGER now;
    wdf::KeQuerySystemTime(&now);
    const yoldrv::HoldStep step =
        yoldrv::StepRightClick(ctx.reports.rightClick, Settings(ctx), ScreenOf(ctx),
                               FirstMappingPosition(ctx), static_cast<std::uint64_t>(now.QuadPart));
    if (step.started && startSendsLeft)
        SendMouseReport(ctx, yol::MouseReport::kLeft);
    if (step.report == yoldrv::HoldReport::Right)
        SendMouseReport(ctx, yol::MouseReport::kRight);
    else if (step.report == yoldrv::HoldReport::Left)
        SendMouseReport(ctx, yol::MouseReport::kLeft);
}

}  // namespace

void ReportClickOnTouch(FrameContext& ctx, ClickWriter writer) {
    const bool touching = IsTouchingForMouse(ctx, ctx.buffers.currentTable[0]);
    if (!HasFirmwarePoints(ctx)) {
        if (touching && ctx.reports.clickLatch == 0) {
            ctx.reports.clickLatch = 1;
            Click(ctx, writer);
        } else if (!touching && (ctx.reports.lastMouseReport[1] & 3) == 0) {
            ctx.reports.clickLatch = 0;
        }
        return;
    }
    ctx.reports.clickLatch = 0;
    if (!touching) {
        ResetSettle(ctx);
        return;
    }
    if (SettleForClick(ctx, ClickModePosition(ctx)) == Settle::Waiting)
        return;
    ctx.reports.settle.state = 2;
    ctx.reports.clickLatch = 1;
    Click(ctx, writer);
}

void ReportClickOnRelease(FrameContext& ctx, ClickWriter writer) {
    yol::TouchPoint& entry = ctx.buffers.currentTable[0];
    const bool firmwarePoints = HasFirmwarePoints(ctx);
    if (IsTouchingForMouse(ctx, entry)) {
        if (firmwarePoints && SettleForClick(ctx, ClickModePosition(ctx)) == Settle::Waiting) {
            return;
        }
        // The pointer follows the finger without a button until it lifts.
        writer(ctx, false);
        writer(ctx, false);
        ctx.reports.clickLatch = 1;
        return;
    }
    if (ctx.reports.clickLatch != 0) {
        ctx.reports.clickLatch = 0;
        entry.state = 1;
        ctx.reports.lastMouseReport[1] = yol::MouseReport::kLeft;
        ctx.reports.lastTouchReport[1] = yol::TouchRecord::kTouching;
        writer(ctx, true);
        writer(ctx, true);
        entry.state = 0;
        writer(ctx, false);
    }
    if (firmwarePoints)
        ResetSettle(ctx);
}

void ReportMouseMode(FrameContext& ctx) {
    const yol::TouchPoint& entry = ctx.buffers.currentTable[0];
    const bool firmwarePoints = HasFirmwarePoints(ctx);
    if (!IsTouchingForMouse(ctx, entry)) {
        ctx.reports.rightClick.state = 0;
        if (firmwarePoints && ctx.reports.settle.state == 1) {
            // Lifted inside the settle window: a tap is a click where it landed.
            SendMouseReport(ctx, yol::MouseReport::kLeft);
            SendMouseReport(ctx, 0);
        } else if (LastMouseLeftDown(ctx)) {
            SendMouseReportAtLast(ctx, 0);
        }
        if (firmwarePoints)
            ResetSettle(ctx);
        return;
    }
    if (firmwarePoints) {
        // A new touch before the last one was released: release that one first.
        if (ProductIdOf(ctx) == yol::kLegacyProductId && entry.state == kLegacyTouchDown &&
            ctx.reports.settle.state == 2) {
            ctx.reports.rightClick.state = 0;
            SendMouseReportAtLast(ctx, 0);
            ctx.reports.settle.state = 0;
        }
        if (SettleForPointer(ctx, FirstMappingPosition(ctx)) == Settle::Waiting)
            return;
    }
    PointerWithRightClick(ctx, !firmwarePoints);
}

}  // namespace yolusb
