// Turning what a reader read into TouchRecords: the calibration-data forms and the touch-data
// forms. Each record goes to a sink during the call; nothing allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "yol/reports.h"

namespace devicelib::readers {

using Bytes = std::span<const std::uint8_t>;

// Where parsed records go: a function with its context.
struct RecordSink {
    void (*deliver)(void* context, yol::TouchRecord& record);
    void* context;
    void operator()(yol::TouchRecord& record) const { deliver(context, record); }
};

// A Windows 8 family record (14 bytes) as a TouchRecord, passed on when it is report 0x30 of
// contact 0. False when it is not passed on.
bool ParseWin8CalibRecord(Bytes record, const RecordSink& sink);

// One calibration report by its length: 12 bytes a TouchRecord, 14 a Windows 8 family record
// (both passed on for report 0x30 of contact 0), 47 a StandardPointReport whose first contact is
// passed on with count 2 (report 0x30 only); other lengths are ignored.
void ParseCalibDataReport(Bytes report, const RecordSink& sink);

// A CalibWrapReport: the record after its two head bytes, as long as byte 1 says and the report
// holds.
void ParseCalibWrapReport(Bytes report, const RecordSink& sink);

// One touch-data slot's parser: keeps the record handed out (width and height carry over from a
// DualContactReport to the next), the last StandardPointReport and the remembered contact count.
class TouchDataParser {
  public:
    // By the number of bytes read: 22 a DualContactReport, a multiple of 12 (zero included) a run
    // of TouchRecords, 47 a StandardPointReport; other lengths are ignored.
    void ParseTouchDataReport(Bytes read, const RecordSink& sink);

    const yol::TouchRecord& Record() const { return record_; }

  private:
    void ParseDualContact(Bytes read, const RecordSink& sink);
    void ParseStandardPoint(Bytes read, const RecordSink& sink);

    yol::TouchRecord record_{};
    std::uint8_t lastStandard_[47] = {};
    std::uint8_t rememberedCount_ = 0;
};

}  // namespace devicelib::readers
