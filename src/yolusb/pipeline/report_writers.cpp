// Report writers of the touch and mouse collections and the calibration wrap. Each takes the next
// pending HID read; with none pending its report is lost and nothing it remembers changes.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "drivershared/hid_requests.h"
#include "platform/kernel/kernel_services.h"
#include "yolusb/pipeline/frame_state.h"
#include "yolusb/pipeline/pending_reads.h"
#include "yolusb/pipeline/pipeline.h"

namespace yolusb {

using namespace pipeline;

namespace {

constexpr std::size_t kTouchReadLength = sizeof(yol::TouchRecord);
constexpr std::uint16_t kSingleContactSize = 20;

bool WritersSilenced(const FrameContext& ctx) {
    return WorkModeOf(ctx) == yol::WorkMode::Debug;
}

// Maps entry 0 through the areas in order. `onMiss` runs after each area that does not hold the
// point; the result says whether one did, with the mapped point in x and y.
template <class OnMiss>
bool MapThroughAreas(FrameContext& ctx, std::int32_t& x, std::int32_t& y, OnMiss onMiss) {
    const yol::TouchPoint& entry = ctx.buffers.currentTable[0];
    const std::size_t areas = ctx.mappings.AreasToTry();
    for (std::size_t k = 0; k < areas; ++k) {
        std::int32_t size = 0;
        if (yoldrv::MapPointPolynomial(entry.x, entry.y, entry.size, x, y, size,
                                       ctx.mappings.records[k])) {
            return true;
        }
        onMiss();
    }
    return false;
}

// Appends the decimal digits of `value` at `out`; returns the end.
char* AppendDecimal(char* out, char* end, int value) {
    return std::to_chars(out, end, value).ptr;
}

// Appends `text` without its terminating zero; returns the end.
template <std::size_t N>
char* AppendText(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// The debug line of every touch report sent, put together here rather than by the printf engine:
// a frame of many contacts writes one per report, and the line's layout never changes.
void PrintSentRecord(const yol::TouchRecord& sent) {
    char line[160];  // the line with every field at its widest is 99 bytes
    char* const end = line + sizeof line - 1;
    char* out = AppendText(line, "TranslateIRMTouchReportToHID...send data,state:");
    out = AppendDecimal(out, end, sent.flags);
    out = AppendText(out, ", X:");
    out = AppendDecimal(out, end, sent.x);
    out = AppendText(out, "  Y:");
    out = AppendDecimal(out, end, sent.y);
    out = AppendText(out, ", actualCount:");
    out = AppendDecimal(out, end, sent.contactCount);
    out = AppendText(out, "  pointID:");
    out = AppendDecimal(out, end, sent.contactId);
    out = AppendText(out, "\n");
    *out = '\0';
    wdf::DbgPrint("%s", line);
}

}  // namespace

void SendMouseReport(FrameContext& ctx, std::uint8_t buttons) {
    if (WritersSilenced(ctx) || ctx.buffers.currentTable == nullptr)
        return;
    yol::MouseReport last;
    std::memcpy(&last, ctx.reports.lastMouseReport, sizeof last);
    const bool touching = IsTouchingForMouse(ctx, ctx.buffers.currentTable[0]);
    // A point no area holds repeats the last report, released unless the finger is still down.
    yol::MouseReport report = last;
    const auto resetToLast = [&] {
        report = last;
        if (!touching)
            report.buttons = 0;
    };
    resetToLast();
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (MapThroughAreas(ctx, x, y, resetToLast)) {
        report.reportId = yol::kMouseReportId;
        report.buttons = buttons;
        report.x = ClampCoordinate(x);
        report.y = ClampCoordinate(y);
        // A press at the very corner must still move the pointer there from a released state.
        if (x == 0 && y == 0 && last.buttons == 0)
            report.x = 1;
    } else if (last.reportId == 0) {
        return;  // nothing was ever built to repeat
    }
    yoldrv::SendMouseRead(ctx.reports.readQueue, report, ctx.reports.lastMouseReport);
}

void SendMouseReportAtLast(FrameContext& ctx, std::uint8_t buttons) {
    if (WritersSilenced(ctx) || ctx.reports.lastMouseReport[0] == 0)
        return;  // no position was ever sent to release at
    yol::MouseReport report;
    std::memcpy(&report, ctx.reports.lastMouseReport, sizeof report);
    report.reportId = yol::kMouseReportId;
    report.buttons = buttons;
    yoldrv::SendMouseRead(ctx.reports.readQueue, report, ctx.reports.lastMouseReport);
}

void SendSingleTouchReport(FrameContext& ctx, bool pressed) {
    if (WritersSilenced(ctx) || ctx.buffers.currentTable == nullptr)
        return;
    yol::TouchRecord last;
    std::memcpy(&last, ctx.reports.lastTouchReport, sizeof last);
    const bool touching = IsTouchingForMouse(ctx, ctx.buffers.currentTable[0]);
    yol::TouchRecord report = last;
    const auto resetToLast = [&] {
        report = last;
        if (!touching)
            report.flags = yol::TouchRecord::kLifted;
    };
    resetToLast();
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (MapThroughAreas(ctx, x, y, resetToLast)) {
        report.reportId = yol::kTouchReportId;
        report.flags = pressed ? yol::TouchRecord::kTouching : yol::TouchRecord::kLifted;
        report.contactId = 0;
        report.x = ClampCoordinate(x);
        report.y = ClampCoordinate(y);
        report.width = kSingleContactSize;
        report.height = kSingleContactSize;
        report.contactCount = 1;
        if (x == 0 && y == 0 && last.flags == yol::TouchRecord::kLifted)
            report.x = 1;
    } else if (last.reportId == 0) {
        return;  // nothing was ever built to repeat
    }
    std::uint8_t* out = TakePendingRead(ctx.reports, kTouchReadLength, nullptr, nullptr);
    if (out == nullptr)
        return;
    std::memcpy(out, &report, sizeof report);
    std::memcpy(ctx.reports.lastTouchReport, out, sizeof report);
    CompleteTakenRead(ctx.reports, kTouchReadLength);
}

void TranslateIRMTouchReportToHID(FrameContext& ctx, const yol::TouchRecord& record) {
    if (WritersSilenced(ctx))
        return;
    std::uint8_t* out = TakePendingRead(ctx.reports, kTouchReadLength, nullptr, ErrorLogOf(ctx));
    if (out == nullptr)
        return;
    std::memcpy(out, &record, sizeof record);
    CompleteTakenRead(ctx.reports, kTouchReadLength);
    PrintSentRecord(record);
}

void SendRawTouchReport(FrameContext& ctx) {
    if (WritersSilenced(ctx) || ctx.buffers.currentTable == nullptr ||
        ctx.buffers.previousTable == nullptr) {
        return;
    }
    const yol::TouchPoint& entry = ctx.buffers.currentTable[0];
    yol::TouchPoint& previous = ctx.buffers.previousTable[0];
    const bool touching = IsTouchingForMouse(ctx, entry);
    if (!touching && previous.state != yol::TouchRecord::kTouching)
        return;

    yol::TouchRecord record{};
    record.reportId = yol::kTouchReportId;
    const auto inRange = [](std::int32_t v) { return v >= 0 && v <= yol::kCoordinateMax; };
    if (!touching) {
        record.x = ClampCoordinate(previous.x);
        record.y = ClampCoordinate(previous.y);
        record.flags =
            previous.state == yol::TouchRecord::kTouching ? yol::TouchRecord::kLifted : 0;
    } else if (!inRange(entry.x) || !inRange(entry.y)) {
        record.x = ClampCoordinate(previous.x);
        record.y = ClampCoordinate(previous.y);
        record.flags = previous.state;
    } else {
        record.flags = yol::TouchRecord::kTouching;
        record.x = static_cast<std::uint16_t>(entry.x);
        record.y = static_cast<std::uint16_t>(entry.y);
        record.width = static_cast<std::uint16_t>(entry.size);
        record.height = static_cast<std::uint16_t>(entry.size);
    }
    previous.x = record.x;
    previous.y = record.y;
    previous.state = record.flags;

    std::uint8_t* out = TakePendingRead(ctx.reports, yol::kVendorReportLength, nullptr, nullptr);
    if (out == nullptr)
        return;
    out[0] = yol::kVendorReportId;
    out[1] = static_cast<std::uint8_t>(sizeof(yol::TouchRecord));
    std::memcpy(out + offsetof(yol::CalibWrapReport, touch), &record, sizeof record);
    CompleteTakenRead(ctx.reports, yol::kVendorReportLength);
}

void SendRawFrameReport(FrameContext& ctx, const std::uint8_t* transfer, std::size_t length) {
    std::size_t size = 0;
    std::uint8_t* out = TakePendingRead(ctx.reports, yol::kVendorReportLength, &size, nullptr);
    if (out == nullptr)
        return;
    out[0] = yol::kVendorReportId;
    // Bytes 1..2047 at most; the length then overwrites the last two.
    std::memcpy(out + 1, transfer, std::min<std::size_t>(length, yol::kVendorReportLength - 1));
    const auto last = static_cast<std::uint32_t>(ctx.lastTransferLength);
    out[yol::kVendorReportLength - 2] = static_cast<std::uint8_t>(last >> 8);
    out[yol::kVendorReportLength - 1] = static_cast<std::uint8_t>(last);
    CompleteTakenRead(ctx.reports, size);
}

void SendKeyReport(FrameContext& ctx, std::uint8_t layoutIndex, int key) {
    std::size_t size = 0;
    std::uint8_t* out = TakePendingRead(ctx.reports, sizeof(yol::KeyReport), &size, nullptr);
    if (out == nullptr)
        return;
    out[0] = yol::kKeyReportId;
    out[1] = layoutIndex;
    out[2] = static_cast<std::uint8_t>(key);
    wdf::DbgPrint(
        "^^^^^^^^^^^^^^^###send HID IRP to service, ReportID:%d  nLayoutIndex;%d  index:%d\n",
        yol::kKeyReportId, layoutIndex, key);
    CompleteTakenRead(ctx.reports, size);
}

}  // namespace yolusb
