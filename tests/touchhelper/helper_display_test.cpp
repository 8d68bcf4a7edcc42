// The display orientation told to the touchscreens on every display change: from the primary
// display, or from the vendor display libraries (test stand-ins in the system folder).
#include "helper_machine.h"
#include "platform/display/display_devices.h"
#include "touchhelper/display_rotation.h"
#include "touchhelper/orientation_report.h"

namespace touchhelper::testing {
namespace {

using Family = sim::ControllerFamily;

// What the NVIDIA library stand-in answers and what it was asked.
struct NvAnswer {
    BOOL result = TRUE;
    std::uint32_t degrees = 0;
    std::uint32_t seenSize = 0;
    std::uint32_t seenFlags = 0;
    std::string seenName;
};
NvAnswer* nvAnswer = nullptr;

BOOL NvGetDisplayInfoStandIn(const char* displayName, NvDisplayInfo* info) {
    nvAnswer->seenName = displayName;
    nvAnswer->seenSize = info->size;
    nvAnswer->seenFlags = info->flags;
    info->rotationDegrees = nvAnswer->degrees;
    return nvAnswer->result;
}

class DisplayTest : public HelperMachine {
  protected:
    DisplayTest() { nvAnswer = &nv_; }
    ~DisplayTest() override { nvAnswer = nullptr; }

    // Passing false registers the library with no exports at all, so the helper finds the module
    // but not the function.
    void InstallNvidia(bool withExport) {
        std::map<std::string, platform::ExportedProc> exports;
        if (withExport) {
            exports["NvGetDisplayInfo"] =
                reinterpret_cast<platform::ExportedProc>(&NvGetDisplayInfoStandIn);
        }
        machine_.Modules().Register("NVCPL.dll", exports);
    }
    // An empty folder keeps the default registration; the test that passes a program folder checks
    // that the library is not loaded from there.
    void InstallOem(std::string_view folder = {}) {
        machine_.Modules().Register("Oemdspif.dll", {}, folder);
    }
    // Only display 0 is rotated; the sleep advances the machine clock 200 ms before the test reads
    // the drivers' feature writes.
    void Rotate(std::uint32_t orientation) {
        machine_.Component<platform::DisplayDevices>().SetOrientation(0, orientation);
        machine_.Clock().Sleep(200);
    }

    NvAnswer nv_;
};

TEST_F(DisplayTest, PortraitGoesToEveryTouchscreenOfTheListedProducts) {
    Attach(Family::PointFrame);
    Attach(Family::Model84);
    Attach(Family::PointFrame, 0x88);  // supported, but not told the orientation
    StartHelper();
    Rotate(1);
    EXPECT_EQ(OrientationsSentTo(0x80), std::vector<int>{1});
    EXPECT_EQ(OrientationsSentTo(0x84), std::vector<int>{1});
    EXPECT_TRUE(OrientationsSentTo(0x88).empty());
    Rotate(2);
    // Each rotation appends one report, so the list holds the history in order, here {1, 2}.
    EXPECT_EQ(OrientationsSentTo(0x84), (std::vector<int>{1, 2}));
}

// With the OEM library present, display orientations 1, 2 and 3 reach the touchscreen as 3, 2 and
// 1: the quarter turns swap and the half turn stays.
TEST_F(DisplayTest, TheOemLibraryTurnsQuarterTurnsTheOtherWay) {
    Attach(Family::PointFrame);
    InstallOem();
    StartHelper();
    Rotate(1);
    Rotate(2);
    Rotate(3);
    EXPECT_EQ(OrientationsSentTo(0x80), (std::vector<int>{3, 2, 1}));
}

TEST_F(DisplayTest, VendorLibrariesOutsideTheSystemFolderAreNeverLoaded) {
    Attach(Family::PointFrame);
    InstallOem("C:\\Program Files\\Yol");  // beside the program, in its current folder
    machine_.Modules().Register("NVCPL.dll", {}, "C:\\Program Files\\Yol");
    StartHelper();
    Rotate(1);
    // The display's own 1 goes through unchanged; with the OEM library loaded it would have become
    // 3.
    EXPECT_EQ(OrientationsSentTo(0x80), std::vector<int>{1});
}

struct NvCase {
    const char* name;
    BOOL result;
    std::uint32_t degrees;
    int orientation;
};

class NvidiaTable : public DisplayTest, public ::testing::WithParamInterface<NvCase> {};

TEST_P(NvidiaTable, RotationComesFromTheLibrary) {
    const NvCase c = GetParam();
    Attach(Family::PointFrame);
    InstallNvidia(true);
    InstallOem();  // not asked when the NVIDIA library is there
    nv_.result = c.result;
    nv_.degrees = c.degrees;
    StartHelper();
    Rotate(1);
    // The display is turned to 1, yet the report follows only the library's answer; for example,
    // Upright gets 0 and Flipped gets 2.
    EXPECT_EQ(OrientationsSentTo(0x80), std::vector<int>{c.orientation});
    EXPECT_EQ(nv_.seenName, "0");
    EXPECT_EQ(nv_.seenSize, 2316u);
    EXPECT_EQ(nv_.seenFlags, 0x2000000u);
}

// Quarter turns map as degrees / 90, so 270 gives 3; a failed call, 45 and 360 each give 0.
INSTANTIATE_TEST_SUITE_P(
    Table, NvidiaTable,
    ::testing::Values(NvCase{"Upright", TRUE, 0, 0}, NvCase{"Portrait", TRUE, 90, 1},
                      NvCase{"Flipped", TRUE, 180, 2}, NvCase{"PortraitFlipped", TRUE, 270, 3},
                      NvCase{"Failed", FALSE, 90, 0}, NvCase{"NotAQuarterTurn", TRUE, 45, 0},
                      NvCase{"FullTurn", TRUE, 360, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, NvidiaLibraryWithoutTheFunctionFallsBackToTheDisplay) {
    Attach(Family::PointFrame);
    InstallNvidia(false);
    InstallOem();
    StartHelper();
    Rotate(1);
    EXPECT_EQ(OrientationsSentTo(0x80), std::vector<int>{1});  // the OEM swap is not applied
}

// The first two paths match in lower and in upper case; a matching product id under another vendor
// id, an unlisted product id and an empty path are all refused.
TEST(OrientationProducts, PathsAreMatchedWithoutCase) {
    EXPECT_TRUE(TakesOrientationReport("\\\\?\\hid#vid_7c19&pid_0084&col04#1&2&0#{guid}"));
    EXPECT_TRUE(TakesOrientationReport("\\\\?\\HID#VID_5D8E&PID_0001#x"));
    EXPECT_FALSE(TakesOrientationReport("\\\\?\\hid#vid_5d8e&pid_0084#x"));
    EXPECT_FALSE(TakesOrientationReport("\\\\?\\hid#vid_7c19&pid_0088&col04#x"));
    EXPECT_FALSE(TakesOrientationReport(""));
}

}  // namespace
}  // namespace touchhelper::testing
