/*
 * Builds the panel's six dialog templates in memory, each made once on its first request and kept
 * for the life of the program. It also draws the panel's pictures (two touchscreen bitmaps, a
 * logo, an icon and two cursors) and registers them with the machine's module resources under the
 * program file's name. MakeTouchscreenImages then loads the two touchscreen bitmaps back by
 * resource id from the running module, so its images exist only where those resources were
 * registered for it. The touchscreen pictures use a key colour around the shape, and the image
 * list uses the same colour as its mask.
 */
#include "cplclassic/classic_resources.h"

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "cplclassic/classic_ids.h"
#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/desktop/png_memory.h"
#include "platform/desktop/win32_controls.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/resources/module_resources.h"

namespace cplclassic {

namespace {

using platform::framework::DialogItemTemplate;
using platform::framework::DialogTemplate;
using namespace platform::win32;

DialogItemTemplate Item(const char* className, const char* text, int id, DWORD style, int x, int y,
                        int cx, int cy) {
    DialogItemTemplate item;
    item.className = className;
    item.text = text;
    item.id = id;
    // WS_VISIBLE is added to every item, so callers give only the control's own styles.
    item.style = WS_VISIBLE | style;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    return item;
}

// A dialog's own line: its resource id, caption, style and size in dialog units.
DialogTemplate Dialog(int resourceId, const char* caption, DWORD style, int cx, int cy) {
    DialogTemplate made;
    made.resourceId = resourceId;
    made.caption = caption;
    made.style = style;
    made.cx = cx;
    made.cy = cy;
    return made;
}

constexpr DWORD kCentredPopup = WS_POPUP | WS_VISIBLE | platform::framework::DS_CENTER;

DialogItemTemplate Button(const char* text, int id, int x, int y, int cx = 78) {
    // Every push button is 14 dialog units high; its width defaults to 78, the width of the main
    // dialog's button column.
    return Item("BUTTON", text, id, BS_PUSHBUTTON | WS_TABSTOP, x, y, cx, 14);
}

DialogTemplate MakeMain() {
    DialogTemplate made =
        Dialog(kMainDialog, "TouchScreen Control Panel",
               kCentredPopup | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 300, 206);
    made.items = {
        Item("SysListView32", "", kTouchscreenList,
             LVS_ICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP, 7, 7, 200, 122),
        Item("STATIC", "", kLogo, SS_BITMAP, 215, 7, 78, 24),
        Button("Mapping", kMappingButton, 215, 36),
        Button("Calibrate", kCalibrateButton, 215, 53),
        Button("Region Calibrate", kRegionButton, 215, 70, 64),
        Item("msctls_updown32", "", kRegionSpin, 0, 281, 70, 12, 14),
        Button("Reset", kResetButton, 215, 87),
        Button("Settings", kSettingsButton, 215, 104),
        Button("About", kAboutButton, 215, 121),
        Button("Help", kHelpButton, 215, 138),
        Button("Exit", kExitButton, 215, 185),
        Item("BUTTON", "Information", kInfoGroup, BS_GROUPBOX, 7, 134, 200, 65),
    };
    // The same ids that kMainTexts gives language texts, laid out two per row.
    const int statics[] = {1091, 1093, 1094, 1095, 1096, 1097, 1098, 1099};
    for (int i = 0; i < 8; ++i) {
        made.items.push_back(
            Item("STATIC", "", statics[i], SS_LEFT, 12 + (i % 2) * 96, 146 + (i / 2) * 12, 92, 10));
    }
    return made;
}

// The About box is as wide as the longest text a touchscreen gives it: a barcode filling its
// 58-byte block.
DialogTemplate MakeAbout() {
    constexpr int kWidth = 380;
    constexpr int kValueLeft = 60;
    // Lines that run the full width leave 7 units of margin on each side: 380 - 14 = 366.
    constexpr int kLineWidth = kWidth - 14;
    DialogTemplate made = Dialog(kAboutDialog, "About", kCentredPopup, kWidth, 120);
    const struct {
        int id;
        int y;
        bool labelsValue;  // a label with its value beside it; the other lines run the width
    } labels[] = {{1148, 7, false}, {1150, 19, false}, {1220, 31, false}, {1152, 43, true},
                  {1225, 55, true}, {1227, 67, true},  {1154, 79, false}, {1156, 91, false}};
    for (const auto& label : labels) {
        made.items.push_back(Item("STATIC", "", label.id, SS_LEFT, 7, label.y,
                                  label.labelsValue ? kValueLeft - 9 : kLineWidth, 10));
    }
    // Values run from x 60 to 7 units short of the right edge, a width of 313; their y positions
    // match the three labels that have values beside them.
    const int valueWidth = kWidth - 7 - kValueLeft;
    made.items.push_back(Item("STATIC", "", kCableText, SS_LEFT, kValueLeft, 55, valueWidth, 10));
    made.items.push_back(
        Item("STATIC", "", kFirmwareText, SS_LEFT, kValueLeft, 43, valueWidth, 10));
    made.items.push_back(Item("STATIC", "", kBarcodeText, SS_LEFT, kValueLeft, 67, valueWidth, 10));
    made.items.push_back(
        Item("BUTTON", "OK", kAboutOk, BS_DEFPUSHBUTTON | WS_TABSTOP, kWidth - 57, 100, 50, 14));
    return made;
}

DialogTemplate MakeOrientation() {
    DialogTemplate made = Dialog(kOrientationDialog, "Orientation", kCentredPopup, 200, 110);
    made.items = {
        Item("COMBOBOX", "", kOrientationList, CBS_DROPDOWNLIST | WS_TABSTOP, 7, 7, 120, 14),
        Item("EDIT", "", kOrientationText, ES_MULTILINE | ES_READONLY, 7, 26, 186, 56),
        Item("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 86, 89, 50, 14),
        Item("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 143, 89, 50, 14),
    };
    return made;
}

DialogTemplate MakeMapping() {
    DialogTemplate made = Dialog(kMappingDialog, "Mapping", kCentredPopup, 260, 190);
    made.items = {
        Item("SysListView32", "", kMappingList,
             LVS_ICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP, 7, 7, 246, 100),
        Item("BUTTON", "Mapping", kMappingGroup, BS_GROUPBOX, 7, 112, 246, 48),
        Item("STATIC", "TouchScreen No.", kMappingTouchLabel, SS_LEFT, 14, 126, 76, 10),
        Item("COMBOBOX", "", kTouchNumberList, CBS_DROPDOWNLIST | WS_TABSTOP, 92, 124, 40, 14),
        Item("STATIC", "Monitor No.", kMappingMonitorLabel, SS_LEFT, 140, 126, 50, 10),
        Item("COMBOBOX", "", kMonitorNumberList, CBS_DROPDOWNLIST | WS_TABSTOP, 192, 124, 40, 14),
        Item("BUTTON", "Identify", kIdentifyButton, BS_PUSHBUTTON | WS_TABSTOP, 186, 142, 60, 14),
        Item("BUTTON", "OK", kMappingOk, BS_DEFPUSHBUTTON | WS_TABSTOP, 84, 168, 50, 14),
        Item("BUTTON", "Cancel", kMappingCancel, BS_PUSHBUTTON | WS_TABSTOP, 141, 168, 50, 14),
        Item("BUTTON", "Apply", kMappingApply, BS_PUSHBUTTON | WS_TABSTOP, 198, 168, 50, 14),
    };
    return made;
}

DialogTemplate MakeMonitorShow() {
    DialogTemplate made = Dialog(kMonitorShowDialog, "", WS_POPUP | WS_VISIBLE, 100, 60);
    // A topmost tool window with no items and no caption; the tool-window style keeps it off the
    // taskbar.
    made.exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    return made;
}

DialogItemTemplate Check(int id, DWORD kind, int x, int y, int cx = 140) {
    // Check boxes and radios are 10 units high; the non-automatic styles used here do not change
    // their own check state when clicked.
    return Item("BUTTON", "", id, kind | WS_TABSTOP, x, y, cx, 10);
}

DialogItemTemplate Group(int id, int x, int y, int cx, int cy) {
    return Item("BUTTON", "", id, BS_GROUPBOX, x, y, cx, cy);
}

DialogItemTemplate Label(int id, const char* text, int x, int y, int cx) {
    return Item("STATIC", text, id, SS_LEFT, x, y, cx, 10);
}

// A slider row: its label, the trackbar, the value and the unit.
void AddSliderRow(DialogTemplate& made, int label, int slider, int value, int unit,
                  const char* unitText, int x, int y) {
    // The texts sit 3 units lower to line up with the 14-unit-high trackbar.
    made.items.push_back(Label(label, "", x, y + 3, 48));
    made.items.push_back(
        Item("msctls_trackbar32", "", slider, TBS_AUTOTICKS | WS_TABSTOP, x + 48, y, 68, 14));
    made.items.push_back(Label(value, "", x + 118, y + 3, 24));
    // At x = 174, the trackbar spans 222 to 290, the value 292 to 316 and the unit 318 to 336,
    // inside the 185-unit groups that start at 168.
    made.items.push_back(Label(unit, unitText, x + 144, y + 3, 18));
}

DialogTemplate MakeSettings() {
    DialogTemplate made = Dialog(kSettingsDialog, "Settings", kCentredPopup, 360, 262);
    made.items = {
        Group(1120, 7, 7, 156, 50),
        Check(kModeClickOnTouch, BS_RADIOBUTTON | WS_GROUP, 14, 19),
        Check(kModeClickOnRelease, BS_RADIOBUTTON, 14, 31),
        Check(kModeTouch, BS_RADIOBUTTON, 14, 43),
        Group(1139, 7, 60, 156, 86),
        Check(kEnableTouchCheck, BS_CHECKBOX | WS_GROUP, 14, 72),
        Check(kHideCursorCheck, BS_CHECKBOX, 14, 84),
        Check(kRightClickCheck, BS_CHECKBOX, 14, 96),
        Check(kBeepCheck, BS_CHECKBOX, 14, 108),
        Check(kAntishakeCheck, BS_CHECKBOX, 14, 120),
        Check(kDoubleClickCheck, BS_CHECKBOX, 14, 132),
        Group(1164, 7, 150, 156, 26),
        Check(kFourPoints, BS_RADIOBUTTON | WS_GROUP, 14, 161, 70),
        Check(kTwentyFivePoints, BS_RADIOBUTTON, 88, 161, 70),
        Group(1221, 7, 180, 156, 30),
        Item("msctls_trackbar32", "", kSmoothnessSlider, TBS_AUTOTICKS | WS_TABSTOP | WS_GROUP, 14,
             192, 110, 14),
        Label(1224, "", 128, 195, 28),
        Group(1142, 168, 7, 185, 50),
        Group(1141, 168, 60, 185, 50),
        Group(1143, 168, 113, 185, 100),
        Check(kBeepOnTouch, BS_RADIOBUTTON | WS_GROUP, 174, 125),
        Check(kBeepOnRelease, BS_RADIOBUTTON, 174, 137),
        Check(kBeepBoth, BS_RADIOBUTTON, 174, 149),
        Label(kBeepTypeLabel, "", 174, 163, 48),
        Check(kBeepSpeaker, BS_RADIOBUTTON | WS_GROUP, 222, 162, 62),
        Check(kBeepSoundCard, BS_RADIOBUTTON, 286, 162, 62),
    };
    AddSliderRow(made, 1121, kDoubleClickTimeSlider, 1122, 1125, "ms", 174, 17);
    AddSliderRow(made, 1123, kDoubleClickAreaSlider, 1124, 1126, "mm", 174, 33);
    AddSliderRow(made, 1127, kRightClickTimeSlider, 1128, 1129, "ms", 174, 70);
    AddSliderRow(made, 1130, kRightClickAreaSlider, 1131, 1132, "mm", 174, 86);
    AddSliderRow(made, 1133, kBeepFrequencySlider, 1134, 1138, "Hz", 174, 176);
    AddSliderRow(made, 1135, kBeepDurationSlider, 1136, 1137, "ms", 174, 192);
    made.items.push_back(Button("Default Settings", kDefaultSettings, 7, 240, 70));
    made.items.push_back(
        Item("BUTTON", "OK", kSettingsOk, BS_DEFPUSHBUTTON | WS_TABSTOP, 197, 240, 48, 14));
    made.items.push_back(Button("Cancel", kSettingsCancel, 251, 240, 48));
    made.items.push_back(Button("Apply", kSettingsApply, 305, 240, 48));
    return made;
}

// A 24-bit bottom-up device-independent bitmap, as a resource carries it.
std::vector<std::uint8_t> Dib(int width, int height, const std::function<COLORREF(int, int)>& at) {
    // Each row is rounded up to a multiple of 4 bytes: width 72 gives 216 bytes, width 117 gives
    // 351, rounded to 352.
    const int stride = (width * 3 + 3) & ~3;
    // A 40-byte BITMAPINFOHEADER comes before the pixels; fields left at zero include compression,
    // which means uncompressed RGB.
    std::vector<std::uint8_t> bytes(40 + static_cast<std::size_t>(stride) * height, 0);
    const std::uint32_t header[] = {40, static_cast<std::uint32_t>(width),
                                    static_cast<std::uint32_t>(height)};
    for (int i = 0; i < 3; ++i) {
        for (int b = 0; b < 4; ++b) {
            // Size, width and height go into bytes 0, 4 and 8 as little-endian 32-bit values.
            bytes[static_cast<std::size_t>(i * 4 + b)] =
                static_cast<std::uint8_t>(header[i] >> (8 * b));
        }
    }
    bytes[12] = 1;   // planes
    bytes[14] = 24;  // bits per pixel
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF color = at(x, y);
            const std::size_t offset =
                40 + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(stride) +
                static_cast<std::size_t>(x) * 3;
            // Pixels are stored blue, green, red.
            bytes[offset] = GetBValue(color);
            bytes[offset + 1] = GetGValue(color);
            bytes[offset + 2] = GetRValue(color);
        }
    }
    return bytes;
}

// A monitor-like touchscreen of 72 x 58: a frame, a screen, a foot; `key` around it. A
// calibrated one shows a green cross on its screen.
COLORREF TouchscreenPixel(int x, int y, COLORREF key, bool calibrated) {
    const bool foot = y >= 48 && y < 54 && x >= 28 && x < 44;
    const bool stand = y >= 54 && y < 57 && x >= 20 && x < 52;
    const bool frame = x >= 6 && x < 66 && y >= 4 && y < 48;
    const bool screen = x >= 10 && x < 62 && y >= 8 && y < 44;
    // The screen is tested first, so it takes precedence over the frame that surrounds it.
    if (screen) {
        // The cross is 4 pixels thick: columns 34 to 37 and rows 24 to 27.
        const bool cross = calibrated && ((x >= 34 && x < 38) || (y >= 24 && y < 28));
        return cross ? RGB(40, 200, 80) : RGB(60, 110, 190);
    }
    if (frame || foot || stand) {
        return RGB(70, 70, 70);
    }
    // Outside the shape, the key colour is what the image list masks out.
    return key;
}

COLORREF LogoPixel(int x, int y) {
    // A checkerboard of 6-pixel squares: (0,0) is dark and (6,0) is light.
    const bool band = (x / 6 + y / 6) % 2 == 0;
    return band ? RGB(0, 84, 153) : RGB(230, 240, 250);
}

// A 32 x 32 picture drawn by `draw`, as PNG bytes after `prefix`.
std::vector<std::uint8_t> Png(const std::function<void(cairo_t*)>& draw,
                              std::vector<std::uint8_t> prefix = {}) {
    const std::vector<std::uint8_t> png = platform::window::PngOfDrawing(32, 32, draw);
    // The prefix comes first, so a cursor's hot spot comes before its PNG data.
    prefix.insert(prefix.end(), png.begin(), png.end());
    return prefix;
}

std::vector<std::uint8_t> IconPng() {
    return Png([](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0.24, 0.43, 0.75);
        cairo_rectangle(cr, 3, 4, 26, 19);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.27, 0.27, 0.27);
        cairo_rectangle(cr, 12, 23, 8, 5);
        cairo_fill(cr);
    });
}

// A cursor resource: its hot spot (two 16-bit values) and the picture. The arrow's tip is the
// hot spot; the invisible cursor is all transparent.
std::vector<std::uint8_t> ArrowCursor() {
    return Png(
        [](cairo_t* cr) {
            cairo_move_to(cr, 1, 1);
            cairo_line_to(cr, 1, 22);
            cairo_line_to(cr, 6, 17);
            cairo_line_to(cr, 10, 26);
            cairo_line_to(cr, 13, 25);
            cairo_line_to(cr, 9, 16);
            cairo_line_to(cr, 16, 16);
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        },
        {1, 0, 1, 0});
}

std::vector<std::uint8_t> InvisibleCursor() {
    return Png([](cairo_t*) {}, {0, 0, 0, 0});
}

}  // namespace

const DialogTemplate& MainDialogTemplate() {
    // A function-local static is built on the first call, and the reference stays valid for the
    // rest of the program; the five getters below work the same way.
    static const DialogTemplate made = MakeMain();
    return made;
}

const DialogTemplate& AboutDialogTemplate() {
    static const DialogTemplate made = MakeAbout();
    return made;
}

const DialogTemplate& OrientationDialogTemplate() {
    static const DialogTemplate made = MakeOrientation();
    return made;
}

const DialogTemplate& MappingDialogTemplate() {
    static const DialogTemplate made = MakeMapping();
    return made;
}

const DialogTemplate& MonitorShowDialogTemplate() {
    static const DialogTemplate made = MakeMonitorShow();
    return made;
}

const DialogTemplate& SettingsDialogTemplate() {
    static const DialogTemplate made = MakeSettings();
    return made;
}

HIMAGELIST MakeTouchscreenImages() {
    // 72 x 58 matches the touchscreen bitmaps that Dib draws; room for two images, with no growth.
    HIMAGELIST images = ImageList_Create(72, 58, ILC_COLOR24 | ILC_MASK, 2, 0);
    const HINSTANCE self = GetModuleHandleA(nullptr);
    const struct {
        int bitmap;
        COLORREF key;
    } pictures[] = {{kBitmapNotCalibrated, RGB(255, 0, 255)}, {kBitmapCalibrated, RGB(0, 0, 0)}};
    for (const auto& picture : pictures) {
        // A bitmap that fails to load is skipped, which shifts any later image down one index.
        if (HBITMAP bitmap = LoadBitmapA(
                self, reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(picture.bitmap)))) {
            ImageList_AddMasked(images, bitmap, picture.key);
            // ImageList_AddMasked copies the bitmap, so the loaded one is freed at once.
            DeleteObject(bitmap);
        }
    }
    return images;
}

void RegisterClassicResources(platform::Machine& machine, std::string_view programFile) {
    using platform::resources::ResourceKey;
    // These are the Win32 resource type numbers for bitmap (2), icon (3) and cursor (1).
    const ResourceKey bitmap{std::uint16_t{2}};
    const ResourceKey icon{std::uint16_t{3}};
    const ResourceKey cursor{std::uint16_t{1}};
    // The not-calibrated and calibrated pictures are each drawn with the same key colour that
    // MakeTouchscreenImages masks for them.
    machine.Component<platform::resources::ModuleResources>().Register(
        programFile,
        {{bitmap, std::uint16_t{kBitmapNotCalibrated},
          Dib(72, 58,
              [](int x, int y) { return TouchscreenPixel(x, y, RGB(255, 0, 255), false); })},
         {bitmap, std::uint16_t{kBitmapCalibrated},
          Dib(72, 58, [](int x, int y) { return TouchscreenPixel(x, y, RGB(0, 0, 0), true); })},
         {bitmap, std::uint16_t{kBitmapLogo}, Dib(117, 39, LogoPixel)},
         {icon, std::uint16_t{kIconMain}, IconPng()},
         {cursor, std::uint16_t{kCursorArrow}, ArrowCursor()},
         {cursor, std::uint16_t{kCursorInvisible}, InvisibleCursor()}});
}

}  // namespace cplclassic
