// A simulated controller plugged in, the driver bound, the HID class's collections as a program
// sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/device_rig.h"

namespace yolusb::testing {
namespace {

using namespace platform::win32;
using yol::testing::DeviceRig;
using yol::testing::OptionsFor;

// These are the expected caps of one collection. The lengths are in bytes as HidP_GetCaps reports
// them, and each id set holds every report id of that report type.
struct CollectionCase {
    std::uint16_t usagePage, usage;
    USHORT inputLength, featureLength;
    std::set<int> inputIds, featureIds;
};

// Collects the report ids of one report type from both the button caps and the value caps. The set
// drops ids shared by several fields, and a call that does not succeed adds nothing.
std::set<int> ReportIds(PHIDP_PREPARSED_DATA preparsed, HIDP_REPORT_TYPE type) {
    std::set<int> ids;
    HIDP_BUTTON_CAPS buttons[32];
    USHORT n = 32;
    if (HidP_GetButtonCaps(type, buttons, &n, preparsed) == HIDP_STATUS_SUCCESS)
        for (USHORT i = 0; i < n; ++i)
            ids.insert(buttons[i].ReportID);
    HIDP_VALUE_CAPS values[32];
    // n is both the capacity going in and the count coming out, so it is reset to 32 before the
    // second call.
    n = 32;
    if (HidP_GetValueCaps(type, values, &n, preparsed) == HIDP_STATUS_SUCCESS)
        for (USHORT i = 0; i < n; ++i)
            ids.insert(values[i].ReportID);
    return ids;
}

TEST(HidFaceTest, AttachedDeviceShowsFourCollectionsWithTheirReports) {
    DeviceRig f;
    // bcdDevice 0x0213 comes back below as the attributes' VersionNumber.
    f.Attach({.family = sim::ControllerFamily::PointFrame, .bcdDevice = 0x0213});
    const std::vector<std::string> paths = f.InterfacePaths();
    ASSERT_EQ(paths.size(), 4u);
    // The fourth path is the col04 instance of this vendor and product id, under the HID interface
    // class GUID.
    EXPECT_NE(paths[3].find("\\\\?\\hid#vid_7c19&pid_0080&col04#"), std::string::npos) << paths[3];
    EXPECT_NE(paths[3].find("#{4d1e55b2-f16f-11cf-88cb-001111000030}"), std::string::npos);

    // The rows are in the same order as the paths, col01 to col04. The vendor collection's
    // 2048-byte input and 64-byte feature lengths are the buffer sizes the read and feature tests
    // use.
    const CollectionCase expected[] = {
        {0x0D, 0x04, 12, 2, {0x30}, {0x03}},
        {0x0D, 0x0E, 0, 3, {}, {0x02}},
        {0x01, 0x02, 6, 0, {0x10}, {}},
        {0xFFF1, 0x01, 2048, 64, {0x36, 0x40}, {0xAA, 0x55}},
    };
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        HANDLE h = f.Open(paths[i]);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        HIDD_ATTRIBUTES attributes{};
        ASSERT_TRUE(HidD_GetAttributes(h, &attributes));
        EXPECT_EQ(attributes.VendorID, 0x7C19);
        EXPECT_EQ(attributes.ProductID, 0x80);
        EXPECT_EQ(attributes.VersionNumber, 0x0213);

        PHIDP_PREPARSED_DATA preparsed = nullptr;
        ASSERT_TRUE(HidD_GetPreparsedData(h, &preparsed));
        HIDP_CAPS caps{};
        ASSERT_EQ(HidP_GetCaps(preparsed, &caps), HIDP_STATUS_SUCCESS);
        EXPECT_EQ(caps.UsagePage, expected[i].usagePage);
        EXPECT_EQ(caps.Usage, expected[i].usage);
        EXPECT_EQ(caps.InputReportByteLength, expected[i].inputLength);
        EXPECT_EQ(caps.FeatureReportByteLength, expected[i].featureLength);
        EXPECT_EQ(ReportIds(preparsed, HidP_Input), expected[i].inputIds);
        EXPECT_EQ(ReportIds(preparsed, HidP_Feature), expected[i].featureIds);
        HidD_FreePreparsedData(preparsed);
        CloseHandle(h);
    }
}

TEST(HidFaceTest, StringsComeFromTheDriver) {
    DeviceRig f;
    f.Attach(sim::ControllerFamily::PointFrame);
    // Access 0 is enough to read strings.
    HANDLE h = f.Open(f.TouchPath(), 0);
    WCHAR text[64] = {};
    ASSERT_TRUE(HidD_GetProductString(h, text, sizeof text));
    EXPECT_EQ(std::u16string(text), u"Infrared Touchscreen");
    ASSERT_TRUE(HidD_GetSerialNumberString(h, text, sizeof text));
    EXPECT_EQ(std::u16string(text), u"0");
    ASSERT_TRUE(HidD_GetManufacturerString(h, text, sizeof text));
    EXPECT_EQ(std::u16string(text), u"");
    // A buffer too short for the text is refused, not overrun.
    WCHAR small[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_FALSE(HidD_GetProductString(h, small, sizeof small));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small[0], u'x');
    // Index 99 names no string the driver has.
    EXPECT_FALSE(HidD_GetIndexedString(h, 99, text, sizeof text));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(h);
}

// Expected physical maxima and work mode for one major.minor version pair.
struct VersionCase {
    std::uint32_t major, minor;
    LONG physicalX, physicalY;
    int workModeAfterStart;
};

class PhysicalSizeTest : public ::testing::TestWithParam<VersionCase> {};

// The legacy controller's screen is 1024 x 768 mm as the driver emulates it.
TEST_P(PhysicalSizeTest, PhysicalMaximaAndTouchModeFollowTheWindowsVersion) {
    const VersionCase& c = GetParam();
    DeviceRig f(OptionsFor(c.major, c.minor));
    f.Attach(sim::ControllerFamily::Legacy);
    HANDLE h = f.Open(f.TouchPath(), 0);
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    ASSERT_TRUE(HidD_GetPreparsedData(h, &preparsed));
    HIDP_VALUE_CAPS x{}, y{};
    // n goes both in and out here too, so it is set back to 1 before the Y query.
    USHORT n = 1;
    ASSERT_EQ(HidP_GetSpecificValueCaps(HidP_Input, 0x01, 0, 0x30, &x, &n, preparsed),
              HIDP_STATUS_SUCCESS);
    n = 1;
    ASSERT_EQ(HidP_GetSpecificValueCaps(HidP_Input, 0x01, 0, 0x31, &y, &n, preparsed),
              HIDP_STATUS_SUCCESS);
    EXPECT_EQ(x.PhysicalMax, c.physicalX);
    EXPECT_EQ(y.PhysicalMax, c.physicalY);
    // The logical maximum is the same for every version; only the physical maxima change.
    EXPECT_EQ(x.LogicalMax, 32767);
    HidD_FreePreparsedData(preparsed);
    CloseHandle(h);
    // This is read after the handle is closed, so it is the work mode the driver set when it
    // started.
    EXPECT_EQ(f.WorkMode().first, c.workModeAfterStart);
}

// Versions below 6.1 get physical maxima of 0 and mode 0xF1, while 6.1 and later get 1024 by 768
// and 0xF2. The generated names read like Windows6_1.
INSTANTIATE_TEST_SUITE_P(Versions, PhysicalSizeTest,
                         ::testing::Values(VersionCase{5, 1, 0, 0, 0xF1},
                                           VersionCase{6, 0, 0, 0, 0xF1},
                                           VersionCase{6, 1, 1024, 768, 0xF2},
                                           VersionCase{6, 3, 1024, 768, 0xF2},
                                           VersionCase{10, 0, 1024, 768, 0xF2}),
                         [](const auto& info) {
                             return "Windows" + std::to_string(info.param.major) + "_" +
                                    std::to_string(info.param.minor);
                         });

}  // namespace
}  // namespace yolusb::testing
