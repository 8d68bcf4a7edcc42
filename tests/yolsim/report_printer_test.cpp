// The text view as a person watches it on the real clock: each frame is one line, written and
// flushed as soon as its last report is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <streambuf>

#include "report_printer.h"

namespace yolsim {
namespace {

// Counts the flushes of what is written.
class CountingBuffer : public std::stringbuf {
  public:
    int flushes = 0;

  protected:
    int sync() override {
        ++flushes;
        return 0;
    }
};

std::array<std::uint8_t, 12> Touch(unsigned contact, bool tip, unsigned count) {
    return {0x30,
            static_cast<std::uint8_t>(tip ? 1 : 0),
            static_cast<std::uint8_t>(contact),
            0x00,
            0x40,
            0x00,
            0x40,
            0,
            0,
            0,
            0,
            static_cast<std::uint8_t>(count)};
}

TEST(ReportPrinter, EachFrameIsOneLineWrittenAndFlushedWhenItsLastReportIsRead) {
    CountingBuffer buffer;
    std::ostream out(&buffer);
    ReportPrinter printer(out, OutputFormat::Text, true);
    printer.AddDevice({"ts0", 700, 400, Monitor{}});
    printer.Name("path", 0);
    printer.StartAt(1000);
    const auto print = [&](std::uint64_t atMs, const std::array<std::uint8_t, 12>& report) {
        printer.Print("path", atMs, report.data(), report.size());
    };
    // Two fingers down; the second report is read a millisecond later, as on the real clock.
    print(1100, Touch(0, true, 2));
    EXPECT_EQ(buffer.str(), "");
    print(1101, Touch(1, true, 0));
    const std::string first = buffer.str();
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1) << first;
    EXPECT_EQ(buffer.str().rfind("100 ms  ts0  #0 ", 0), 0u) << buffer.str();
    EXPECT_NE(buffer.str().find("#1 "), std::string::npos) << buffer.str();
    // Both lift: the line shows at once, not with the next touch.
    print(1200, Touch(0, false, 2));
    print(1200, Touch(1, false, 0));
    EXPECT_NE(buffer.str().find("200 ms  ts0  up #0 #1\n"), std::string::npos) << buffer.str();
    EXPECT_GE(buffer.flushes, 2);
    // A line of another kind shows on the same clock, after them.
    printer.PrintLine(1250, {{"sound", "beep"}}, "beep");
    EXPECT_NE(buffer.str().find("250 ms  beep\n"), std::string::npos) << buffer.str();
}

}  // namespace
}  // namespace yolsim
