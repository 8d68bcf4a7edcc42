// The standard controls driven by real pointer and key input on the desktop: check boxes and
// radio groups, a list view with a masked image list, an up-down control, a drop-down list and a
// trackbar, each telling its parent as programs expect; bitmaps from resources; monitors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop_test_support.h"
#include "platform/desktop/win32_controls.h"
#include "platform/display/display_devices.h"
#include "platform/resources/module_resources.h"
#include "platform/resources/win32_resources.h"
#include "support/machine_test.h"

namespace platform::window::testing {
namespace {

// One notification the parent received. Fields that a kind does not use keep their defaults, and
// for UDN_DELTAPOS, item holds the step's delta.
struct Told {
    UINT message;
    int id;
    UINT code;  // WM_COMMAND's notification, WM_NOTIFY's code, WM_HSCROLL's request
    int item = -1;
    UINT newState = 0;
    int position = 0;
};

// A 24-bit bottom-up device-independent bitmap as a resource carries it.
std::vector<std::uint8_t> Dib(int width, int height, const std::function<COLORREF(int, int)>& at) {
    // Rows are padded to a multiple of 4 bytes: width 8 gives 24, and width 5 gives 15, rounded up
    // to 16.
    const int stride = (width * 3 + 3) & ~3;
    // A 40-byte header followed by the pixel rows, with no palette. Zero-filling leaves the header
    // fields not written below (compression among them) at 0.
    std::vector<std::uint8_t> bytes(40 + static_cast<std::size_t>(stride) * height, 0);
    // Writes value as count little-endian bytes starting at offset.
    auto put = [&bytes](std::size_t offset, std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    // Header size 40, width, a positive height (rows bottom-up), 1 plane and 24 bits per pixel.
    put(0, 40, 4);
    put(4, static_cast<std::uint32_t>(width), 4);
    put(8, static_cast<std::uint32_t>(height), 4);
    put(12, 1, 2);
    put(14, 24, 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF color = at(x, y);
            const std::size_t offset =
                40 + static_cast<std::size_t>(height - 1 - y) * stride + x * 3;
            // Each pixel is stored blue, green, red.
            bytes[offset] = GetBValue(color);
            bytes[offset + 1] = GetGValue(color);
            bytes[offset + 2] = GetRValue(color);
        }
    }
    return bytes;
}

class Controls : public yol::testing::MachineTest {
  protected:
    Controls() {
        TheDesktop();
        // Records WM_COMMAND, WM_NOTIFY and WM_HSCROLL. Only UDN_DELTAPOS and NM_CUSTOMDRAW get a
        // result here; every message is still left to default handling by returning no result.
        handler_ = [this](HWND, UINT message, WPARAM wParam,
                          LPARAM lParam) -> std::optional<LRESULT> {
            if (message == WM_COMMAND) {
                // Low word is the control's identifier, and high word is its notification code.
                told_.push_back({message, LOWORD(wParam), HIWORD(wParam)});
            } else if (message == WM_NOTIFY) {
                const auto* header = reinterpret_cast<const NMHDR*>(lParam);
                Told one{message, static_cast<int>(header->idFrom), header->code};
                // The header is read as NMLISTVIEW only once its code says so.
                if (header->code == LVN_ITEMCHANGED) {
                    const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
                    one.item = change->iItem;
                    one.newState = change->uNewState;
                } else if (header->code == UDN_DELTAPOS) {
                    const auto* step = reinterpret_cast<const NMUPDOWN*>(lParam);
                    one.position = step->iPos;
                    one.item = step->iDelta;
                    told_.push_back(one);
                    // Recorded before the answer; a non-zero answer refuses the step.
                    return refuseSteps_ ? 1 : 0;
                } else if (header->code == NM_CUSTOMDRAW) {
                    // Custom-draw requests get the default drawing and are not recorded.
                    return CDRF_DODEFAULT;
                }
                told_.push_back(one);
            } else if (message == WM_HSCROLL) {
                // lParam is the trackbar's window, whose identifier is looked up. wParam holds the
                // request in its low word and the position in its high word.
                told_.push_back({message, GetDlgCtrlID(reinterpret_cast<HWND>(lParam)),
                                 LOWORD(wParam), -1, 0, HIWORD(wParam)});
            }
            return std::nullopt;
        };
        // The parent's client area starts at the screen origin, so a control's rectangle can be
        // clicked at the same screen points.
        parent_ = CreateTestWindow(handler_, {0, 0, 640, 400});
        // A character height of 12; the destructor deletes the font after the test.
        font_ = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Sans");
    }
    ~Controls() override { DeleteObject(font_); }

    // Creates a visible child of parent_ whose identifier travels in the menu argument, then gives
    // it the shared font without redrawing.
    HWND Make(const char* className, const char* text, DWORD style, int id, RECT rect) {
        HWND control = CreateWindowExA(
            0, className, text, WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
            rect.right - rect.left, rect.bottom - rect.top, parent_,
            reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return control;
    }
    // Presses and releases at one screen point, then pumps, so the control's reaction and the
    // parent's notifications have arrived before returning.
    void Click(POINT at) {
        TheDesktop().InjectPointer(at, Desktop::PointerAction::LeftDown);
        TheDesktop().InjectPointer(at, Desktop::PointerAction::LeftUp);
        Pump();
    }
    void Key(WPARAM key) {
        TheDesktop().InjectKey(key, true);
        TheDesktop().InjectKey(key, false);
        Pump();
    }
    // Returns what was recorded since the last call and starts a new record.
    std::vector<Told> Take() { return std::exchange(told_, {}); }

    Handler handler_;
    HWND parent_ = nullptr;
    HFONT font_ = nullptr;
    std::vector<Told> told_;
    // Read by the handler on each UDN_DELTAPOS.
    bool refuseSteps_ = false;
};

TEST_F(Controls, CheckBoxesToggleAndRadioButtonsKeepOneCheckedPerGroup) {
    const HWND check =
        Make("BUTTON", "Enable", BS_AUTOCHECKBOX | WS_TABSTOP, 10, {10, 10, 150, 30});
    const HWND first = Make("BUTTON", "One", BS_AUTORADIOBUTTON | WS_GROUP, 11, {10, 40, 150, 60});
    const HWND second = Make("BUTTON", "Two", BS_AUTORADIOBUTTON, 12, {10, 70, 150, 90});
    const HWND other =
        Make("BUTTON", "Other", BS_AUTORADIOBUTTON | WS_GROUP, 13, {10, 100, 150, 120});
    // One radio in each group starts checked.
    SendMessageA(first, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(other, BM_SETCHECK, BST_CHECKED, 0);

    // (20, 20) lies in the check box.
    Click({20, 20});
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    Key(VK_SPACE);  // the click left the focus on it
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // (20, 80) lies in the second radio button, which spans y 70 to 90.
    Click({20, 80});
    EXPECT_EQ(SendMessageA(first, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(second, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(other, BM_GETCHECK, 0, 0), BST_CHECKED);  // a group of its own
    // Three notifications: the click on the check box, the space toggle and the click on the
    // second radio button.
    const auto told = Take();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].id, 10);
    EXPECT_EQ(told[0].code, BN_CLICKED);
    EXPECT_EQ(told[2].id, 12);

    // A disabled control takes no click.
    EnableWindow(check, FALSE);
    Click({20, 20});
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_TRUE(Take().empty());
}

TEST_F(Controls, ListViewSelectsByClickAndArrowKeysAndTellsEachStateChange) {
    const HWND list = Make("SysListView32", "", LVS_ICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 20,
                           {10, 10, 410, 200});
    // Images are 72 by 58, so the 144-pixel-wide bitmap below yields two of them.
    HIMAGELIST images = ImageList_Create(72, 58, ILC_COLOR24 | ILC_MASK, 2, 0);
    HDC screen = GetDC(parent_);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 144, 58);
    ReleaseDC(parent_, screen);
    // Returns the index of the first image added.
    EXPECT_EQ(ImageList_AddMasked(images, bitmap, RGB(255, 0, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(images), 2);
    DeleteObject(bitmap);
    SendMessageA(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    for (int i = 0; i < 3; ++i) {
        std::string text = "TouchScreen No." + std::to_string(i + 1) + "\n Monitor No.1";
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = i;
        item.pszText = text.data();
        // Items use images 0, 1 and 0 in turn.
        item.iImage = i % 2;
        EXPECT_EQ(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), i);
    }
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3);

    RECT cell{};
    ASSERT_TRUE(SendMessageA(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&cell)));
    // The cell is in the list's client coordinates; the list lies 10 pixels in from the parent's
    // origin, and 20 pixels down from the cell's top lands on the item.
    Click({10 + (cell.left + cell.right) / 2, 10 + cell.top + 20});
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    auto told = Take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].code, LVN_ITEMCHANGED);
    EXPECT_EQ(told[0].item, 1);
    // One notification carries both the selected and the focused state.
    EXPECT_EQ(told[0].newState, LVIS_SELECTED | LVIS_FOCUSED);

    // An arrow key moves the selection: the deselection is told before the selection.
    Key(VK_RIGHT);
    told = Take();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].item, 1);
    EXPECT_EQ(told[0].newState, 0u);
    EXPECT_EQ(told[1].item, 2);
    EXPECT_EQ(told[1].newState, LVIS_SELECTED | LVIS_FOCUSED);
    // Item 2 is the last one, so nothing changes.
    Key(VK_RIGHT);  // past the last item: nothing
    EXPECT_TRUE(Take().empty());

    // A long text is cut to the caller's buffer.
    char shortText[6] = {};
    LVITEMA read{};
    read.pszText = shortText;
    // Room for 6 chars: 5 characters plus the terminator, and 5 is returned.
    read.cchTextMax = sizeof shortText;
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&read)), 5);
    EXPECT_STREQ(shortText, "Touch");

    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
    // -1 means no item is selected.
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
    DestroyWindow(list);
    ImageList_Destroy(images);
}

TEST_F(Controls, UpDownAsksTheParentBeforeEachStepAndKeepsItsRange) {
    // The control spans y 10 to 50; 45 lies in the lower half, and 15 in the upper half.
    const HWND spin = Make("msctls_updown32", "", 0, 30, {500, 10, 520, 50});
    // The minimum goes in wParam and the maximum in lParam.
    SendMessageA(spin, UDM_SETRANGE32, static_cast<WPARAM>(-32767), 32767);
    SendMessageA(spin, UDM_SETPOS32, 0, 0);
    Click({510, 45});  // the lower half steps down
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), -1);
    auto told = Take();
    ASSERT_GE(told.size(), 1u);
    EXPECT_EQ(told[0].code, UDN_DELTAPOS);
    // The notification carries the position before the step (0) and the delta (-1).
    EXPECT_EQ(told[0].position, 0);
    EXPECT_EQ(told[0].item, -1);
    Click({510, 15});
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 0);
    // From now on the parent answers 1, so the click below leaves the position at 0.
    refuseSteps_ = true;
    Click({510, 15});
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 0);
    SendMessageA(spin, UDM_SETPOS32, 0, 40000);  // kept within the range
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 32767);
}

TEST_F(Controls, DropDownListPicksByClickAndKeysAndRefusesAnIndexOutOfRange) {
    const HWND combo =
        Make("COMBOBOX", "", CBS_DROPDOWNLIST | WS_TABSTOP, 40, {300, 250, 400, 272});
    for (const char* text : {" 1", " 2", " 3"}) {
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // There are 3 strings (0 to 2): index 0 is accepted, and index 3 returns CB_ERR and clears the
    // selection.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 3, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), -1);  // no selection left

    // (350, 260) lies inside the field, which spans y 250 to 272.
    Click({350, 260});  // opens the list below the field
    ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    const int rowHeight = 17;
    // Rows start at 273: row 0 covers 273 to 290, and row 1 covers 290 to 307, so 272 + 1 + 17 + 8
    // = 298 falls in row 1.
    Click({350, 272 + 1 + rowHeight + rowHeight / 2});  // the second string
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    Key(VK_DOWN);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    // Staying put sends no CBN_SELCHANGE, so only the click and the first VK_DOWN count, which
    // gives 2.
    Key(VK_DOWN);  // at the end: stays
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    int changes = 0;
    for (const Told& one : Take()) {
        changes += one.message == WM_COMMAND && one.code == CBN_SELCHANGE ? 1 : 0;
    }
    EXPECT_EQ(changes, 2);
    char text[8] = {};
    // The result is the length of " 3", excluding the terminator.
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text)), 2);
    EXPECT_STREQ(text, " 3");
}

TEST_F(Controls, TrackbarMovesByDragPageAndKeysAndTellsTheParent) {
    const HWND slider =
        Make("msctls_trackbar32", "", TBS_AUTOTICKS | WS_TABSTOP, 50, {10, 300, 226, 332});
    // Set without a redraw; the next call redraws.
    SendMessageA(slider, TBM_SETRANGEMIN, FALSE, 0);
    SendMessageA(slider, TBM_SETRANGEMAX, TRUE, 1000);
    SendMessageA(slider, TBM_SETLINESIZE, 0, 100);
    SendMessageA(slider, TBM_SETPAGESIZE, 0, 100);
    SendMessageA(slider, TBM_SETTICFREQ, 100, 0);
    // 0 to 1000 with a tick every 100 gives 11 ticks.
    EXPECT_EQ(SendMessageA(slider, TBM_GETNUMTICS, 0, 0), 11);
    // 5000 is past the maximum and is clamped to 1000.
    SendMessageA(slider, TBM_SETPOS, TRUE, 5000);  // shown at the end of the range
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 1000);
    SendMessageA(slider, TBM_SETPOS, TRUE, 0);

    // The channel is 8..208 of the control: a click right of the thumb pages.
    Click({10 + 150, 310});
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 100);
    auto told = Take();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].code, TB_PAGEDOWN);
    EXPECT_EQ(told[1].code, TB_ENDTRACK);

    // Drag the thumb (now at x 28) to the middle.
    TheDesktop().InjectPointer({10 + 28, 310}, Desktop::PointerAction::LeftDown);
    TheDesktop().InjectPointer({10 + 108, 310}, Desktop::PointerAction::Move);
    TheDesktop().InjectPointer({10 + 108, 310}, Desktop::PointerAction::LeftUp);
    Pump();
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 500);
    told = Take();
    ASSERT_EQ(told.size(), 3u);
    // Tracking is told on the move, the final position on release, and then the end of tracking.
    EXPECT_EQ(told[0].code, TB_THUMBTRACK);
    EXPECT_EQ(told[0].position, 500);
    EXPECT_EQ(told[1].code, TB_THUMBPOSITION);
    EXPECT_EQ(told[2].code, TB_ENDTRACK);

    // One line step of 100 down from 500.
    Key(VK_LEFT);
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 400);
    Key(VK_END);
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 1000);
    Key(VK_NEXT);  // already at the end
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 1000);
}

TEST_F(Controls, BitmapsComeFromResourcesAndImageListsMaskTheirKeyColour) {
    // Left half magenta (the key), right half blue.
    auto bytes = Dib(8, 4, [](int x, int) { return x < 4 ? RGB(255, 0, 255) : RGB(0, 0, 255); });
    // Registers both under resource type 2 with names 137 and 138. The second keeps only 60 bytes:
    // the header plus 20 pixel bytes, less than one 24-byte row.
    machine().Component<resources::ModuleResources>().Register(
        ThisProcess().Name(),
        {{resources::ResourceKey{std::uint16_t{2}}, std::uint16_t{137}, bytes},
         {resources::ResourceKey{std::uint16_t{2}}, std::uint16_t{138},
          std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 60)}});  // rows cut off
    // The cut-off bitmap does not load.
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(138)), nullptr);
    HBITMAP bitmap = LoadBitmapA(nullptr, MAKEINTRESOURCEA(137));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    // GetObjectA returns the number of bytes it filled.
    ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 8);
    EXPECT_EQ(info.bmHeight, 4);

    HIMAGELIST images = ImageList_Create(8, 4, ILC_COLOR24 | ILC_MASK, 1, 0);
    // Returns the index of the image added.
    ASSERT_EQ(ImageList_AddMasked(images, bitmap, RGB(255, 0, 255)), 0);
    // The erase has to happen before the drawing, or it would cover the image.
    Pump();  // the window erased to white first
    HDC dc = GetDC(parent_);
    ImageList_Draw(images, 0, dc, 100, 100, ILD_NORMAL);
    ReleaseDC(parent_, dc);
    auto picture = TheDesktop().WindowPicture(parent_);
    // x 101 is image column 1, in the masked half; x 106 is column 6, in the blue half.
    EXPECT_EQ(PixelAt(picture.get(), 101, 101), 0xFFFFFFu);  // the white window shows through
    EXPECT_EQ(PixelAt(picture.get(), 106, 101), 0x0000FFu);
    ImageList_Destroy(images);
    DeleteObject(bitmap);
}

TEST_F(Controls, MonitorsAreEnumeratedWithTheirRectanglesAndThePrimaryFlag) {
    auto& displays = machine().Component<DisplayDevices>();
    DisplayAdapter second;
    second.x = 1920;
    second.width = 1280;
    second.height = 1024;
    // Starts at x 1920 with width 1280, so its right edge is 3200.
    displays.Add(second);
    DisplayAdapter detached;
    detached.attached = false;
    // A detached adapter is not enumerated, which leaves two monitors.
    displays.Add(detached);
    std::vector<std::pair<HMONITOR, RECT>> seen;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT rect, LPARAM param) -> BOOL {
            // param carries the address of seen.
            reinterpret_cast<std::vector<std::pair<HMONITOR, RECT>>*>(param)->push_back(
                {monitor, *rect});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].second.left, 1920);
    EXPECT_EQ(seen[1].second.right, 3200);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoA(seen[0].first, &info));
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
    ASSERT_TRUE(GetMonitorInfoA(seen[1].first, &info));
    EXPECT_EQ(info.dwFlags, 0u);
    EXPECT_EQ(info.rcMonitor.bottom, 1024);
    // A handle that enumeration did not return, and null, are both rejected.
    EXPECT_FALSE(GetMonitorInfoA(reinterpret_cast<HMONITOR>(std::uintptr_t{3}), &info));
    EXPECT_FALSE(GetMonitorInfoA(nullptr, &info));
}

// A multi-line edit breaks its lines by the width of the text in its own font: with wide letters
// no ink reaches the field's right margin, and the lines go on below instead.
TEST_F(Controls, MultiLineEditWrapsByTheMeasuredWidthOfItsText) {
    // A field 200 wide and 120 tall.
    const RECT field{20, 20, 220, 140};
    Make("EDIT", "Descriptions:\r\nWWWW MMMM WWWW MMMM WWWW MMMM WWWW MMMM WWWW MMMM WWWW",
         ES_MULTILINE | ES_READONLY, 70, field);
    Pump();
    auto picture = TheDesktop().WindowPicture(parent_);
    // The pixel just inside the corner is taken as the field's background colour.
    const std::uint32_t face = PixelAt(picture.get(), field.left + 1, field.top + 1);
    // Returns true if any pixel in [left, right) by [top, bottom) differs from that background.
    auto inkInColumns = [&](int left, int right, int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                if (PixelAt(picture.get(), x, y) != face) {
                    return true;
                }
            }
        }
        return false;
    };
    // The last two columns before the right edge hold no text.
    EXPECT_FALSE(inkInColumns(field.right - 3, field.right - 1, field.top + 1, field.bottom - 1));
    // A band from 50 to 62 below the top holds text, so the text has wrapped onto lower lines.
    EXPECT_TRUE(inkInColumns(field.left + 3, field.right - 3, field.top + 50, field.top + 62));
}

TEST_F(Controls, EachControlIsPaintedInThePlainStyle) {
    Make("BUTTON", "Options", BS_GROUPBOX, 60, {5, 5, 200, 130});
    HWND check = Make("BUTTON", "Enable Touch", BS_AUTOCHECKBOX, 61, {15, 25, 190, 45});
    SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
    HWND radio =
        Make("BUTTON", "Click on Touch", BS_AUTORADIOBUTTON | WS_GROUP, 62, {15, 50, 190, 70});
    SendMessageA(radio, BM_SETCHECK, BST_CHECKED, 0);
    Make("BUTTON", "Click on Release", BS_AUTORADIOBUTTON, 63, {15, 75, 190, 95});
    // A disabled check box, drawn disabled.
    EnableWindow(Make("BUTTON", "Disabled", BS_AUTOCHECKBOX, 64, {15, 100, 190, 120}), FALSE);
    Make("BUTTON", "OK", BS_DEFPUSHBUTTON, IDOK, {220, 10, 300, 35});
    Make("BUTTON", "Cancel", BS_PUSHBUTTON, IDCANCEL, {310, 10, 390, 35});
    Make("EDIT", "Descriptions:\r\nMake sure that the orientation matches the monitor.",
         ES_MULTILINE | ES_READONLY, 65, {220, 45, 420, 110});
    HWND combo = Make("COMBOBOX", "", CBS_DROPDOWNLIST, 66, {220, 120, 340, 142});
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Landscape"));
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    Make("msctls_updown32", "", 0, 67, {350, 120, 368, 150});
    HWND slider = Make("msctls_trackbar32", "", TBS_AUTOTICKS, 68, {10, 150, 226, 182});
    SendMessageA(slider, TBM_SETRANGEMAX, FALSE, 12);
    SendMessageA(slider, TBM_SETPOS, TRUE, 8);
    HWND list = Make("SysListView32", "", LVS_ICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 69,
                     {240, 160, 630, 300});
    HIMAGELIST images = ImageList_Create(72, 58, ILC_COLOR24 | ILC_MASK, 1, 0);
    HDC screen = GetDC(parent_);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 72, 58);
    ReleaseDC(parent_, screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
    HBRUSH body = CreateSolidBrush(RGB(40, 90, 160));
    const RECT all{0, 0, 72, 58};
    const RECT screenRect{8, 6, 64, 46};
    // Fills with the magenta key first, so only the inner rectangle stays visible once masked.
    FillRect(memory, &all, key);
    FillRect(memory, &screenRect, body);
    // Puts back the DC's original object, so the bitmap is no longer selected when the DC is
    // deleted and the image list copies it.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(key);
    DeleteObject(body);
    ImageList_AddMasked(images, bitmap, RGB(255, 0, 255));
    DeleteObject(bitmap);
    SendMessageA(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    for (int i = 0; i < 2; ++i) {
        std::string text = "TouchScreen No." + std::to_string(i + 1) + "\n Monitor No.1";
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = i;
        item.pszText = text.data();
        item.iImage = 0;
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    LVITEMA selected{};
    // Selects and focuses item 0.
    selected.state = selected.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&selected));
    Pump();
    auto picture = TheDesktop().WindowPicture(parent_);
    // Compared with the stored reference picture named "standard_controls".
    ExpectLooksLikeReference(picture.get(), "standard_controls");
    DestroyWindow(list);
    ImageList_Destroy(images);
}

}  // namespace
}  // namespace platform::window::testing
