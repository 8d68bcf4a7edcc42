// The serial driver's report writers: each takes the next pending HID read; with none pending its
// report is lost.
#include <algorithm>
#include <cstring>

#include "drivershared/hid_requests.h"
#include "yol/reports.h"
#include "yolser/driver.h"
#include "yolser/reports.h"

namespace yolser {

using namespace platform::kernel;

namespace {

// The next pending read's buffer, zeroed; null when none is pending or its buffer is too small
// (that request is then completed STATUS_INVALID_DEVICE_REQUEST, and logged when asked).
std::uint8_t* TakePendingRead(DEVICE_CONTEXT& ctx, std::size_t minimum, bool logFailure) {
    // A read whose buffer is smaller than the minimum comes back refused, with no buffer.
    const yoldrv::TakenRead read = yoldrv::TakeNextRead(ctx.readQueue, minimum);
    if (read.refused && logFailure)
        LogDriverError(ctx, kErrorNoOutputBuffer, u"STATUS_INVALID_DEVICE_REQUEST\n");
    // Only one taken read is kept at a time; CompleteTakenRead completes the request remembered
    // here.
    if (read.buffer != nullptr)
        ctx.currentRequest = read.request;
    return read.buffer;
}

void CompleteTakenRead(DEVICE_CONTEXT& ctx, std::size_t length) {
    yoldrv::CompleteRead(ctx.currentRequest, length);
}

std::uint16_t Clamp(std::int32_t v) {
    // Example: -5 becomes 0, and anything above kCoordinateMax becomes kCoordinateMax.
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(v, 0, yol::kCoordinateMax));
}

bool Windows8OrLater(const DEVICE_CONTEXT& ctx) {
    // 6.2 or later counts as Windows 8 or later: 6.1 gives false, 10.0 gives true.
    return ctx.osMajor > 6 || (ctx.osMajor == 6 && ctx.osMinor >= 2);
}

}  // namespace

// Tries each area's mapping in order and returns true on the first one that maps the point, with x
// and y set. onMiss runs after every area that fails, so with three areas and a hit on the third
// it runs twice.
bool MapThroughAreas(DEVICE_CONTEXT& ctx, const yol::TouchPoint& entry, std::int32_t& x,
                     std::int32_t& y, void (*onMiss)(DEVICE_CONTEXT&, void*), void* missContext) {
    std::int32_t size = 0;
    if (ctx.mappings.screenCount == 0) {
        // One area: the first mapping, whatever its rectangle says.
        yoldrv::MapPointPolynomial(entry.x, entry.y, entry.size, x, y, size,
                                   ctx.mappings.records[0]);
        return true;
    }
    // With screens configured, AreasToTry decides how many of the mapping records are tried.
    const std::size_t areas = ctx.mappings.AreasToTry();
    for (std::size_t k = 0; k < areas; ++k) {
        if (yoldrv::MapPointPolynomial(entry.x, entry.y, entry.size, x, y, size,
                                       ctx.mappings.records[k]))
            return true;
        if (onMiss != nullptr)
            onMiss(ctx, missContext);
    }
    return false;
}

void ReportMultiTouch(DEVICE_CONTEXT& ctx) {
    // Nothing is reported until a frame's contacts have been parsed.
    if (ctx.contactsParsed == 0)
        return;
    // Each contact slot is sent as its own report through its own pending read; only the first
    // carries the contact count.
    for (int i = 0; i < kSerialContacts; ++i) {
        yol::TouchPoint& entry = ctx.contacts[i];
        std::int32_t x = 0;
        std::int32_t y = 0;
        MapThroughAreas(
            ctx, entry, x, y,
            [](DEVICE_CONTEXT&, void* e) { static_cast<yol::TouchPoint*>(e)->state = 0; }, &entry);
        yol::TouchRecord record{};
        record.reportId = yol::kTouchReportId;
        record.flags = entry.state != 0 ? yol::TouchRecord::kTouching : yol::TouchRecord::kLifted;
        record.contactId = static_cast<std::uint8_t>(i);
        record.x = Clamp(x);
        record.y = Clamp(y);
        record.contactCount = i == 0 ? kSerialContacts : 0;
        std::uint8_t* out = TakePendingRead(ctx, sizeof record, true);
        // With no read pending, that contact's report is lost and the loop goes on to the next
        // slot.
        if (out == nullptr)
            continue;
        std::memcpy(out, &record, sizeof record);
        CompleteTakenRead(ctx, sizeof record);
    }
}

void SendSingleTouchReport(DEVICE_CONTEXT& ctx) {
    yol::TouchRecord last;
    std::memcpy(&last, ctx.lastTouchReport, sizeof last);
    const bool anyTouching =
        std::any_of(std::begin(ctx.contacts), std::end(ctx.contacts),
                    [&](const yol::TouchPoint& e) { return IsTouching(ctx, e); });
    // Once nothing touches and the last report was not touching, no further report goes out, so a
    // lift is sent only once.
    if (!anyTouching && last.flags != yol::TouchRecord::kTouching)
        return;
    const yol::TouchPoint& entry = ctx.contacts[0];
    yol::TouchRecord record{};
    record.reportId = yol::kTouchReportId;
    const auto inRange = [](std::int32_t v) { return v >= 0 && v <= yol::kCoordinateMax; };
    if (IsTouching(ctx, entry)) {
        // A touch outside the coordinate range leaves the record zeroed: flags 0 at position 0.
        if (inRange(entry.x) && inRange(entry.y)) {
            record.flags = yol::TouchRecord::kTouching;
            record.x = static_cast<std::uint16_t>(entry.x);
            record.y = static_cast<std::uint16_t>(entry.y);
            record.width = record.height = static_cast<std::uint16_t>(entry.size);
        }
    } else {
        // The lift is marked only when the last report was touching; after that, reports go out
        // with flags 0.
        record.flags = last.flags == yol::TouchRecord::kTouching ? yol::TouchRecord::kLifted : 0;
        record.x = static_cast<std::uint16_t>(entry.x);
        record.y = static_cast<std::uint16_t>(entry.y);
        record.width = record.height = static_cast<std::uint16_t>(entry.size);
    }
    // Remembered before delivery, so the lift logic follows what was built even when no read is
    // pending.
    std::memcpy(ctx.lastTouchReport, &record, sizeof record);
    if (Windows8OrLater(ctx)) {
        // On Windows 8 or later, the touch record is wrapped in the vendor report: id, record
        // length, then the record at the touch field's offset.
        std::uint8_t* out = TakePendingRead(ctx, yol::kVendorReportLength, false);
        if (out == nullptr)
            return;
        out[0] = yol::kVendorReportId;
        out[1] = static_cast<std::uint8_t>(sizeof record);
        std::memcpy(out + offsetof(yol::CalibWrapReport, touch), &record, sizeof record);
        CompleteTakenRead(ctx, yol::kVendorReportLength);
        return;
    }
    std::uint8_t* out = TakePendingRead(ctx, sizeof record, false);
    if (out == nullptr)
        return;
    std::memcpy(out, &record, sizeof record);
    CompleteTakenRead(ctx, sizeof record);
}

void SendMouseReport(DEVICE_CONTEXT& ctx, std::uint8_t buttons) {
    yol::MouseReport last;
    std::memcpy(&last, ctx.lastMouseReport, sizeof last);
    const bool touching = IsTouching(ctx, ctx.contacts[0]);
    struct Miss {
        yol::MouseReport& report;
        const yol::MouseReport& last;
        bool touching;
    };
    // The report starts as a copy of the last one; resetToLast also clears the buttons when the
    // contact is not touching.
    yol::MouseReport report = last;
    Miss miss{report, last, touching};
    const auto resetToLast = [](DEVICE_CONTEXT&, void* m) {
        auto& s = *static_cast<Miss*>(m);
        s.report = s.last;
        if (!s.touching)
            s.report.buttons = 0;
    };
    // Run once before mapping, so a point that maps nowhere repeats the last position, with the
    // buttons released when not touching.
    resetToLast(ctx, &miss);
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (MapThroughAreas(ctx, ctx.contacts[0], x, y, resetToLast, &miss)) {
        report.reportId = yol::kMouseReportId;
        report.buttons = buttons;
        report.x = Clamp(x);
        report.y = Clamp(y);
    } else if (last.reportId == 0) {
        return;  // nothing was ever built to repeat
    }
    yoldrv::SendMouseRead(ctx.readQueue, report, ctx.lastMouseReport);
}

void SendMouseReportAtLast(DEVICE_CONTEXT& ctx, std::uint8_t buttons) {
    if (ctx.lastMouseReport[0] == 0)
        return;  // no position was ever sent
    yol::MouseReport report;
    std::memcpy(&report, ctx.lastMouseReport, sizeof report);
    // Only the buttons change; the position stays the last one sent.
    report.buttons = buttons;
    yoldrv::SendMouseRead(ctx.readQueue, report, ctx.lastMouseReport);
}

}  // namespace yolser
