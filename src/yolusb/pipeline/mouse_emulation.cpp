// Mouse emulation from entry 0: click on touch, click on release, and the pointer with its
// press-and-hold right click. Controllers that send ready points first let a touch settle, so that
// a finger landing is not taken for a click before it has stayed or moved.
#include <cstdlib>

#include "platform/kernel/kernel_services.h"
#include "yolusb/pipeline/frame_state.h"
#include "yolusb/pipeline/pipeline.h"

namespace yolusb {

using namespace pipeline;

namespace {

constexpr std::uint64_t kTicksPerMs = 10000;  // 100 ns units
constexpr std::int64_t kCoordinateSpan = 32768;

struct Position {
    std::int32_t x;
    std::int32_t y;
};

enum class Settle { Waiting, Settled };

const yol::DriverConfig& Settings(const DEVICE_CONTEXT& ctx) {
    return ctx.frameSettings;
}

std::int64_t ToMm(std::int32_t coordinate, std::uint32_t size) {
    return static_cast<std::int64_t>(coordinate) * size / kCoordinateSpan;
}

bool MovedBeyond(const DEVICE_CONTEXT& ctx, Position a, Position b, std::uint32_t areaMm) {
    const std::uint32_t width = ctx.screenProperty.Width;
    const std::uint32_t height = ctx.screenProperty.Height;
    const std::int64_t dx = std::llabs(ToMm(a.x, width) - ToMm(b.x, width));
    const std::int64_t dy = std::llabs(ToMm(a.y, height) - ToMm(b.y, height));
    return dx > areaMm || dy > areaMm;
}

// Modes 0 and 1: the first area that holds the point, else the origin.
Position ClickModePosition(DEVICE_CONTEXT& ctx) {
    const yol::TouchPoint& entry = ctx.currentTable[0];
    const std::size_t areas = ctx.mappings.AreasToTry();
    for (std::size_t k = 0; k < areas; ++k) {
        Position p{};
        std::int32_t size = 0;
        if (MapPointPolynomial(entry.x, entry.y, entry.size, p.x, p.y, size,
                               ctx.mappings.records[k])) {
            return p;
        }
    }
    return {0, 0};
}

// Mode 2 and the right click: the first mapping, whatever its rectangle says.
Position FirstMappingPosition(DEVICE_CONTEXT& ctx) {
    yol::TouchPoint mapped;
    MapTouchPoint(ctx.currentTable[0], ctx.mappings.records[0], mapped);
    return {mapped.x, mapped.y};
}

void ResetSettle(DEVICE_CONTEXT& ctx) {
    ctx.settleState = 0;
    ctx.settleTime = 0;
    ctx.settleX = 0;
    ctx.settleY = 0;
}

bool InsideSettleWindow(DEVICE_CONTEXT& ctx, Position p) {
    const yol::DriverConfig& settings = Settings(ctx);
    const std::uint64_t now = wdf::KeQueryInterruptTime();
    if (now > ctx.settleTime + std::uint64_t{settings.DoubleClickTime} * kTicksPerMs)
        return false;
    return !MovedBeyond(ctx, p, {ctx.settleX, ctx.settleY}, settings.DoubleClickArea);
}

// Starts the window; true when the settings make the touch wait in it.
bool StartSettle(DEVICE_CONTEXT& ctx, Position p) {
    ctx.settleTime = wdf::KeQueryInterruptTime();
    ctx.settleX = p.x;
    ctx.settleY = p.y;
    ctx.settleState = 1;
    const yol::DriverConfig& settings = Settings(ctx);
    return settings.DoubleClickTime != 0 && settings.DoubleClickArea != 0;
}

// Click modes: a settling touch that leaves the window counts as settled on every such frame;
// the caller decides whether it stays settled.
Settle SettleForClick(DEVICE_CONTEXT& ctx, Position p) {
    if (ctx.settleState == 2 || (ctx.settleState == 1 && InsideSettleWindow(ctx, p))) {
        return Settle::Waiting;
    }
    if (ctx.settleState == 0 && StartSettle(ctx, p))
        return Settle::Waiting;
    return Settle::Settled;
}

// Pointer mode: leaving the window settles the touch for good.
Settle SettleForPointer(DEVICE_CONTEXT& ctx, Position p) {
    if (ctx.settleState == 0) {
        if (StartSettle(ctx, p))
            return Settle::Waiting;
    } else if (ctx.settleState == 1 && InsideSettleWindow(ctx, p)) {
        return Settle::Waiting;
    }
    ctx.settleState = 2;
    return Settle::Settled;
}

bool LastMouseLeftDown(const DEVICE_CONTEXT& ctx) {
    return (ctx.lastMouseReport[1] & yol::MouseReport::kLeft) != 0;
}

void Click(DEVICE_CONTEXT& ctx, ClickWriter writer) {
    writer(ctx, true);
    writer(ctx, true);
    writer(ctx, false);
}

// Press-and-hold right click, then the left-button report that moves or drags the pointer.
void PointerWithRightClick(DEVICE_CONTEXT& ctx, bool startSendsLeft) {
    const yol::DriverConfig& settings = Settings(ctx);
    if (settings.EnableRightClick == 1 && ctx.rightClickState != 2) {
        const Position p = FirstMappingPosition(ctx);
        const std::int32_t px = static_cast<std::int32_t>(ToMm(p.x, ctx.screenProperty.Width));
        const std::int32_t py = static_cast<std::int32_t>(ToMm(p.y, ctx.screenProperty.Height));
        wdf::LARGE_INTEGER now;
        wdf::KeQuerySystemTime(&now);
        const auto nowTicks = static_cast<std::uint64_t>(now.QuadPart);
        if (ctx.rightClickState == 0) {
            ctx.rightClickState = 1;
            ctx.rightClickElapsed = 0;
            ctx.rightClickStartX = px;
            ctx.rightClickStartY = py;
            ctx.rightClickStartTime = nowTicks;
            if (startSendsLeft)
                SendMouseReport(ctx, yol::MouseReport::kLeft);
        }
        ctx.rightClickLastTime = nowTicks;
        ctx.rightClickElapsed =
            static_cast<std::int64_t>((nowTicks - ctx.rightClickStartTime) / kTicksPerMs);
        const std::uint32_t area = settings.RightClickArea;
        if (std::llabs(std::int64_t{px} - ctx.rightClickStartX) > area ||
            std::llabs(std::int64_t{py} - ctx.rightClickStartY) > area) {
            ctx.rightClickState = 2;
            return;
        }
        if (ctx.rightClickElapsed >= std::int64_t{settings.RightClickTime}) {
            ctx.rightClickState = 2;
            SendMouseReport(ctx, yol::MouseReport::kRight);
            return;
        }
    }
    SendMouseReport(ctx, yol::MouseReport::kLeft);
}

}  // namespace

void ReportClickOnTouch(DEVICE_CONTEXT& ctx, ClickWriter writer) {
    const bool touching = IsTouchingForMouse(ctx, ctx.currentTable[0]);
    if (!HasFirmwarePoints(ctx)) {
        if (touching && ctx.clickLatch == 0) {
            ctx.clickLatch = 1;
            Click(ctx, writer);
        } else if (!touching && (ctx.lastMouseReport[1] & 3) == 0) {
            ctx.clickLatch = 0;
        }
        return;
    }
    ctx.clickLatch = 0;
    if (!touching) {
        ResetSettle(ctx);
        return;
    }
    if (SettleForClick(ctx, ClickModePosition(ctx)) == Settle::Waiting)
        return;
    ctx.settleState = 2;
    ctx.clickLatch = 1;
    Click(ctx, writer);
}

void ReportClickOnRelease(DEVICE_CONTEXT& ctx, ClickWriter writer) {
    yol::TouchPoint& entry = ctx.currentTable[0];
    const bool firmwarePoints = HasFirmwarePoints(ctx);
    if (IsTouchingForMouse(ctx, entry)) {
        if (firmwarePoints && SettleForClick(ctx, ClickModePosition(ctx)) == Settle::Waiting) {
            return;
        }
        // The pointer follows the finger without a button until it lifts.
        writer(ctx, false);
        writer(ctx, false);
        ctx.clickLatch = 1;
        return;
    }
    if (ctx.clickLatch != 0) {
        ctx.clickLatch = 0;
        entry.state = 1;
        ctx.lastMouseReport[1] = yol::MouseReport::kLeft;
        ctx.lastTouchReport[1] = yol::TouchRecord::kTouching;
        writer(ctx, true);
        writer(ctx, true);
        entry.state = 0;
        writer(ctx, false);
    }
    if (firmwarePoints)
        ResetSettle(ctx);
}

void ReportMouseMode(DEVICE_CONTEXT& ctx) {
    const yol::TouchPoint& entry = ctx.currentTable[0];
    const bool firmwarePoints = HasFirmwarePoints(ctx);
    if (!IsTouchingForMouse(ctx, entry)) {
        ctx.rightClickState = 0;
        if (firmwarePoints && ctx.settleState == 1) {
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
        if (ProductIdOf(ctx) == kProductLegacy && entry.state == kLegacyTouchDown &&
            ctx.settleState == 2) {
            ctx.rightClickState = 0;
            SendMouseReportAtLast(ctx, 0);
            ctx.settleState = 0;
        }
        if (SettleForPointer(ctx, FirstMappingPosition(ctx)) == Settle::Waiting)
            return;
    }
    PointerWithRightClick(ctx, !firmwarePoints);
}

}  // namespace yolusb
