#include "yolser/reports.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "drivershared/mouse_policy.h"
#include "yol/point_frame.h"
#include "yol/product_ids.h"
#include "yol/reports.h"
#include "yol/work_mode.h"

namespace yolser {

using namespace platform::kernel;

namespace {

using yol::kSerialProductId;
constexpr std::uint8_t kTouchDown = 0x81;
constexpr std::uint8_t kTouchMove = 0x82;
constexpr std::size_t kRecordsOffset = sizeof(yol::PointFrameHead);
constexpr std::size_t kFrameRecords = 3;

yoldrv::ScreenSizeMm ScreenOf(const DEVICE_CONTEXT& ctx) {
    return {ctx.screenProperty.Width, ctx.screenProperty.Height};
}

yoldrv::PointerPosition MappedPosition(DEVICE_CONTEXT& ctx) {
    yoldrv::PointerPosition p{0, 0};
    if (!MapThroughAreas(ctx, ctx.contacts[0], p.x, p.y, nullptr, nullptr))
        return {0, 0};
    return p;
}

yoldrv::Settle SettleForClick(DEVICE_CONTEXT& ctx) {
    return yoldrv::SettleForClick(ctx.settle, ctx.frameSettings, ScreenOf(ctx), MappedPosition(ctx),
                                  KeQueryInterruptTime());
}

bool LastMouseLeftDown(const DEVICE_CONTEXT& ctx) {
    return (ctx.lastMouseReport[1] & yol::MouseReport::kLeft) != 0;
}

void PointerWithRightClick(DEVICE_CONTEXT& ctx) {
    LARGE_INTEGER now;
    KeQuerySystemTime(&now);
    const yoldrv::HoldStep step =
        yoldrv::StepRightClick(ctx.rightClick, ctx.frameSettings, ScreenOf(ctx),
                               MappedPosition(ctx), static_cast<std::uint64_t>(now.QuadPart));
    if (step.report == yoldrv::HoldReport::Right)
        SendMouseReport(ctx, yol::MouseReport::kRight);
    else if (step.report == yoldrv::HoldReport::Left)
        SendMouseReport(ctx, yol::MouseReport::kLeft);
}

void ClearContacts(DEVICE_CONTEXT& ctx) {
    for (yol::TouchPoint& entry : ctx.contacts)
        entry.state = 0;
}

// The end of every touch whose controller is gone, with the contacts already cleared: touch
// contacts are reported lifted; the mouse lets go of a button it holds, but no click is made of
// a lift that no finger made.
void ReportLift(DEVICE_CONTEXT& ctx) {
    const std::uint8_t work = ctx.workMode;
    const bool touchMode = work == static_cast<std::uint8_t>(yol::WorkMode::Touch) ||
                           work == static_cast<std::uint8_t>(yol::WorkMode::RawData);
    if (touchMode && ctx.frameSettings.Mode > 1) {
        ctx.contactsParsed = kSerialContacts;
        ReportMultiTouch(ctx);
        ctx.contactsParsed = 0;
        return;
    }
    if (work == static_cast<std::uint8_t>(yol::WorkMode::Calibration)) {
        SendSingleTouchReport(ctx);
        return;
    }
    if ((ctx.lastMouseReport[1] & (yol::MouseReport::kLeft | yol::MouseReport::kRight)) != 0)
        SendMouseReportAtLast(ctx, 0);
    ctx.clickLatch = 0;
    ctx.rightClick.state = 0;
    yoldrv::ResetSettle(ctx.settle);
}

}  // namespace

bool IsTouching(const DEVICE_CONTEXT& ctx, const yol::TouchPoint& entry) {
    if (IsAlternate(ctx))
        return entry.state == kTouchDown || entry.state == kTouchMove;
    return entry.state != 0;
}

void ParseTouchFrame(DEVICE_CONTEXT& ctx, const std::uint8_t* frame, std::size_t length) {
    if (length < kRecordsOffset || frame[2] != yol::PointFrameHead::kCode)
        return;
    // A frame of its own starts from no contacts; the second half of a burst adds to the first.
    // After a lost frame this one may be only part of its burst: the contacts it does not name
    // keep their last place until a whole burst leaves them out.
    if (ctx.burstState != 2 && ctx.frameLost == 0)
        ClearContacts(ctx);
    const bool alternate = IsAlternate(ctx);
    for (std::size_t i = 0; i < kFrameRecords; ++i) {
        const std::size_t at = kRecordsOffset + i * sizeof(yol::ContactRecord);
        // Only records wholly before the checksum: a short frame carries fewer.
        if (at + sizeof(yol::ContactRecord) > length - 1)
            break;
        yol::ContactRecord record;
        std::memcpy(&record, frame + at, sizeof record);
        if (record.id > 3)
            break;
        ++ctx.contactsParsed;
        yol::TouchPoint& entry = ctx.contacts[record.id];
        entry.x = record.x;
        entry.y = record.y;
        entry.size = record.size;
        if (alternate)
            entry.state = record.status;
        else
            entry.state = record.status == yol::ContactRecord::kTouching ? 1 : 0;
    }
}

NTSTATUS GenerateReports(DEVICE_CONTEXT& ctx, const std::uint8_t* frame, std::size_t length) {
    ctx.frameSettings = SettingsOf(*DriverContextOf(ctx));
    if (ctx.frameSettings.EnableTouch == 0 || ctx.productId != kSerialProductId)
        return STATUS_UNSUCCESSFUL;
    ParseTouchFrame(ctx, frame, length);
    if (ctx.multiFrame != 0 && ctx.burstState == 1)
        return STATUS_SUCCESS;  // the burst's second half brings the rest
    ReportContacts(ctx);
    if (ctx.burstState == 2)
        ctx.burstState = 0;
    return STATUS_SUCCESS;
}

void ReportContacts(DEVICE_CONTEXT& ctx) {
    const std::uint8_t mode = ctx.frameSettings.Mode;
    switch (ctx.workMode) {
        case static_cast<std::uint8_t>(yol::WorkMode::Touch):
        case static_cast<std::uint8_t>(yol::WorkMode::RawData):
            if (mode == 0)
                ReportClickOnTouch(ctx);
            else if (mode == 1)
                ReportClickOnRelease(ctx);
            else
                ReportMultiTouch(ctx);
            break;
        case static_cast<std::uint8_t>(yol::WorkMode::Calibration):
            SendSingleTouchReport(ctx);
            break;
        default:
            if (mode == 0)
                ReportClickOnTouch(ctx);
            else if (mode == 1)
                ReportClickOnRelease(ctx);
            else
                ReportMouseMode(ctx);
            break;
    }
}

void ReportLinkLost(DEVICE_CONTEXT& ctx) {
    WdfSpinLockAcquire(ctx.lock);
    const bool anyTouching =
        std::any_of(std::begin(ctx.contacts), std::end(ctx.contacts),
                    [&](const yol::TouchPoint& e) { return IsTouching(ctx, e); });
    // A burst begun is not finished by this controller any more.
    ctx.burstState = 0;
    ctx.multiFrame = 0;
    ctx.contactsParsed = 0;
    if (anyTouching) {
        ClearContacts(ctx);
        ctx.frameSettings = SettingsOf(*DriverContextOf(ctx));
        if (ctx.frameSettings.EnableTouch != 0 && ctx.productId == kSerialProductId)
            ReportLift(ctx);
    }
    WdfSpinLockRelease(ctx.lock);
}

void ReportClickOnTouch(DEVICE_CONTEXT& ctx) {
    if (!IsTouching(ctx, ctx.contacts[0])) {
        yoldrv::ResetSettle(ctx.settle);
        if ((ctx.lastMouseReport[1] & 3) == 0)
            ctx.clickLatch = 0;
        return;
    }
    if (ctx.clickLatch != 0 || SettleForClick(ctx) == yoldrv::Settle::Waiting)
        return;
    ctx.settle.state = 2;
    ctx.clickLatch = 1;
    SendMouseReport(ctx, yol::MouseReport::kLeft);
    SendMouseReport(ctx, 0);
}

void ReportClickOnRelease(DEVICE_CONTEXT& ctx) {
    if (IsTouching(ctx, ctx.contacts[0])) {
        if (SettleForClick(ctx) == yoldrv::Settle::Waiting)
            return;
        // The pointer follows the finger without a button until it lifts.
        SendMouseReport(ctx, 0);
        ctx.clickLatch = 1;
        return;
    }
    if (ctx.clickLatch != 0) {
        ctx.clickLatch = 0;
        SendMouseReportAtLast(ctx, yol::MouseReport::kLeft);
        SendMouseReportAtLast(ctx, 0);
    }
    yoldrv::ResetSettle(ctx.settle);
}

void ReportMouseMode(DEVICE_CONTEXT& ctx) {
    const yol::TouchPoint& entry = ctx.contacts[0];
    if (!IsTouching(ctx, entry)) {
        ctx.rightClick.state = 0;
        if (ctx.settle.state == 1) {
            // Lifted inside the settle window: a tap is a click where it landed.
            SendMouseReport(ctx, yol::MouseReport::kLeft);
            SendMouseReport(ctx, 0);
        } else if (LastMouseLeftDown(ctx)) {
            SendMouseReportAtLast(ctx, 0);
        }
        yoldrv::ResetSettle(ctx.settle);
        return;
    }
    // A new touch before the last one was released: release that one first.
    if (IsAlternate(ctx) && entry.state == kTouchDown && ctx.settle.state == 2) {
        ctx.rightClick.state = 0;
        SendMouseReportAtLast(ctx, 0);
        ctx.settle.state = 0;
    }
    if (yoldrv::SettleForPointer(ctx.settle, ctx.frameSettings, ScreenOf(ctx), MappedPosition(ctx),
                                 KeQueryInterruptTime()) == yoldrv::Settle::Waiting)
        return;
    PointerWithRightClick(ctx);
}

}  // namespace yolser
