/*
 * Checks FormatReport, which turns one raw report into a JSON line or into nothing: each case
 * pairs a report's bytes with either the exact text of the line expected, or a null pointer when
 * no line may come.
 */
#include <gtest/gtest.h>

#include <vector>

#include "firmware_hid/firmware_hid_device.h"
#include "report_lines.h"

namespace yolsim {
namespace {

TEST(ReportLines, EachReportKindHasItsExactLine) {
    // One case: the report's bytes and the dumped line it must give.
    const struct {
        std::vector<std::uint8_t> report;
        const char* line;  // nullptr: no line
    } cases[] = {
        {{0x30, 0x07, 3, 0xFF, 0x7F, 0x00, 0x40, 20, 0, 21, 0, 10},
         R"({"t_ms":125,"device":"ts","report":"touch","contact":3,"tip":1,"x":32767,"y":16384,"w":20,"h":21,"count":10})"},
        {{0x30, 0x06, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0},
         R"({"t_ms":125,"device":"ts","report":"touch","contact":0,"tip":0,"x":1,"y":2,"w":0,"h":0,"count":0})"},
        {{0x10, 0x02, 0x34, 0x12, 0x00, 0x01, 0, 0},
         R"({"t_ms":125,"device":"ts","report":"mouse","left":0,"right":1,"x":4660,"y":256})"},
        {{0x10, 0x01, 0, 0, 0, 0},
         R"({"t_ms":125,"device":"ts","report":"mouse","left":1,"right":0,"x":0,"y":0})"},
        {{0x40, 7, 12, 0, 0, 0, 0, 0},
         R"({"t_ms":125,"device":"ts","report":"key","layout":7,"key":12})"},
        // Product 0x81's three-contact report: its first contact that is not empty.
        {sim::StandardTouchReport(std::vector<sim::StandardContact>{{2, 1000, 30000, 7}}),
         R"({"t_ms":125,"device":"ts","report":"touch","contact":2,"tip":1,"x":1000,"y":30000,"w":0,"h":0,"count":1})"},
        {sim::StandardTouchReport(std::vector<sim::StandardContact>{{0, 5, 6, 6}}),
         R"({"t_ms":125,"device":"ts","report":"touch","contact":0,"tip":0,"x":5,"y":6,"w":0,"h":0,"count":1})"},
        {{0x30, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},  // one byte short
        {{0x10, 0x01, 0, 0, 0}, nullptr},
        {{0x40, 7}, nullptr},
        {{0x36, 12, 0x30}, nullptr},  // not a report the system or a key reader prints
        {{}, nullptr},
    };
    for (const auto& c : cases) {
        // The time and device name are the same for every case, so each expected line starts with
        // the same two keys.
        const auto line = FormatReport(125, "ts", c.report);
        if (c.line == nullptr) {
            // The message after EXPECT_FALSE is built only when the check fails, that is when a
            // line exists, so line is dereferenced only then.
            EXPECT_FALSE(line) << line->json.dump();
            continue;
        }
        ASSERT_TRUE(line) << c.line;
        // Comparing the dumped text checks the key order and number forms, not just the values.
        EXPECT_EQ(line->json.dump(), c.line);
    }
}

}  // namespace
}  // namespace yolsim
