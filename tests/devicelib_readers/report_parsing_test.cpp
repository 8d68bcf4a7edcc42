// The readers' parsers: touch-data reads by their length, the standard report's contact count
// with its remembered value, and calibration reports in every form the readers accept.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devicelib/readers/reader_reports.h"
#include "devicelib/readers/report_parsing.h"
#include "yol/win8_touch_record.h"

namespace devicelib::readers {
namespace {

// Gathers every record a parser hands out. RecordSink pairs a captureless lambda with a context
// pointer, and the lambda casts that pointer back to this object, so a Collected must outlive each
// sink built from it.
struct Collected {
    std::vector<yol::TouchRecord> records;
    RecordSink Sink() {
        return RecordSink{[](void* self, yol::TouchRecord& record) {
                              static_cast<Collected*>(self)->records.push_back(record);
                          },
                          this};
    }
};

// Copies the raw object bytes of a packed report struct, padding included, so a test can feed the
// parser exactly the layout it reads. A vector shortened afterwards stands for a short read.
template <class T>
std::vector<std::uint8_t> BytesOf(const T& value) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Builds one single-contact record with report id 0x30 by default. The size fields 30 and 40 are
// the values the dual-contact test expects later records to carry over.
yol::TouchRecord Touch(std::uint8_t id, std::uint16_t x, std::uint8_t reportId = 0x30) {
    return yol::TouchRecord{reportId, 7, id, x, static_cast<std::uint16_t>(x + 1), 30, 40, 1};
}

// Fills all three contacts so that each value can be told apart. Contact i has id i, x of
// 100*(i+1), width 10+i and height 20+i; the caller chooses the count byte.
StandardPointReport Standard(std::uint8_t countByte) {
    StandardPointReport report{};
    report.reportId = 0x30;
    for (std::uint8_t i = 0; i < 3; ++i) {
        report.contacts[i] = StandardContact{i,
                                             static_cast<std::uint16_t>(100 * (i + 1)),
                                             static_cast<std::uint16_t>(200 * (i + 1)),
                                             {},
                                             static_cast<std::uint16_t>(10 + i),
                                             static_cast<std::uint16_t>(20 + i),
                                             7,
                                             0};
    }
    report.countByte = countByte;
    return report;
}

// The single record read first leaves width 30 and height 40 behind. The dual-contact report's two
// records take that size, take contactCount 2 from the report, and take id and flags from their
// blocks.
TEST(TouchDataParsing, ADualContactReportGivesTwoRecordsKeepingThePreviousSize) {
    TouchDataParser parser;
    Collected got;
    parser.ParseTouchDataReport(BytesOf(Touch(0, 5)), got.Sink());
    DualContactReport dual{};
    dual.reportId = 0x30;
    dual.contacts[0] = DualContactBlock{7, 1, 1000, 2000, {}};
    dual.contacts[1] = DualContactBlock{6, 2, 3000, 4000, {}};
    dual.contactCount = 2;
    parser.ParseTouchDataReport(BytesOf(dual), got.Sink());
    ASSERT_EQ(got.records.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(+got.records[i].width, 30);
        EXPECT_EQ(+got.records[i].height, 40);
        EXPECT_EQ(got.records[i].contactCount, 2);
    }
    EXPECT_EQ(+got.records[1].x, 1000);
    EXPECT_EQ(got.records[2].contactId, 2);
    EXPECT_EQ(got.records[2].flags, 6);

    // With report id 0x31 the same dual layout gives no records, so the dual form is accepted only
    // under id 0x30.
    dual.reportId = 0x31;  // another report: nothing handed out
    parser.ParseTouchDataReport(BytesOf(dual), got.Sink());
    EXPECT_EQ(got.records.size(), 3u);
}

// In each case a record at position foreignAt carries id 0x10 and is dropped. A foreignAt equal to
// the record count falls outside the run, so all records pass: 5 records with foreignAt 3 give 4,
// and an empty read gives none.
TEST(TouchDataParsing, RunsOfTwelveByteRecordsByTheirCount) {
    struct Case {
        std::size_t records;
        std::size_t foreignAt;  // one record of another report id; records for none
        std::size_t expected;
    };
    for (const Case c : {Case{5, 5, 5}, Case{2, 2, 2}, Case{0, 0, 0}, Case{5, 3, 4}}) {
        std::vector<std::uint8_t> read;
        for (std::size_t i = 0; i < c.records; ++i) {
            const auto bytes =
                BytesOf(Touch(static_cast<std::uint8_t>(i), 10, i == c.foreignAt ? 0x10 : 0x30));
            read.insert(read.end(), bytes.begin(), bytes.end());
        }
        TouchDataParser parser;
        Collected got;
        parser.ParseTouchDataReport(read, got.Sink());
        EXPECT_EQ(got.records.size(), c.expected) << c.records << " records";
    }
    TouchDataParser parser;
    Collected got;
    // A 13-byte read is not a whole run of records and yields nothing.
    parser.ParseTouchDataReport(std::vector<std::uint8_t>(13, 0x30), got.Sink());
    EXPECT_TRUE(got.records.empty());
}

TEST(TouchDataParsing, TheStandardReportsCountIsRememberedForItsContinuation) {
    TouchDataParser parser;
    struct Step {
        std::uint8_t countByte;
        std::uint8_t expected;
    };
    // The steps are traced in order on one parser. 0x05 gives 5, and the next 0x20 repeats 5. 0x02
    // gives 2, yet the 0x20 after it still gives 5. 0x23 gives 3, 0x04 gives 4, and the last 0x20
    // gives 4. Every step yields all three contacts.
    for (const Step step : {Step{0x05, 5}, Step{0x20, 5}, Step{0x02, 2}, Step{0x20, 5},
                            Step{0x23, 3}, Step{0x04, 4}, Step{0x20, 4}}) {
        Collected got;
        auto report = Standard(step.countByte);
        report.reportId = 0x81;  // handed out whatever its id
        parser.ParseTouchDataReport(BytesOf(report), got.Sink());
        ASSERT_EQ(got.records.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(got.records[i].contactCount, step.expected) << int{step.countByte};
            EXPECT_EQ(got.records[i].reportId, 0x81);
            EXPECT_EQ(got.records[i].contactId, i);
            EXPECT_EQ(+got.records[i].x, 100 * (i + 1));
            EXPECT_EQ(+got.records[i].width, 10 + i);
            EXPECT_EQ(+got.records[i].height, 20 + i);
        }
    }
}

// Calls run in order, and only three of the seven reads yield a record: Touch with contact 0 (x
// 77), Win8 with contact 0 (x 500, width 11), and contact 0 of the standard report. Contact 1,
// report id 0x10, Win8 contact 2 and a 20-byte read of an unknown length are all dropped.
TEST(CalibDataParsing, EachFormPassesOnlyContactZeroOfReport0x30) {
    Collected got;
    ParseCalibDataReport(BytesOf(Touch(0, 77)), got.Sink());
    ParseCalibDataReport(BytesOf(Touch(1, 78)), got.Sink());
    ParseCalibDataReport(BytesOf(Touch(0, 79, 0x10)), got.Sink());
    yol::Win8TouchRecord win8{0x30, 7, 0, 500, 600, 11, 12, {}, 1};
    ParseCalibDataReport(BytesOf(win8), got.Sink());
    win8.contactId = 2;
    ParseCalibDataReport(BytesOf(win8), got.Sink());
    ParseCalibDataReport(BytesOf(Standard(0x05)), got.Sink());
    ParseCalibDataReport(std::vector<std::uint8_t>(20, 0x30), got.Sink());
    ASSERT_EQ(got.records.size(), 3u);
    EXPECT_EQ(+got.records[0].x, 77);
    EXPECT_EQ(+got.records[1].x, 500);
    EXPECT_EQ(+got.records[1].width, 11);
    EXPECT_EQ(+got.records[2].x, 100);
    // The standard report's record has contactCount 2 even though its count byte is 0x05.
    EXPECT_EQ(got.records[2].contactCount, 2);
    EXPECT_EQ(+got.records[2].height, 20);
}

// A wrap report with id 0x36 and length 12 passes its contact 0. The same report with contact 1 is
// dropped, as plain calibration reads are.
TEST(CalibDataParsing, AWrapReportIsTakenAsFarAsItsLengthAndTheReportGo) {
    yol::CalibWrapReport wrap{};
    wrap.reportId = 0x36;
    wrap.length = 12;
    wrap.touch = Touch(0, 1234);
    Collected got;
    ParseCalibWrapReport(BytesOf(wrap), got.Sink());
    ASSERT_EQ(got.records.size(), 1u);
    EXPECT_EQ(+got.records[0].x, 1234);

    wrap.touch.contactId = 1;
    ParseCalibWrapReport(BytesOf(wrap), got.Sink());
    EXPECT_EQ(got.records.size(), 1u);

    // A length byte past the end of what was read is cut to what is there.
    wrap.touch.contactId = 0;
    auto bytes = BytesOf(wrap);
    bytes.resize(10);
    // Byte 1 is overwritten to 200, which is far beyond the 10 bytes kept. Neither this read nor a
    // one-byte read adds a record.
    bytes[1] = 200;
    ParseCalibWrapReport(bytes, got.Sink());
    ParseCalibWrapReport(std::vector<std::uint8_t>{0x36}, got.Sink());
    EXPECT_EQ(got.records.size(), 1u);
}

}  // namespace
}  // namespace devicelib::readers
