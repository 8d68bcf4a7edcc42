#include "platform/hid/report_descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::hid {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The boot-protocol mouse of the HID class definition, appendix E.
const Bytes kBootMouse = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00,
                          0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01,
                          0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05,
                          0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x81,
                          0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xC0, 0xC0};

// The boot-protocol keyboard of the same appendix: input, LED output and key array.
const Bytes kBootKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};

TEST(ReportDescriptorTest, BootMouseHasOneCollectionWithNestedPointer) {
    ParseResult r = ParseReportDescriptor(kBootMouse);
    ASSERT_TRUE(r.ok) << r.error;
    const ReportDescriptor& d = r.descriptor;
    EXPECT_FALSE(d.usesReportIds);
    ASSERT_EQ(d.collections.size(), 1u);
    const TopLevelCollection& c = d.collections[0];
    EXPECT_EQ(c.usagePage, 0x01);
    EXPECT_EQ(c.usage, 0x02);
    ASSERT_EQ(c.nodes.size(), 2u);
    EXPECT_EQ(c.nodes[1].usage, 0x01);
    EXPECT_EQ(c.nodes[1].parent, 0);
    EXPECT_EQ(c.ByteLength(ReportKind::Input), 4);  // 3 data bytes and the id byte 0
    EXPECT_EQ(c.ByteLength(ReportKind::Output), 0);
    ASSERT_EQ(c.fields.size(), 3u);
    const Field& buttons = c.fields[0];
    EXPECT_TRUE(buttons.isRange);
    EXPECT_EQ(buttons.usageMin, 0x00090001u);
    EXPECT_EQ(buttons.usageMax, 0x00090003u);
    EXPECT_EQ(buttons.linkCollection, 1);
    const Field& xy = c.fields[2];
    EXPECT_EQ(xy.bitOffset, 8u);
    EXPECT_EQ(xy.logicalMin, -127);
    EXPECT_EQ(xy.logicalMax, 127);
    EXPECT_EQ(xy.usages, (std::vector<std::uint32_t>{0x00010030, 0x00010031}));
    EXPECT_TRUE(xy.flags & kFlagRelative);
}

TEST(ReportDescriptorTest, BootKeyboardHasInputAndOutputLengths) {
    ParseResult r = ParseReportDescriptor(kBootKeyboard);
    ASSERT_TRUE(r.ok) << r.error;
    const TopLevelCollection& c = r.descriptor.collections[0];
    EXPECT_EQ(c.ByteLength(ReportKind::Input), 9);
    EXPECT_EQ(c.ByteLength(ReportKind::Output), 2);
    const Field& keys = c.fields.back();
    EXPECT_FALSE(keys.IsVariable());
    EXPECT_EQ(keys.logicalMax, 0x65);
    EXPECT_EQ(keys.usageMax, 0x00070065u);
}

TEST(ReportDescriptorTest, PushPopRestoresGlobalsAndIdsSplitReports) {
    const Bytes d = {
        0x06, 0x00, 0xFF,        // Usage Page (vendor 0xFF00)
        0x09, 0x01, 0xA1, 0x01,  // Usage 1, Collection (Application)
        0x85, 0x07, 0x75, 0x08, 0x95, 0x04, 0x15, 0x00, 0x26, 0xFF, 0x00,
        0xA4,  // Push
        0x75, 0x10, 0x95, 0x02, 0x16, 0x00, 0x80, 0x26, 0xFF, 0x7F, 0x09,
        0x02, 0x81, 0x02,  // 2 x 16 bits signed
        0xB4,              // Pop: back to 4 x 8 bits, 0..255
        0x09, 0x03, 0x81, 0x02, 0x85, 0x08, 0x09, 0x04, 0xB1, 0x02,  // feature 8, 4 bytes
        0xC0};
    ParseResult r = ParseReportDescriptor(d);
    ASSERT_TRUE(r.ok) << r.error;
    const TopLevelCollection& c = r.descriptor.collections[0];
    EXPECT_EQ(c.usagePage, 0xFF00);
    ASSERT_EQ(c.fields.size(), 3u);
    EXPECT_EQ(c.fields[0].logicalMin, -32768);
    EXPECT_EQ(c.fields[0].logicalMax, 32767);
    EXPECT_EQ(c.fields[1].reportSize, 8u);
    EXPECT_EQ(c.fields[1].logicalMax, 255);
    EXPECT_EQ(c.fields[1].bitOffset, 32u);
    EXPECT_EQ(c.FindReport(7, ReportKind::Input)->bits, 64u);
    EXPECT_EQ(c.ByteLength(ReportKind::Input), 9);
    EXPECT_EQ(c.ByteLength(ReportKind::Feature), 5);
    EXPECT_EQ(r.descriptor.CollectionOfReport(8, ReportKind::Feature), 0);
    EXPECT_EQ(r.descriptor.CollectionOfReport(8, ReportKind::Input), -1);
}

TEST(ReportDescriptorTest, LongItemsAndUnknownLocalsAreSkipped) {
    Bytes d = {0xFE, 0x02, 0x10, 0xAA, 0xBB};  // long item with two data bytes
    d.insert(d.end(), kBootMouse.begin(), kBootMouse.end());
    d.insert(d.begin() + 5, {0x39, 0x01});  // String Index, ignored
    ParseResult r = ParseReportDescriptor(d);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.descriptor.collections[0].ByteLength(ReportKind::Input), 4);
}

struct BadCase {
    const char* name;
    Bytes bytes;
    std::size_t offset;
    std::string error;
};

class BadDescriptorTest : public testing::TestWithParam<BadCase> {};

TEST_P(BadDescriptorTest, FailsCleanlyAtTheItem) {
    const BadCase& c = GetParam();
    ParseResult r = ParseReportDescriptor(c.bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.errorOffset, c.offset);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadDescriptorTest,
    testing::Values(
        BadCase{"Empty", {}, 0, "no top-level collection"},
        BadCase{"TruncatedData", {0x05, 0x01, 0x26, 0xFF}, 2, "item runs past the end"},
        BadCase{"TruncatedLongItem", {0xFE, 0x05, 0x10, 0x00}, 0, "long item runs past the end"},
        BadCase{"EndWithoutCollection", {0xC0}, 0, "end collection without collection"},
        BadCase{"Unclosed", {0xA1, 0x01, 0xA1, 0x00, 0xC0}, 5, "collection not closed"},
        BadCase{"PopWithoutPush", {0xA1, 0x01, 0xB4, 0xC0}, 2, "pop without push"},
        BadCase{"ReportIdZero", {0xA1, 0x01, 0x85, 0x00, 0xC0}, 2, "report id out of range 1..255"},
        BadCase{"InputOutsideCollection",
                {0x75, 0x08, 0x95, 0x01, 0x81, 0x02},
                4,
                "report item outside a collection"},
        BadCase{"IdInTwoCollections",
                {0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0, 0xA1, 0x01, 0xB1,
                 0x02, 0xC0},
                13,
                "report id used by two top-level collections"},
        BadCase{"IdAfterReportsWithoutId",
                {0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0x85, 0x02, 0xC0},
                8,
                "report id after reports without one"},
        BadCase{"ReportTooLong",
                {0xA1, 0x01, 0x75, 0xFF, 0x97, 0xFF, 0xFF, 0x00, 0x00, 0x81, 0x02, 0xC0},
                9,
                "report too long"},
        BadCase{"HalfRange",
                {0xA1, 0x01, 0x19, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02, 0xC0},
                8,
                "usage range with one end"},
        BadCase{"ReservedGlobal", {0xA1, 0x01, 0xC4, 0xC0}, 2, "reserved global item"}),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

TEST(ReportDescriptorTest, PushStackIsBounded) {
    Bytes d = {0xA1, 0x01};
    for (int i = 0; i < 17; ++i)
        d.push_back(0xA4);
    d.push_back(0xC0);
    ParseResult r = ParseReportDescriptor(d);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "push stack overflow");
    EXPECT_EQ(r.errorOffset, 18u);
}

}  // namespace
}  // namespace platform::hid
