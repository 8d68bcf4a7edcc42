// What the calibration window shows: the built-in shapes (target circles and cross, the dotted
// resize handles, the close box) on the background colour, also when the image beside the
// program is corrupt; and the settings file of the folder 1033 on a system whose language is
// 2052.
#include <filesystem>
#include <fstream>

#include "calibration_machine.h"
#include "desktop_test_support.h"

namespace calibration_e2e {
namespace {

using platform::window::testing::ExpectLooksLikeReference;
using platform::window::testing::PixelAt;

constexpr std::uint32_t kOutline = 0xFFFAFA;  // the text colour, opaque
constexpr std::uint32_t kBackground = 0x3C3C3C;

// Nearer the outline than the background on every channel.
bool Light(std::uint32_t pixel) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (((pixel >> shift) & 0xFF) < 0x90)
            return false;
    }
    return true;
}

platform::MachineOptions Chinese() {
    platform::MachineOptions options;
    options.languageId = 2052;
    return options;
}

class Pictures : public CalibrationMachine {
  protected:
    Pictures() : CalibrationMachine(Chinese()) { Attach(sim::ControllerFamily::PointFrame); }

    void WriteBeside(const std::string& folder, const std::string& name, const std::string& text) {
        const auto path = machine_.Files().ProgramFolder() / folder;
        std::filesystem::create_directories(path);
        std::ofstream(path / name, std::ios::binary) << text;
    }

    // The centred region window with its first target, as the desktop shows it.
    platform::window::SurfacePtr CentredWindow(HWND& window) {
        process_ = StartCalibration({.areaCount = 1, .regionType = 0});
        window = WaitForWindow();
        machine_.Clock().Sleep(100);  // painted
        return machine_.Component<Desktop>().WindowPicture(window);
    }

    void End(HWND window) {
        Key(VK_ESCAPE);
        EXPECT_EQ(Result(process_), 0u);
        EXPECT_FALSE(IsWindow(window));
    }

    std::shared_ptr<platform::Process> process_;
};

TEST_F(Pictures, WithoutImagesTheTargetHandlesAndCloseBoxAreDrawnShapes) {
    HWND window = nullptr;
    auto picture = CentredWindow(window);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(picture.get()), 400);
    EXPECT_EQ(cairo_image_surface_get_height(picture.get()), 350);
    // The first target at (2048, 2048) of 32768: pixel (25, 21); the cross's arms reach 25.
    EXPECT_EQ(PixelAt(picture.get(), 0, 21), kOutline);
    EXPECT_EQ(PixelAt(picture.get(), 25, 0), kOutline);
    EXPECT_EQ(PixelAt(picture.get(), 60, 21), kBackground);
    // The close box's cross (smoothed diagonals) centred 15 pixels in from the top-right corner.
    EXPECT_TRUE(Light(PixelAt(picture.get(), 385, 15)));
    EXPECT_TRUE(Light(PixelAt(picture.get(), 380, 10)));
    EXPECT_TRUE(Light(PixelAt(picture.get(), 390, 10)));
    EXPECT_EQ(PixelAt(picture.get(), 385, 10), kBackground);
    // The left resize handle: 4-pixel squares every 8 pixels from (0, 175 - 14).
    EXPECT_EQ(PixelAt(picture.get(), 0, 161), kOutline);
    EXPECT_EQ(PixelAt(picture.get(), 2, 163), kBackground);
    EXPECT_EQ(PixelAt(picture.get(), 8, 169), kOutline);
    ExpectLooksLikeReference(picture.get(), "calibration_fallback_shapes");
    End(window);
}

// Each button's text stands whole inside it, the countdown on Cancel too: the text's ink keeps
// off the button's edges.
TEST_F(Pictures, EveryButtonShowsItsWholeText) {
    process_ = StartCalibration({.areaCount = 1, .regionType = 0});
    const HWND window = WaitForWindow();
    ASSERT_NE(window, nullptr);
    TouchAll(GridTargetsOn(window, 4));
    ASSERT_TRUE(WaitUntil([&] { return ButtonsShown(window); }));
    machine_.Clock().Sleep(1100);  // the countdown's first tick
    auto& desktop = machine_.Component<Desktop>();
    for (const int id : {kReCalibrateButton, kOkButton, kCancelButton}) {
        auto picture = desktop.WindowPicture(GetDlgItem(window, id));
        ASSERT_NE(picture, nullptr);
        const int width = cairo_image_surface_get_width(picture.get());
        const int height = cairo_image_surface_get_height(picture.get());
        int inkLeft = width;
        int inkRight = -1;
        for (int y = 1; y < height - 1; ++y) {
            for (int x = 1; x < width - 1; ++x) {
                if (((PixelAt(picture.get(), x, y) >> 8) & 0xFF) < 0x60) {  // black over the fill
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                }
            }
        }
        EXPECT_LT(inkLeft, inkRight) << "button " << id << " shows no text";
        EXPECT_GT(inkLeft, 2) << "button " << id << " cuts its text on the left";
        EXPECT_LT(inkRight, width - 3) << "button " << id << " cuts its text on the right";
    }
    End(window);
}

// A paint redraws only what changed (the target, the status line, the buttons): a mark made on the
// window's pixels where none of them stands outlives every target and the confirmation.
TEST_F(Pictures, APaintRedrawsOnlyWhatChanged) {
    process_ = StartCalibration({});
    const HWND window = WaitForWindow();
    ASSERT_NE(window, nullptr);
    machine_.Clock().Sleep(100);  // painted
    constexpr COLORREF kMark = RGB(255, 0, 0);
    const RECT mark{300, 800, 310, 810};
    HDC dc = GetDC(window);
    HBRUSH brush = CreateSolidBrush(kMark);
    FillRect(dc, &mark, brush);
    DeleteObject(brush);
    ReleaseDC(window, dc);
    const auto marked = [&] {
        auto picture = machine_.Component<Desktop>().WindowPicture(window);
        return PixelAt(picture.get(), 305, 805) == 0xFF0000u;
    };
    ASSERT_TRUE(marked());
    for (const POINT& target : GridTargetsOn(window, 4)) {
        Touch(target);
        EXPECT_TRUE(marked()) << "after the target at (" << target.x << ", " << target.y << ")";
    }
    ASSERT_TRUE(WaitUntil([&] { return ButtonsShown(window); }));
    machine_.Clock().Sleep(1100);  // the countdown's first tick
    EXPECT_TRUE(marked()) << "while confirming";
    End(window);
}

TEST_F(Pictures, ACorruptTargetImageFallsBackToTheShapes) {
    WriteBeside("1033", "YolCalib_TouchPoint.png", "\x89PNG\r\n\x1a\n not really a picture");
    WriteBeside("1033", "YolCalib_Resizer.png", std::string(64, '\0'));
    HWND window = nullptr;
    auto picture = CentredWindow(window);
    ASSERT_NE(picture, nullptr);
    ExpectLooksLikeReference(picture.get(), "calibration_fallback_shapes");
    End(window);
}

TEST_F(Pictures, TheSettingsOfTheFolder1033ServeALanguageWithoutItsOwnFolder) {
    WriteBeside("1033", "YolCalib_Config.ini",
                "[Config]\nYolCalib_CalibArea_MinWidth=600\nYolCalib_CalibArea_MinHeight=300\n"
                "YolCalib_Timeout_NoResponse=60\n");
    HWND window = nullptr;
    CentredWindow(window);
    ASSERT_NE(window, nullptr);
    const RECT rect = WindowRect(window);
    EXPECT_EQ(rect.left, 960 - 300);
    EXPECT_EQ(rect.top, 540 - 150);
    EXPECT_EQ(rect.right - rect.left, 600);
    EXPECT_EQ(rect.bottom - rect.top, 300);
    End(window);
}

}  // namespace
}  // namespace calibration_e2e
