// Top-level enumeration, window properties, disabled windows, the wheel; module resources, icons
// and cursors loaded from them, and the system cursors with the user's scheme.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "desktop_test_support.h"
#include "platform/core/win32_registry.h"
#include "platform/desktop/icons.h"
#include "platform/desktop/png_memory.h"
#include "platform/desktop/win32_icons.h"
#include "platform/resources/module_resources.h"
#include "platform/resources/win32_resources.h"
#include "support/machine_test.h"

namespace platform::window::testing {
namespace {

class WindowState : public yol::testing::MachineTest {
  protected:
    WindowState() { TheDesktop(); }
};

// Appends to the vector passed in param and returns FALSE once it holds two windows, which stops
// the walk.
BOOL CollectWindows(HWND window, LPARAM param) {
    auto* seen = reinterpret_cast<std::vector<HWND>*>(param);
    seen->push_back(window);
    return seen->size() < 2 ? TRUE : FALSE;
}

TEST_F(WindowState, EnumWindowsWalksTopLevelWindowsInOrderUntilTheCallbackStops) {
    Handler none;
    const HWND first = CreateTestWindow(none, {0, 0, 50, 50});
    CreateTestWindow(none, {0, 0, 10, 10}, WS_CHILD | WS_VISIBLE, first);
    const HWND second = CreateTestWindow(none, {0, 0, 50, 50}, WS_POPUP);
    CreateTestWindow(none, {0, 0, 50, 50});
    std::vector<HWND> seen;
    // Only top-level windows are visited, in creation order. The child is skipped, and the fourth
    // window is never reached because the callback stopped. EnumWindows still answers TRUE after
    // an early stop.
    EXPECT_TRUE(EnumWindows(&CollectWindows, reinterpret_cast<LPARAM>(&seen)));
    EXPECT_EQ(seen, (std::vector<HWND>{first, second}));
    EXPECT_FALSE(EnumWindows(nullptr, 0));
}

TEST_F(WindowState, PropertiesAreFoundByNameWithoutCaseAndGoWithTheWindow) {
    Handler none;
    const HWND window = CreateTestWindow(none, {0, 0, 50, 50});
    EXPECT_EQ(GetPropA(window, "YOLCPL"), nullptr);
    ASSERT_TRUE(SetPropA(window, "YolCpl", reinterpret_cast<HANDLE>(1)));
    EXPECT_EQ(GetPropA(window, "YOLCPL"), reinterpret_cast<HANDLE>(1));
    // RemovePropA hands back the value it removes.
    EXPECT_EQ(RemovePropA(window, "yolcpl"), reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(GetPropA(window, "YOLCPL"), nullptr);
    SetPropA(window, "Other", reinterpret_cast<HANDLE>(7));
    DestroyWindow(window);
    EXPECT_EQ(GetPropA(window, "Other"), nullptr);
    // After DestroyWindow its properties are gone, and a destroyed window takes no new one.
    EXPECT_FALSE(SetPropA(window, "Other", nullptr));
}

TEST_F(WindowState, ADisabledWindowAndItsChildrenTakeNoInputAndHearOfTheChange) {
    std::vector<UINT> parentSeen, childSeen;
    Handler parentHandler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_LBUTTONDOWN || message == WM_KEYDOWN || message == WM_ENABLE ||
            message == WM_MOUSEWHEEL) {
            parentSeen.push_back(message);
        }
        return std::nullopt;
    };
    Handler childHandler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_LBUTTONDOWN) {
            childSeen.push_back(message);
        }
        return std::nullopt;
    };
    const HWND parent = CreateTestWindow(parentHandler, {0, 0, 200, 200});
    const HWND child =
        CreateTestWindow(childHandler, {10, 10, 60, 60}, WS_CHILD | WS_VISIBLE, parent);
    SetFocus(parent);
    // EnableWindow answers whether the window was disabled before the call, not whether the call
    // worked.
    EXPECT_FALSE(EnableWindow(parent, FALSE));  // it was enabled
    EXPECT_FALSE(IsWindowEnabled(parent));
    // The second call sees the window already disabled, so it answers TRUE and sends no WM_ENABLE.
    EXPECT_TRUE(EnableWindow(parent, FALSE));  // no change, no message
    // While the parent is disabled, the clicks on it and on its child, the key and the wheel all
    // go nowhere. Only the WM_ENABLE of the change is heard.
    TheDesktop().InjectPointer({100, 100}, Desktop::PointerAction::LeftDown);
    TheDesktop().InjectPointer({100, 100}, Desktop::PointerAction::LeftUp);
    TheDesktop().InjectPointer({20, 20}, Desktop::PointerAction::LeftDown);
    TheDesktop().InjectKey('A', true);
    TheDesktop().InjectWheel(1);
    Pump();
    EXPECT_EQ(parentSeen, (std::vector<UINT>{WM_ENABLE}));
    EXPECT_TRUE(childSeen.empty());

    EXPECT_TRUE(EnableWindow(parent, TRUE));
    TheDesktop().InjectPointer({20, 20}, Desktop::PointerAction::LeftDown);
    TheDesktop().InjectKey('A', true);
    Pump();
    // Focus stayed with the parent through the change, so the key now reaches it after the second
    // WM_ENABLE.
    EXPECT_EQ(parentSeen, (std::vector<UINT>{WM_ENABLE, WM_ENABLE, WM_KEYDOWN}));
    EXPECT_EQ(childSeen.size(), 1u);
    // The child's own flag never changed; it took no input only while its parent was disabled.
    EXPECT_TRUE(IsWindowEnabled(child));
}

TEST_F(WindowState, WheelNotchesReachTheFocusWindowWithTheirSignedDelta) {
    std::vector<short> deltas;
    Handler handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_MOUSEWHEEL) {
            // The delta is the signed high word of wParam, 120 per notch.
            deltas.push_back(static_cast<short>(HIWORD(wParam)));
        }
        return std::nullopt;
    };
    const HWND window = CreateTestWindow(handler, {0, 0, 100, 100});
    SetFocus(window);
    TheDesktop().InjectWheel(1);
    TheDesktop().InjectWheel(-2);
    Pump();
    // Each injection arrives as one message: 1 notch gives 120 and -2 gives -240.
    EXPECT_EQ(deltas, (std::vector<short>{120, -240}));
}

// A cursor resource: hot spot, then a PNG of a w x h square in one colour.
std::vector<std::uint8_t> SquarePng(int side, double alpha) {
    // alpha is the opacity of the black fill over the whole square.
    return window::PngOfDrawing(side, side, [alpha](cairo_t* cr) {
        cairo_set_source_rgba(cr, 0, 0, 0, alpha);
        cairo_paint(cr);
    });
}

class Resources : public yol::testing::MachineTest {
  protected:
    Resources() {
        TheDesktop();
        // The cursor resource begins with two little-endian 16-bit values, 1 and 2, which are read
        // back as the hot spot (1, 2).
        std::vector<std::uint8_t> arrow = {1, 0, 2, 0};
        const auto png = SquarePng(32, 1.0);
        arrow.insert(arrow.end(), png.begin(), png.end());
        // Registered under the process's own name, so a null module or GetModuleHandleA(nullptr)
        // finds them. Types 1 and 3 are the numeric cursor and icon types, and "PNG" is a string
        // type.
        machine().Component<resources::ModuleResources>().Register(
            ThisProcess().Name(),
            {{resources::ResourceKey{std::uint16_t{1}}, std::uint16_t{144}, arrow},
             {std::string("PNG"), std::uint16_t{169}, png},
             {resources::ResourceKey{std::uint16_t{3}}, std::uint16_t{139}, png}});
    }
    HINSTANCE Self() { return GetModuleHandleA(nullptr); }
};

TEST_F(Resources, FoundByTypeAndNameInTheModuleThatCarriesThem) {
    // Type strings match without regard to case: "png" finds the resource registered as "PNG".
    const HRSRC png = FindResourceA(nullptr, MAKEINTRESOURCEA(169), "png");
    ASSERT_NE(png, nullptr);
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, png)));
    ASSERT_NE(bytes, nullptr);
    EXPECT_GT(SizeofResource(nullptr, png), 8u);
    // A PNG starts with an 8-byte signature whose bytes 1 to 3 read "PNG".
    EXPECT_EQ(std::memcmp(bytes + 1, "PNG", 3), 0);
    // "#169" names the same resource as MAKEINTRESOURCEA(169).
    EXPECT_EQ(FindResourceA(Self(), "#169", "PNG"), png);
    EXPECT_EQ(FindResourceA(Self(), MAKEINTRESOURCEA(170), "PNG"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(FindResourceA(Self(), MAKEINTRESOURCEA(169), RT_ICON), nullptr);
    // A handle that is no module fails with its own error code.
    EXPECT_EQ(FindResourceA(reinterpret_cast<HMODULE>(0x1234), MAKEINTRESOURCEA(169), "PNG"),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(Resources, CursorsAndIconsLoadSharedAndCopiesAreTheirOwn) {
    const HCURSOR arrow = LoadCursorA(Self(), MAKEINTRESOURCEA(144));
    ASSERT_NE(arrow, nullptr);
    // LoadCursorA hands out one shared handle per resource.
    EXPECT_EQ(LoadCursorA(Self(), MAKEINTRESOURCEA(144)), arrow);
    EXPECT_EQ(LoadCursorA(Self(), MAKEINTRESOURCEA(145)), nullptr);
    EXPECT_NE(LoadIconA(Self(), MAKEINTRESOURCEA(139)), nullptr);
    // With a null module the process's own resources are not searched for icons.
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(139)), nullptr);

    const HCURSOR copy = CopyCursor(arrow);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, arrow);
    const auto image =
        machine().Component<IconTable>().Find(reinterpret_cast<std::uintptr_t>(copy));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->hotSpot.x, 1);
    EXPECT_EQ(image->hotSpot.y, 2);
    EXPECT_TRUE(DestroyCursor(copy));
    EXPECT_FALSE(DestroyCursor(copy));
    // Destroying a shared cursor answers TRUE, but the handle stays usable, as the following
    // CopyCursor shows.
    EXPECT_TRUE(DestroyCursor(arrow));  // shared: stays
    EXPECT_NE(CopyCursor(arrow), nullptr);
}

TEST_F(Resources, SystemCursorsTakeASetCursorAndTheSchemeAgainOnSpiSetCursors) {
    auto& cursors = machine().Component<SystemCursors>();
    EXPECT_EQ(cursors.Current(OCR_NORMAL).origin, "default");
    const HCURSOR copy = CopyCursor(LoadCursorA(Self(), MAKEINTRESOURCEA(144)));
    ASSERT_TRUE(SetSystemCursor(copy, OCR_NORMAL));
    // The origin names the resource: the process name, "#", then the resource id.
    EXPECT_EQ(cursors.Current(OCR_NORMAL).origin, ThisProcess().Name() + "#144");
    EXPECT_FALSE(DestroyCursor(copy));  // the system took it
    // 1 is not an OCR_ id, so the call fails.
    EXPECT_FALSE(SetSystemCursor(LoadCursorA(Self(), MAKEINTRESOURCEA(144)), 1));

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Cursors", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char null[] = "%SYSTEMROOT%\\Cursors\\null.cur";
    // sizeof null stores the terminator too. %SYSTEMROOT% is expanded to C:\Windows when the
    // scheme is read.
    RegSetValueExA(key, "Arrow", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(null),
                   sizeof null);
    RegSetValueExA(key, "Hand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(null), sizeof null);
    // An empty value leaves that cursor at its default.
    RegSetValueExA(key, "Wait", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(""), 0);
    // SPI_SETCURSORS reads the scheme again, replacing the cursor set by SetSystemCursor.
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETCURSORS, 0, nullptr, 0));
    EXPECT_EQ(cursors.Current(OCR_NORMAL).origin, "scheme:C:\\Windows\\Cursors\\null.cur");
    EXPECT_EQ(cursors.Current(OCR_HAND).origin, "scheme:C:\\Windows\\Cursors\\null.cur");
    EXPECT_EQ(cursors.Current(OCR_WAIT).origin, "default");

    // Clearing Arrow and reloading brings it back to "default".
    RegSetValueExA(key, "Arrow", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(""), 0);
    RegCloseKey(key);
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETCURSORS, 0, nullptr, 0));
    EXPECT_EQ(cursors.Current(OCR_NORMAL).origin, "default");
    // An action the machine does not know fails.
    EXPECT_FALSE(SystemParametersInfoA(0x1234, 0, nullptr, 0));
}

TEST_F(Resources, AMinimisedWindowShowsItsIconInABoxAlongTheBottomAndAClickBringsItBack) {
    std::vector<WPARAM> sizeKinds;
    Handler filling = Filling(RGB(255, 0, 0));
    // Wraps the red filling and records each WM_SIZE kind.
    Handler red = [&](HWND w, UINT message, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
        if (message == WM_SIZE) {
            sizeKinds.push_back(wp);
        }
        return filling(w, message, wp, lp);
    };
    Handler green = Filling(RGB(0, 255, 0));
    const DWORD style = WS_POPUP | WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX;
    const HWND window = CreateTestWindow(red, {100, 100, 400, 300}, style);
    const HWND child = CreateTestWindow(green, {10, 10, 100, 100}, WS_CHILD | WS_VISIBLE, window);
    const HICON icon = LoadIconA(Self(), MAKEINTRESOURCEA(139));  // a black square
    // WM_SETICON answers the previous big icon, and there is none yet.
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
    EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(icon));
    Pump();
    // Drops the WM_SIZE kinds from creation so that only the minimise is seen.
    sizeKinds.clear();

    ASSERT_TRUE(TheDesktop().PressMinimizeBox(window));
    Pump();
    EXPECT_TRUE(IsIconic(window));
    EXPECT_EQ(sizeKinds, std::vector<WPARAM>{SIZE_MINIMIZED});
    RECT box{};
    ASSERT_TRUE(GetWindowRect(window, &box));
    // The first icon box sits 8 pixels from the left and bottom edges of the 1080-high monitor,
    // and it is square.
    EXPECT_EQ(box.left, 8);
    EXPECT_EQ(box.bottom, 1080 - 8);
    EXPECT_EQ(box.right - box.left, box.bottom - box.top);
    const POINT middle{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    auto picture = TheDesktop().MonitorPicture(0);
    EXPECT_EQ(PixelAt(picture.get(), middle.x, middle.y), 0x000000u);  // the icon
    // Where the child would lie, only the desktop's colour: children hide with their window.
    EXPECT_EQ(PixelAt(picture.get(), box.left + 12, box.top + 12), 0x0064B0u);
    EXPECT_EQ(PixelAt(picture.get(), 150, 150), 0x0064B0u);  // the old place is empty
    EXPECT_EQ(WindowFromPoint(middle), window);

    // A second one takes the next box; a window without a minimise box has none to press.
    Handler plain = Filling(RGB(0, 0, 255));
    const HWND second = CreateTestWindow(plain, {500, 100, 600, 200}, style);
    EXPECT_FALSE(TheDesktop().PressMinimizeBox(child));
    // second was created visible, so ShowWindow answers TRUE.
    ASSERT_TRUE(ShowWindow(second, SW_MINIMIZE));
    RECT secondBox{};
    GetWindowRect(second, &secondBox);
    // The next box follows 8 pixels to the right, on the same row.
    EXPECT_EQ(secondBox.left, box.right + 8);
    EXPECT_EQ(secondBox.top, box.top);

    sizeKinds.clear();
    TheDesktop().InjectPointer(middle, Desktop::PointerAction::LeftDown);
    TheDesktop().InjectPointer(middle, Desktop::PointerAction::LeftUp);
    Pump();
    EXPECT_FALSE(IsIconic(window));
    EXPECT_EQ(sizeKinds, std::vector<WPARAM>{SIZE_RESTORED});
    RECT back{};
    GetWindowRect(window, &back);
    EXPECT_EQ(back.left, 100);
    EXPECT_EQ(back.bottom, 300);
    picture = TheDesktop().MonitorPicture(0);
    // Restored at its old place, the window shows red again at (300, 250) and its child's green at
    // (115, 115), while the icon box has gone.
    EXPECT_EQ(PixelAt(picture.get(), 300, 250), 0xFF0000u);
    EXPECT_EQ(PixelAt(picture.get(), 115, 115), 0x00FF00u);
    EXPECT_EQ(PixelAt(picture.get(), middle.x, middle.y), 0x0064B0u);
}

}  // namespace
}  // namespace platform::window::testing
