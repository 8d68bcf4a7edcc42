/*
 * Turns raw report bytes into TouchRecords and hands each one to a RecordSink. There are two
 * families of input, calibration data and touch data, and each is told apart only by its byte
 * length. Calibration reports are plain TouchRecords, Windows 8 family records or
 * StandardPointReports; wrapped calibration reports are first cut down to their inner record.
 * Touch data goes through a TouchDataParser. It keeps its last record, its last
 * StandardPointReport and a remembered contact count from one call to the next, so each touch-data
 * slot needs its own parser.
 */
#include "devicelib/readers/report_parsing.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "devicelib/readers/reader_reports.h"
#include "yol/win8_touch_record.h"

namespace devicelib::readers {

namespace {

constexpr std::uint8_t kTouchReportId = yol::kTouchReportId;

// Copies the first sizeof(T) bytes into a T with memcpy, so the span's alignment does not matter.
// Callers must check that the span holds at least that many bytes.
template <class T>
T Read(Bytes bytes) {
    T value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

}  // namespace

bool ParseWin8CalibRecord(Bytes bytes, const RecordSink& sink) {
    // Longer input is accepted; only the leading record is read.
    if (bytes.size() < sizeof(yol::Win8TouchRecord)) {
        return false;
    }
    const auto win8 = Read<yol::Win8TouchRecord>(bytes);
    if (win8.reportId != kTouchReportId || win8.contactId != 0) {
        return false;
    }
    // Brace order must follow TouchRecord's field order: id, flags, contact, x, y, width, height,
    // count.
    yol::TouchRecord record{kTouchReportId, win8.flags, win8.contactId, win8.x,
                            win8.y,         win8.width, win8.height,    win8.contactCount};
    sink(record);
    return true;
}

void ParseCalibDataReport(Bytes report, const RecordSink& sink) {
    // Each case is an exact byte length, so these sizes must stay distinct or the switch will not
    // compile. For example, 12 bytes selects the TouchRecord path and 13 falls through to default.
    switch (report.size()) {
        case sizeof(yol::TouchRecord): {
            auto record = Read<yol::TouchRecord>(report);
            // Calibration keeps only the first contact (id 0) of the touch report.
            if (record.reportId == kTouchReportId && record.contactId == 0) {
                sink(record);
            }
            return;
        }
        case sizeof(yol::Win8TouchRecord):
            ParseWin8CalibRecord(report, sink);
            return;
        case sizeof(StandardPointReport): {
            const auto standard = Read<StandardPointReport>(report);
            if (standard.reportId != kTouchReportId) {
                return;
            }
            const StandardContact& first = standard.contacts[0];
            // The count is fixed at 2, and contact id 0 is not required here, unlike the other two
            // forms.
            yol::TouchRecord record{standard.reportId, first.flags, first.contactId, first.x,
                                    first.y,           first.width, first.height,    2};
            sink(record);
            return;
        }
        default:
            return;
    }
}

void ParseCalibWrapReport(Bytes report, const RecordSink& sink) {
    constexpr std::size_t kHead = offsetof(yol::CalibWrapReport, touch);
    // A report no longer than its head has no record. This check also ensures that report[1]
    // exists below.
    if (report.size() <= kHead) {
        return;
    }
    // The record is the shorter of what byte 1 claims and what follows the head. With a 2-byte
    // head, a 20-byte report whose byte 1 is 12 yields 12 bytes, the TouchRecord path. If byte 1
    // is 40 it yields 18 bytes, which no case matches, so nothing is passed on.
    const std::size_t length = std::min<std::size_t>(report[1], report.size() - kHead);
    ParseCalibDataReport(report.subspan(kHead, length), sink);
}

void TouchDataParser::ParseTouchDataReport(Bytes read, const RecordSink& sink) {
    // The 22-byte test comes first. An empty read is a multiple of 12, so the loop runs zero times
    // and nothing is sent.
    if (read.size() == sizeof(DualContactReport)) {
        ParseDualContact(read, sink);
    } else if (read.size() % sizeof(yol::TouchRecord) == 0) {
        for (std::size_t at = 0; at < read.size(); at += sizeof(yol::TouchRecord)) {
            // Each 12-byte slice overwrites record_, even one that is then skipped. Afterwards
            // Record() shows the last slice, not the last one delivered.
            std::memcpy(&record_, read.data() + at, sizeof record_);
            if (record_.reportId == kTouchReportId) {
                sink(record_);
            }
        }
    } else if (read.size() == sizeof(StandardPointReport)) {
        ParseStandardPoint(read, sink);
    }
}

void TouchDataParser::ParseDualContact(Bytes read, const RecordSink& sink) {
    const auto dual = Read<DualContactReport>(read);
    for (const DualContactBlock& block : dual.contacts) {
        // Width and height are left alone, so they keep whatever the previous record had.
        record_.reportId = kTouchReportId;
        record_.flags = block.flags;
        record_.contactId = block.contactId;
        record_.x = block.x;
        record_.y = block.y;
        record_.contactCount = dual.contactCount;
        // The report id is checked per block, yet record_ is updated for every block either way.
        if (dual.reportId == kTouchReportId) {
            sink(record_);
        }
    }
}

void TouchDataParser::ParseStandardPoint(Bytes read, const RecordSink& sink) {
    // Keeps the raw 47 bytes of the latest standard report.
    std::memcpy(lastStandard_, read.data(), sizeof lastStandard_);
    const auto standard = Read<StandardPointReport>(read);
    // The low 5 bits hold a count and the top 3 bits a flag. 0x05 gives low 5, high 0: remembered
    // 5, count 5. 0x20 gives high 1, low 0: count 5 from memory. 0x02 gives count 2, memory
    // unchanged.
    const std::uint8_t low = standard.countByte & 0x1F;
    const std::uint8_t high = standard.countByte >> 5;
    std::uint8_t count = low;
    if (low > 3 && high == 0) {
        rememberedCount_ = low;
    } else if (high == 1 && low == 0) {
        count = rememberedCount_;
    }
    // Every contact is passed on, whatever its report id or contact id.
    for (const StandardContact& contact : standard.contacts) {
        record_ = yol::TouchRecord{standard.reportId, contact.flags, contact.contactId, contact.x,
                                   contact.y,         contact.width, contact.height,    count};
        sink(record_);
    }
}

}  // namespace devicelib::readers
