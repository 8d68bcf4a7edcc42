#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "descriptor_command.h"
#include "platform/hid/report_descriptor.h"

namespace yolsim {
namespace {

using platform::hid::ReportKind;

std::vector<std::uint8_t> HexBytes(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::uint8_t> bytes;
    std::string word;
    while (in >> word) {
        EXPECT_EQ(word.size(), 2u) << word;
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return bytes;
}

std::vector<std::uint8_t> Descriptor(std::vector<std::string> args) {
    std::ostringstream out, err;
    EXPECT_EQ(RunDescriptorCommand(args, out, err), 0) << err.str();
    return HexBytes(out.str());
}

// The physical maximum of the touch collection's X axis, as the parser sees the field.
std::int32_t PhysicalMaxX(const platform::hid::ReportDescriptor& d) {
    constexpr std::uint32_t kGenericDesktopX = 0x00010030;
    for (const auto& field : d.collections[0].fields)
        for (std::uint32_t usage : field.usages)
            if (field.kind == ReportKind::Input && usage == kGenericDesktopX)
                return field.physicalMax;
    return -1;
}

TEST(DescriptorCommand, ParsesBackToTheFourCollectionsWithTheirReports) {
    const auto bytes = Descriptor({"--driver", "usb"});
    const auto parsed = platform::hid::ParseReportDescriptor(bytes);
    ASSERT_TRUE(parsed.ok) << parsed.error << " at " << parsed.errorOffset;
    const auto& c = parsed.descriptor.collections;
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].usagePage, 0x0D);
    EXPECT_EQ(c[0].usage, 0x04);
    EXPECT_TRUE(c[0].DeclaresReport(0x30, ReportKind::Input));
    EXPECT_TRUE(c[0].DeclaresReport(0x03, ReportKind::Feature));
    EXPECT_TRUE(c[1].DeclaresReport(0x02, ReportKind::Feature));
    EXPECT_TRUE(c[2].DeclaresReport(0x10, ReportKind::Input));
    for (std::uint8_t id : {0xAA, 0x55})
        EXPECT_TRUE(c[3].DeclaresReport(id, ReportKind::Feature)) << int(id);
    for (std::uint8_t id : {0x36, 0x40})
        EXPECT_TRUE(c[3].DeclaresReport(id, ReportKind::Input)) << int(id);
}

TEST(DescriptorCommand, SerialDriverKeepsItsFeaturesInTheConfigurationCollection) {
    const auto bytes =
        Descriptor({"--driver", "serial", "--windows", "6.1", "--width", "930", "--height", "523"});
    ASSERT_EQ(bytes.size(), 250u);
    const auto usb =
        Descriptor({"--driver", "usb", "--windows", "6.1", "--width", "930", "--height", "523"});
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 138, usb.begin()));
    const auto parsed = platform::hid::ParseReportDescriptor(bytes);
    ASSERT_TRUE(parsed.ok) << parsed.error << " at " << parsed.errorOffset;
    const auto& c = parsed.descriptor.collections;
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(PhysicalMaxX(parsed.descriptor), 930);
    for (std::uint8_t id : {0x02, 0xAA, 0x55})
        EXPECT_TRUE(c[1].DeclaresReport(id, ReportKind::Feature)) << int(id);
    EXPECT_TRUE(c[2].DeclaresReport(0x10, ReportKind::Input));
    EXPECT_EQ(c[3].usagePage, 0xFF00);
    EXPECT_TRUE(c[3].DeclaresReport(0x36, ReportKind::Input));
    EXPECT_FALSE(c[3].DeclaresReport(0x40, ReportKind::Input));
}

TEST(DescriptorCommand, PhysicalMaximaFollowTheWindowsVersionAndScreenSize) {
    const struct {
        std::vector<std::string> args;
        std::int32_t physicalMaxX;
    } cases[] = {
        {{"--driver", "usb", "--windows", "6.0", "--width", "930", "--height", "523"}, 0},
        {{"--driver", "usb", "--windows", "6.1", "--width", "930", "--height", "523"}, 930},
        {{"--driver", "usb", "--windows", "10.0", "--width", "1200", "--height", "700"}, 1200},
        {{"--driver", "usb"}, static_cast<std::int32_t>(kDefaultDescriptorWidthMm)},
    };
    for (const auto& c : cases) {
        const auto parsed = platform::hid::ParseReportDescriptor(Descriptor(c.args));
        ASSERT_TRUE(parsed.ok);
        EXPECT_EQ(PhysicalMaxX(parsed.descriptor), c.physicalMaxX) << c.args[3];
    }
}

TEST(DescriptorCommand, TakesScenarioVersionFormsAndWarnsOfSizesThe16BitFieldCannotHold) {
    const struct {
        std::vector<std::string> args;
        const char* warning;  // on stderr; "" for none
    } cases[] = {
        {{"--driver", "usb", "--windows", "6.1.7601"}, ""},
        {{"--driver", "usb", "--width", "32767", "--height", "398"}, ""},
        {{"--driver", "usb", "--width", "40000", "--height", "398"},
         "warning: --width 40000 does not fit the descriptor's 16-bit signed field"},
        {{"--driver", "usb", "--width", "708", "--height", "70000"},
         "warning: --height 70000 does not fit the descriptor's 16-bit field: the driver writes "
         "4464"},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(RunDescriptorCommand(c.args, out, err), 0) << err.str();
        EXPECT_FALSE(out.str().empty());
        if (c.warning[0] == '\0')
            EXPECT_TRUE(err.str().empty()) << err.str();
        else
            EXPECT_NE(err.str().find(c.warning), std::string::npos) << err.str();
    }
}

TEST(DescriptorCommand, RefusesBadArguments) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--driver", "bluetooth"},
        {"--driver"},
        {"--driver", "usb", "--windows", "ten"},
        {"--driver", "usb", "--windows", "6"},
        {"--driver", "usb", "--windows", "6.1.x"},
        {"--driver", "usb", "--width", "500"},
        {"--driver", "usb", "--width", "-1", "--height", "5"},
        {"--driver", "usb", "--colour", "red"},
    };
    for (const auto& args : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(RunDescriptorCommand(args, out, err), 2) << out.str();
        EXPECT_TRUE(out.str().empty());
        EXPECT_FALSE(err.str().empty());
    }
}

}  // namespace
}  // namespace yolsim
