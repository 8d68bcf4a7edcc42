// The main window: items, themes, drawing order, hit codes and click dispatch, tray commands.
#include "controlpanel/app/panel_window.h"
#include "controlpanel/app/panel_ids.h"

#include <cstring>

#include "calibration/calib_exports.h"
#include "controlpanel/app/report_run.h"
#include "controlpanel/app/theme_ids.h"
#include "corelib/yol_lib_core.h"
#include "devicelib/readers/reader_exports.h"
#include "panelshared/language_texts.h"
#include "panelshared/user_manual.h"
#include "platform/core/win32_base.h"
#include "platform/desktop/win32_icons.h"
#include "platform/resources/win32_resources.h"

namespace controlpanel::app {

using namespace platform::win32;
using skin::SkinItem;

namespace {

// The window that gets device-change messages; the callback only posts to it.
std::atomic<HWND> notifyWindow{nullptr};

// Called by the device library on whatever thread it chooses, so it touches no window state; it
// only posts kTouchscreenChange with the event in wParam and the data pointer in lParam, and
// returns 0 on every path. Before OnInitDone stores the window, and after the destructor clears
// it, notifications are dropped.
std::int32_t DeviceNotifyProc(std::uint32_t event, void* data) {
    if (const HWND window = notifyWindow.load()) {
        PostMessageA(window, kTouchscreenChange, event, reinterpret_cast<LPARAM>(data));
    }
    return 0;
}

// Indexes the pages array built in CreateItems, so the order here must match it: kMain is the
// window itself, then the calibration, setting, mode, option, sound, detection and support pages.
// Reordering either one binds items to the wrong page's placeholders.
enum Page { kMain, kCalib, kSetting, kMode, kOption, kSound, kDetect, kSupport };

// One item's binding: the placeholder, the kind, the caption's place and key, the images of
// theme 0 (0: none).
struct Binding {
    // Index into items; several loops in HitTest and ApplyThemeLayout walk item ranges, so the
    // item constants must stay contiguous in the order of this table.
    int item;
    // The page whose dialog holds the placeholder control, looked up through the pages array in
    // CreateItems.
    Page page;
    // Placeholder control id on that page; BindItem takes the item's place from it.
    int control;
    // Skin kind, copied to the item's type after binding; HitTest and DrawItem see it only through
    // the item.
    int type;
    // Alignment mode handed to BindItem for placing the image or caption.
    int align;
    // Theme 0 ids, mapped to the current theme one by one through ThemeId. The fourth slot is
    // filled only for kOwnDisabledButton items, and for sliders in theme 2 CreateItems replaces
    // it.
    std::array<std::uint32_t, 4> png;
    int textKey;  // 0: no fixed caption
    // One of the kFormat constants, copied to the item's format for drawing its caption.
    std::uint32_t format;
    // 1 lets the caption wrap, 0 keeps it on one line; copied to the item's wrap.
    int wrap;
};

constexpr int kNoText = 0;
constexpr std::uint32_t kFormatLeft = 0;
constexpr std::uint32_t kFormatCentre = 1;
constexpr std::uint32_t kFormatLine = 36;  // vertically centred single line

using skin::kAlignBottomFifth;
using skin::kAlignRaised;
using skin::kAlignRect;
using skin::kAlignRightOfImage;

// Shared theme 0 image sets for check boxes, radios and sliders; ThemeId maps each one, so one
// table serves every theme.
constexpr std::array<std::uint32_t, 4> kCheck{237, 236, 235, 234};
constexpr std::array<std::uint32_t, 4> kRadio{233, 232, 231, 230};
// The mode radios have only two images; their last two slots stay 0.
constexpr std::array<std::uint32_t, 4> kModeRadio{233, 232, 0, 0};
constexpr std::array<std::uint32_t, 4> kSlider{239, 249, 238, 0};
// Differs from kSlider only in its third id, 251, which CreateItems tests to pick the smooth
// disabled track in theme 2.
constexpr std::array<std::uint32_t, 4> kSmoothSlider{239, 249, 251, 0};
constexpr std::array<std::uint32_t, 4> kNone{0, 0, 0, 0};

// Items 2-65 (0 the background and 1 the picture are placed apart).
constexpr Binding kBindings[] = {
    {kCalibrationTabItem,
     kMain,
     kCalibrationTabControl,
     skin::kTab,
     kAlignBottomFifth,
     {175, 176, 177, 0},
     177,
     kFormatCentre,
     0},
    {kSettingTabItem,
     kMain,
     kSettingTabControl,
     skin::kTab,
     kAlignBottomFifth,
     {178, 179, 180, 0},
     6,
     kFormatCentre,
     0},
    {kDetectionTabItem,
     kMain,
     kDetectionTabControl,
     skin::kTab,
     kAlignBottomFifth,
     {181, 182, 183, 0},
     142,
     kFormatCentre,
     0},
    {kSupportTabItem,
     kMain,
     kSupportTabControl,
     skin::kTab,
     kAlignBottomFifth,
     {184, 185, 186, 0},
     143,
     kFormatCentre,
     0},
    {kPageAreaItem, kMain, kPageAreaControl, skin::kPushButton, kAlignRect, kNone, kNoText,
     kFormatCentre, 0},
    // The version line and the information line wrap, so that no text runs out of the window.
    {kVersionLineItem, kMain, kVersionLineControl, skin::kSmallText, kAlignRect, kNone, kNoText,
     kFormatLeft, 1},
    {kTouchscreenListItem,
     kMain,
     kTouchscreenListControl,
     skin::kDropDownList,
     kAlignRect,
     {252, 253, 254, 0},
     kNoText,
     kFormatLine,
     0},
    {kInformationLineItem, kMain, kInformationLineControl, skin::kInformationLine, kAlignRect,
     kNone, kNoText, kFormatLine, 1},
    {kMatchItem,
     kCalib,
     kMatchControl,
     skin::kPushButton,
     kAlignBottomFifth,
     {218, 219, 220, 0},
     2,
     kFormatCentre,
     0},
    {kWholeScreenCalibrationItem,
     kCalib,
     kWholeScreenCalibrationControl,
     skin::kPushButton,
     kAlignBottomFifth,
     {221, 222, 223, 0},
     144,
     kFormatCentre,
     0},
    {kRegionCalibrationItem,
     kCalib,
     kRegionCalibrationControl,
     skin::kPushButton,
     kAlignBottomFifth,
     {224, 225, 226, 0},
     4,
     kFormatCentre,
     1},
    {kNextRegionItem,
     kCalib,
     kNextRegionControl,
     skin::kPushButton,
     kAlignRect,
     {243, 244, 245, 0},
     kNoText,
     kFormatCentre,
     0},
    {kPreviousRegionItem,
     kCalib,
     kPreviousRegionControl,
     skin::kPushButton,
     kAlignRect,
     {246, 247, 248, 0},
     kNoText,
     kFormatCentre,
     0},
    {kResetItem,
     kCalib,
     kResetControl,
     skin::kOwnDisabledButton,
     kAlignBottomFifth,
     {227, 228, 229, 242},
     5,
     kFormatCentre,
     0},
    {kInstructionsItem, kCalib, kInstructionsControl, skin::kPushButton, kAlignRect, kNone, 11,
     kFormatLeft, 0},
    {kOptionSubTabItem,
     kSetting,
     kOptionSubTabControl,
     skin::kPushButton,
     kAlignBottomFifth,
     {190, 191, 192, 0},
     26,
     kFormatCentre,
     0},
    {kModeSubTabItem,
     kSetting,
     kModeSubTabControl,
     skin::kPushButton,
     kAlignBottomFifth,
     {193, 194, 195, 0},
     22,
     kFormatCentre,
     0},
    {kSoundSubTabItem,
     kSetting,
     kSoundSubTabControl,
     skin::kPushButton,
     kAlignBottomFifth,
     {196, 197, 198, 0},
     145,
     kFormatCentre,
     0},
    {kSubPageAreaItem, kSetting, kSubPageAreaControl, skin::kPushButton, kAlignRect, kNone, kNoText,
     kFormatCentre, 0},
    {kDefaultItem,
     kSetting,
     kDefaultControl,
     skin::kPushButton,
     kAlignBottomFifth,
     {199, 200, 201, 0},
     167,
     kFormatCentre,
     0},
    {kCancelItem,
     kSetting,
     kCancelControl,
     skin::kOwnDisabledButton,
     kAlignBottomFifth,
     {202, 203, 204, 205},
     49,
     kFormatCentre,
     0},
    {kApplyItem,
     kSetting,
     kApplyControl,
     skin::kOwnDisabledButton,
     kAlignBottomFifth,
     {206, 207, 208, 241},
     50,
     kFormatCentre,
     0},
    {kModeClickOnTouchItem, kMode, kModeClickOnTouchControl, skin::kCheckBox, kAlignRightOfImage,
     kModeRadio, 23, kFormatLine, 0},
    {kModeClickOnReleaseItem, kMode, kModeClickOnReleaseControl, skin::kCheckBox,
     kAlignRightOfImage, kModeRadio, 24, kFormatLine, 0},
    {kModeTouchItem, kMode, kModeTouchControl, skin::kCheckBox, kAlignRightOfImage, kModeRadio, 130,
     kFormatLine, 0},
    {kModeClickOnTouchTextItem, kMode, kModeClickOnTouchTextControl, skin::kSmallText, kAlignRect,
     kNone, 159, kFormatLeft, 1},
    {kModeClickOnReleaseTextItem, kMode, kModeClickOnReleaseTextControl, skin::kSmallText,
     kAlignRect, kNone, 160, kFormatLeft, 1},
    {kModeTouchTextItem, kMode, kModeTouchTextControl, skin::kSmallText, kAlignRect, kNone, 161,
     kFormatLeft, 1},
    {kBeepCheckItem, kSound, kBeepCheckControl, skin::kCheckBox, kAlignRightOfImage, kCheck, 31,
     kFormatLine, 0},
    {kBeepOnTouchItem, kSound, kBeepOnTouchControl, skin::kCheckBox, kAlignRightOfImage, kRadio, 33,
     kFormatLine, 0},
    {kBeepOnReleaseItem, kSound, kBeepOnReleaseControl, skin::kCheckBox, kAlignRightOfImage, kRadio,
     34, kFormatLine, 0},
    {kBeepBothItem, kSound, kBeepBothControl, skin::kCheckBox, kAlignRightOfImage, kRadio, 35,
     kFormatLine, 0},
    {kBeepSoundCardItem, kSound, kBeepSoundCardControl, skin::kCheckBox, kAlignRightOfImage, kRadio,
     47, kFormatLine, 0},
    {kBeepSpeakerItem, kSound, kBeepSpeakerControl, skin::kCheckBox, kAlignRightOfImage, kRadio, 44,
     kFormatLine, 0},
    {kBeepFrequencySliderItem, kSound, kBeepFrequencySliderControl, skin::kSlider, kAlignRaised,
     kSlider, kNoText, kFormatCentre, 0},
    {kBeepDurationSliderItem, kSound, kBeepDurationSliderControl, skin::kSlider, kAlignRaised,
     kSlider, kNoText, kFormatCentre, 0},
    {kBeepFrequencyLabelItem, kSound, kBeepFrequencyLabelControl, skin::kSmallText, kAlignRect,
     kNone, 45, kFormatLeft, 0},
    {kBeepDurationLabelItem, kSound, kBeepDurationLabelControl, skin::kSmallText, kAlignRect, kNone,
     46, kFormatLeft, 0},
    {kHideCursorCheckItem, kOption, kHideCursorCheckControl, skin::kCheckBox, kAlignRightOfImage,
     kCheck, 28, kFormatLine, 0},
    {kEnableTouchCheckItem, kOption, kEnableTouchCheckControl, skin::kCheckBox, kAlignRightOfImage,
     kCheck, 27, kFormatLine, 0},
    {kDoubleClickTimeSliderItem, kOption, kDoubleClickTimeSliderControl, skin::kSlider,
     kAlignRaised, kSlider, kNoText, kFormatCentre, 0},
    {kDoubleClickAreaSliderItem, kOption, kDoubleClickAreaSliderControl, skin::kSlider,
     kAlignRaised, kSlider, kNoText, kFormatCentre, 0},
    {kRightClickCheckItem, kOption, kRightClickCheckControl, skin::kCheckBox, kAlignRightOfImage,
     kCheck, 30, kFormatLine, 0},
    {kRightClickTimeSliderItem, kOption, kRightClickTimeSliderControl, skin::kSlider, kAlignRaised,
     kSlider, kNoText, kFormatCentre, 0},
    {kRightClickAreaSliderItem, kOption, kRightClickAreaSliderControl, skin::kSlider, kAlignRaised,
     kSlider, kNoText, kFormatCentre, 0},
    {kAntishakeCheckItem, kOption, kAntishakeCheckControl, skin::kCheckBox, kAlignRightOfImage,
     kCheck, 52, kFormatLine, 0},
    {kSmoothnessSliderItem, kOption, kSmoothnessSliderControl, skin::kSlider, kAlignRaised,
     kSmoothSlider, kNoText, kFormatCentre, 0},
    {kFourPointsItem, kOption, kFourPointsControl, skin::kCheckBox, kAlignRightOfImage, kRadio, 183,
     kFormatLine, 0},
    {kTwentyFivePointsItem, kOption, kTwentyFivePointsControl, skin::kCheckBox, kAlignRightOfImage,
     kRadio, 184, kFormatLine, 0},
    {kDoubleClickTimeLabelItem, kOption, kDoubleClickTimeLabelControl, skin::kSmallText, kAlignRect,
     kNone, 165, kFormatLeft, 0},
    {kDoubleClickAreaLabelItem, kOption, kDoubleClickAreaLabelControl, skin::kSmallText, kAlignRect,
     kNone, 166, kFormatLeft, 0},
    {kRightClickTimeLabelItem, kOption, kRightClickTimeLabelControl, skin::kSmallText, kAlignRect,
     kNone, 162, kFormatLeft, 0},
    {kRightClickAreaLabelItem, kOption, kRightClickAreaLabelControl, skin::kSmallText, kAlignRect,
     kNone, 163, kFormatLeft, 0},
    {kSmoothnessLabelItem, kOption, kSmoothnessLabelControl, skin::kSmallText, kAlignRect, kNone,
     173, kFormatLeft, 0},
    {kDetectItem,
     kDetect,
     kDetectControl,
     skin::kPushButton,
     kAlignBottomFifth,
     {209, 210, 211, 0},
     146,
     kFormatCentre,
     0},
    {kSaveItem,
     kDetect,
     kSaveControl,
     skin::kPushButton,
     kAlignBottomFifth,
     {212, 214, 213, 0},
     147,
     kFormatCentre,
     0},
    {kFeedbackItem,
     kDetect,
     kFeedbackControl,
     skin::kPushButton,
     kAlignBottomFifth,
     {215, 216, 217, 0},
     148,
     kFormatCentre,
     0},
    {kDetectionTextItem, kDetect, kDetectionTextControl, skin::kPushButton, kAlignRect, kNone, 149,
     kFormatLeft, 1},
    {kDetectionStatusItem, kDetect, kDetectionStatusControl, skin::kSmallText, kAlignRect, kNone,
     kNoText, kFormatLine, 0},
    {kSupportTextItem, kSupport, kSupportTextControl, skin::kPushButton, kAlignRect, kNone, 152,
     kFormatLeft, 1},
    {kTelephoneItem, kSupport, kTelephoneControl, skin::kPushButton, kAlignRect, kNone, 150,
     kFormatLeft, 0},
    {kAddressItem, kSupport, kAddressControl, skin::kPushButton, kAlignRect, kNone, 151,
     kFormatLeft, 0},
    {kEmailItem, kSupport, kEmailControl, skin::kPushButton, kAlignRect, kNone, 175, kFormatLeft,
     0},
    {kHelpItem,
     kSupport,
     kHelpControl,
     skin::kPushButton,
     kAlignBottomFifth,
     {187, 188, 189, 0},
     8,
     kFormatCentre,
     0},
};

// Indexed by the background's state: 0 calibration, 1 mode, 2 option, 3 sound, 4 detection, 5
// support, as UpdateTabState and UpdateSubTabState set it.
constexpr std::array<std::uint32_t, 6> kBackgroundIds{169, 171, 172, 173, 170, 174};
constexpr std::uint32_t kPictureId = 250;
// Background colour for the list control's text in CtlColorHook.
constexpr COLORREF kBackgroundColour = 0x3C3C3C;
// -1 cast to COLORREF is 0xFFFFFFFF, which the RGB macro never produces, so it cannot be mistaken
// for a real colour; ApplyThemeLayout uses it for the version line, list and information line.
constexpr COLORREF kDefaultColour = static_cast<COLORREF>(-1);
constexpr int kPictureMargin = 10;
// Added to the information line's left edge in theme 1 only; CreateItems rebinds the rect, so the
// inset does not pile up across theme changes.
constexpr int kTheme1InformationInset = 20;

// The instruction lines of the calibration page.
constexpr int kFirstInstruction = 11;
// Inclusive: keys 11 to 18, eight lines, are joined in OnInitDone.
constexpr int kLastInstruction = 18;
// Information-line text shown when currentTab matches none of the four tabs.
constexpr int kTextOtherTab = 171;
// Shown when the setting page's current sub-tab matches none of the three.
constexpr int kTextOtherSubTab = 172;
// Replaces the right-click area label on touch Windows, where that slider's unit also becomes ms.
constexpr int kTextRightAreaMs = 164;
constexpr int kTextTouchModeTouchWindows = 25;

// Only the codes listed here start slider capture in OnItemDown; a new slider whose code is left
// out will not follow the mouse.
bool IsSliderCode(int code) {
    return code == kDoubleClickTimeSliderCode || code == kDoubleClickAreaSliderCode ||
           code == kRightClickTimeSliderCode || code == kRightClickAreaSliderCode ||
           code == kSmoothnessSliderCode || code == kBeepFrequencySliderCode ||
           code == kBeepDurationSliderCode;
}

}  // namespace

// The callback is registered before the window exists; until OnInitDone sets notifyWindow,
// DeviceNotifyProc finds no window and posts nothing.
CYolCplDlg::CYolCplDlg() : CCommonDlg(PanelTemplate(kMainTemplate)) {
    icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(139));
    Yol_RegisterDeviceNotifyCallback(&DeviceNotifyProc);
}

// Teardown order matters: the report test ends first, then the callback is unregistered so no new
// posts start, then the refresh thread is joined before the tray and window property go.
CYolCplDlg::~CYolCplDlg() {
    diagnose_.reset();  // ends a report's light test early and waits for it
    Yol_UnRegisterDeviceNotifyCallback();
    if (refreshThread_.Joinable()) {
        refreshThread_.Join();
    }
    tray_.reset();
    // Destruction can happen without a window, so the property and notify target are touched only
    // when m_hWnd exists.
    if (m_hWnd != nullptr) {
        RemovePropA(m_hWnd, kRunningProperty);
        HWND expected = m_hWnd;
        // Clears notifyWindow only if it still holds this window, so a target stored by another
        // window is not wiped.
        notifyWindow.compare_exchange_strong(expected, nullptr);
    }
}

// --- Start ----------------------------------------------------------------------------------

void CYolCplDlg::HidePlaceholders() {
    // The main page's placeholders only give positions; hiding them leaves the skin items drawn in
    // their rectangles visible. Ids with no control are skipped.
    for (const int id : {kCalibrationTabControl, kSettingTabControl, kDetectionTabControl,
                         kSupportTabControl, kPageAreaControl, kVersionLineControl,
                         kTouchscreenListControl, kInformationLineControl}) {
        if (const HWND control = GetDlgItem(id)) {
            platform::win32::ShowWindow(control, SW_HIDE);
        }
    }
}

// All four pages are created over the same page-area rectangle.
void CYolCplDlg::CreatePages() {
    const RECT area = PlaceholderRect(*this, kPageAreaControl);
    CreatePage(calibPage_, area);
    CreatePage(settingPage_, area);
    CreatePage(detectPage_, area);
    CreatePage(supportPage_, area);
}

void CYolCplDlg::OnInitDone() {
    // Marks the window with kRunningProperty (value 1); the destructor removes it.
    SetPropA(m_hWnd, kRunningProperty, reinterpret_cast<HANDLE>(std::uintptr_t{1}));
    // From here on, device notifications are posted to this window.
    notifyWindow = m_hWnd;
    // RegisterWindowMessage gives every caller in the session the same id for the same string.
    driverConfigChanged_ = RegisterWindowMessageA("DriverConfigChanged");
    SetWindowText(panelshared::GetLanguageText(1));
    const OSVERSIONINFOA version = Yol_GetWindowsVersion();
    flags = panelshared::WindowsFlags::FromVersion(version.dwMajorVersion, version.dwMinorVersion);
    // The tray icon is made only when Windows' major version exceeds 3; tray_ stays null
    // otherwise, and its users check for that.
    if (version.dwMajorVersion > 3 && m_hWnd != nullptr) {
        tray_ = std::make_unique<CTrayIcon>(m_hWnd, icon, panelshared::GetLanguageText(1).c_str());
    }
    // Item texts from the language file.
    for (const Binding& binding : kBindings) {
        if (binding.textKey != kNoText) {
            items[static_cast<std::size_t>(binding.item)].text =
                panelshared::GetLanguageText(binding.textKey);
        }
    }
    // Non-empty lines are joined with CRLF and empty ones skipped: if keys 11 and 12 give "a" and
    // "b" and the rest are empty, the result is "a\r\nb". This replaces the single-key text the
    // loop above gave the instructions item.
    std::string instructions;
    for (int key = kFirstInstruction; key <= kLastInstruction; ++key) {
        const std::string line = panelshared::GetLanguageText(key);
        if (!line.empty()) {
            instructions += (instructions.empty() ? "" : "\r\n") + line;
        }
    }
    items[kInstructionsItem].text = instructions;
    // On touch Windows both the touch-mode caption and the right-click area label get other texts;
    // the area unit below changes to match.
    if (flags.IsTouchWindows()) {
        items[kModeTouchItem].text = panelshared::GetLanguageText(kTextTouchModeTouchWindows);
        items[kRightClickAreaLabelItem].text = panelshared::GetLanguageText(kTextRightAreaMs);
    }
    items[kDoubleClickTimeLabelItem].unit = "(ms)";
    items[kDoubleClickAreaLabelItem].unit = "(mm)";
    items[kRightClickTimeLabelItem].unit = "(ms)";
    items[kRightClickAreaLabelItem].unit = flags.IsTouchWindows() ? "(ms)" : "(mm)";
    items[kBeepFrequencyLabelItem].unit = "(Hz)";
    // The beep lasts this long: a duration, not a loudness.
    items[kBeepDurationLabelItem].unit = "(ms)";
    // Device list first, then fonts and the attached window; the final Invalidate redraws
    // everything with the new texts.
    RefreshDeviceList(false);
    CreateFonts("Arial");
    CreateAttachWindow();
    Invalidate(TRUE);
}

// --- Items and themes -----------------------------------------------------------------------

void CYolCplDlg::CreateItems() {
    // Sets the tab selection and background state first; the background's state is read from that
    // below.
    UpdateTabState();
    CCommonDlg* pages[] = {this,
                           &calibPage_,
                           &settingPage_,
                           &settingPage_.modePage,
                           &settingPage_.optionPage,
                           &settingPage_.soundPage,
                           &detectPage_,
                           &supportPage_};
    // The theme comes from the wheel counter, not currentTheme, so it matches the value
    // PreTranslate just compared.
    const int theme = ThemeOf(themeCounter);
    for (const Binding& binding : kBindings) {
        SkinItem& item = items[static_cast<std::size_t>(binding.item)];
        std::array<std::uint32_t, 4> ids{};
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // ThemeId maps each theme 0 id into the chosen theme.
            ids[i] = ThemeId(theme, binding.png[i]);
        }
        // Theme 2 has its own disabled tracks: the smooth slider, the one whose third id is 251,
        // gets kDisabledSmoothTrackTheme2 and the others kDisabledTrackTheme2.
        if (theme == 2 && binding.type == skin::kSlider) {
            ids[3] = binding.png[2] == 251 ? kDisabledSmoothTrackTheme2 : kDisabledTrackTheme2;
        }
        // Binds against the placeholder on the binding's page; type, format and wrap are set
        // afterwards from the table.
        BindItem(*pages[binding.page], item, binding.control, binding.align, ids[0], ids[1], ids[2],
                 ids[3]);
        item.type = binding.type;
        item.format = binding.format;
        item.wrap = binding.wrap;
    }
    // The background over the whole client area with its six page images.
    SkinItem& background = items[kBackgroundItem];
    // The page index is saved before the rect and images are reset and written back after, so the
    // page image chosen by UpdateTabState survives the reload.
    const int page = background.state;
    GetClientRect(&background.rect);
    for (std::size_t i = 0; i < kBackgroundIds.size(); ++i) {
        background.pngIds[i] = ThemeId(theme, kBackgroundIds[i]);
        background.images[i] = skin::LoadPngResource(background.pngIds[i]);
    }
    background.state = page;
    // The picture at the top right, 10 px in from the edges.
    SkinItem& picture = items[kPictureItem];
    picture.type = skin::kPicture;
    picture.pngIds[0] = ThemeId(theme, kPictureId);
    picture.images[0] = skin::LoadPngResource(picture.pngIds[0]);
    // If the picture fails to load, a 150 x 40 box is used so the rect is still valid.
    const int width =
        picture.images[0] != nullptr ? static_cast<int>(picture.images[0]->GetWidth()) : 150;
    const int height =
        picture.images[0] != nullptr ? static_cast<int>(picture.images[0]->GetHeight()) : 40;
    RECT client{};
    GetClientRect(&client);
    // Right-aligned to the client edge: with client.right 600 and a 150 x 40 image the rect is
    // {450, 10, 590, 50}.
    picture.rect = {client.right - width, client.top + kPictureMargin,
                    client.right - kPictureMargin, client.top + kPictureMargin + height};
    SkinList& list = items[kTouchscreenListItem].list;
    // Only when the list is closed does rowRect follow the new rect; while open, rect is the
    // expanded list and rowRect keeps the closed size that CloseList restores.
    if (list.open == 0) {
        list.rowRect = items[kTouchscreenListItem].rect;
    }
    // Theme 0 uses the skin's text colour; every other theme draws text in black (0).
    textColour = theme == 0 ? skin::kTextColour : 0;
    disabledColour = skin::kDisabledColour;
    highlightColour = skin::kHighlightColour;
}

// Shifts both edges by the same amount, so the size is unchanged.
void CYolCplDlg::MoveItem(int item, int dx, int dy) {
    RECT& rect = items[static_cast<std::size_t>(item)].rect;
    rect.left += dx;
    rect.right += dx;
    rect.top += dy;
    rect.bottom += dy;
}

// Offsets are relative, so this must run once after each CreateItems; a second call without
// rebinding would move the items twice.
void CYolCplDlg::ApplyThemeLayout() {
    SkinItem& list = items[kTouchscreenListItem];
    if (currentTheme == 1) {
        // kCalibrationTabItem + i walks the four tab items, which relies on them being
        // consecutive; the calibration tab moves 40 px and the support tab 10 px.
        const int tabShift[] = {40, 30, 20, 10};
        for (int i = 0; i < 4; ++i) {
            MoveItem(kCalibrationTabItem + i, tabShift[i], 0);
        }
        for (int i = kOptionSubTabItem; i <= kSoundSubTabItem; ++i) {
            MoveItem(i, 30, 0);
        }
        MoveItem(kDefaultItem, 5, -2);
        MoveItem(kCancelItem, -2, 0);
        MoveItem(kApplyItem, -3, -2);
        MoveItem(kPictureItem, -8, 15);
        const int w = list.rect.right - list.rect.left;
        const int h = list.rect.bottom - list.rect.top;
        // Keeps the list's size but shifts it 10 px left and 5 px down: a rect {100, 20, 300, 44}
        // gives a rowRect of {90, 25, 290, 49}.
        list.list.rowRect = {list.rect.left - 10, list.rect.top + 5, list.rect.left - 10 + w,
                             list.rect.top + 5 + h};
        items[kVersionLineItem].colour = kDefaultColour;
        list.colour = skin::kTextColour;
        items[kInformationLineItem].colour = 0xFF0000;
        // The setting page lies 50 px further right in this theme: the information line keeps
        // clear of its Apply button.
        items[kInformationLineItem].rect.left += kTheme1InformationInset;
    } else if (currentTheme == 2) {
        // Only three tabs move in theme 2; the calibration tab stays where it was bound.
        MoveItem(kSettingTabItem, 9, 0);
        MoveItem(kDetectionTabItem, 17, 0);
        MoveItem(kSupportTabItem, 15, 0);
        list.list.rowRect = list.rect;
        items[kVersionLineItem].colour = skin::kTextColour;
        items[kInformationLineItem].colour = 0xFF0000;
        list.colour = kDefaultColour;
    } else {
        // Theme 0 and any other value: no moves, and default colours on all three lines.
        list.list.rowRect = list.rect;
        items[kVersionLineItem].colour = kDefaultColour;
        items[kInformationLineItem].colour = kDefaultColour;
        list.colour = kDefaultColour;
    }
}

// Each wheel message steps themeCounter by exactly one, whatever the delta's size; the sign is
// read from the high word of wParam. The wheel is swallowed even when the theme does not change.
BOOL CYolCplDlg::PreTranslate(MSG* message) {
    if (message->message == WM_MOUSEWHEEL) {
        const auto delta = static_cast<std::int16_t>((message->wParam >> 16) & 0xFFFF);
        themeCounter += delta > 0 ? 1 : -1;
        const int theme = ThemeOf(themeCounter);
        if (theme != currentTheme) {
            // The setting page sits 50 px right of the page area in theme 1.
            const int shift = (theme == 1 ? 50 : 0) - (currentTheme == 1 ? 50 : 0);
            for (CCommonDlg* page : {static_cast<CCommonDlg*>(&settingPage_),
                                     static_cast<CCommonDlg*>(&settingPage_.modePage),
                                     static_cast<CCommonDlg*>(&settingPage_.optionPage),
                                     static_cast<CCommonDlg*>(&settingPage_.soundPage)}) {
                const POINT place = page->PlaceInOwner();
                page->MoveInOwner({place.x + shift, place.y});
            }
            // currentTheme must be updated before ApplyThemeLayout, which reads it. CloseList runs
            // before CreateItems so the list is marked closed and its rowRect follows the new
            // rect.
            currentTheme = theme;
            CloseList();
            CreateItems();
            ApplyThemeLayout();
            UpdateSettingItems();
            Invalidate(TRUE);
        }
        return TRUE;
    }
    // Escape and Return are consumed here and never reach the base handling.
    if (message->message == WM_KEYDOWN &&
        (message->wParam == VK_ESCAPE || message->wParam == VK_RETURN)) {
        return TRUE;
    }
    return CCommonDlg::PreTranslate(message);
}

// The tab item is taken as 1 + tab, while HitTest uses kCalibrationTabItem - kTabCalibration +
// tab; both agree only while kCalibrationTabItem equals kTabCalibration + 1.
void CYolCplDlg::UpdateTabState() {
    for (int tab = kTabCalibration; tab <= kTabSupport; ++tab) {
        items[static_cast<std::size_t>(1 + tab)].selected = tab == currentTab ? 1 : 0;
    }
    // Each tab change clears the information line; only an unknown tab refills it.
    items[kInformationLineItem].text.clear();
    switch (currentTab) {
        case kTabCalibration:
            items[kBackgroundItem].state = 0;
            break;
        case kTabSetting:
            // The setting tab leaves the background state to the sub-tab, since states 1 to 3
            // belong to the setting page's sub-pages.
            UpdateSubTabState();
            break;
        case kTabDetection:
            items[kBackgroundItem].state = 4;
            break;
        case kTabSupport:
            items[kBackgroundItem].state = 5;
            break;
        default:
            items[kInformationLineItem].text = panelshared::GetLanguageText(kTextOtherTab);
            break;
    }
}

// Exactly one sub-tab is marked selected when currentSubTab holds a known value; otherwise none
// is, and the information line reports it.
void CYolCplDlg::UpdateSubTabState() {
    items[kModeSubTabItem].selected = currentSubTab == kSubTabMode ? 1 : 0;
    items[kOptionSubTabItem].selected = currentSubTab == kSubTabOption ? 1 : 0;
    items[kSoundSubTabItem].selected = currentSubTab == kSubTabSound ? 1 : 0;
    switch (currentSubTab) {
        case kSubTabMode:
            items[kBackgroundItem].state = 1;
            break;
        case kSubTabOption:
            items[kBackgroundItem].state = 2;
            break;
        case kSubTabSound:
            items[kBackgroundItem].state = 3;
            break;
        default:
            items[kInformationLineItem].text = panelshared::GetLanguageText(kTextOtherSubTab);
            break;
    }
}

// --- Drawing --------------------------------------------------------------------------------

void CYolCplDlg::DrawItems(HDC dc) {
    // Items are drawn in the order listed, so later ones paint over earlier ones.
    const auto draw = [this, dc](std::initializer_list<int> which) {
        for (const int item : which) {
            DrawItem(dc, items[static_cast<std::size_t>(item)]);
        }
    };
    // These shared items are drawn on every tab; the page area is drawn before the current page's
    // controls so they sit on top of it.
    draw({kBackgroundItem, kPictureItem, kCalibrationTabItem, kSettingTabItem, kDetectionTabItem,
          kSupportTabItem, kVersionLineItem, kTouchscreenListItem, kInformationLineItem,
          kPageAreaItem});
    switch (currentTab) {
        case kTabCalibration:
            draw({kWholeScreenCalibrationItem, kInstructionsItem, kMatchItem,
                  kRegionCalibrationItem, kNextRegionItem, kPreviousRegionItem, kResetItem});
            break;
        case kTabSetting:
            draw({kOptionSubTabItem, kModeSubTabItem, kSoundSubTabItem, kSubPageAreaItem,
                  kDefaultItem, kCancelItem, kApplyItem});
            if (currentSubTab == kSubTabMode) {
                draw({kModeClickOnTouchItem, kModeClickOnReleaseItem, kModeTouchItem,
                      kModeClickOnTouchTextItem, kModeClickOnReleaseTextItem, kModeTouchTextItem});
            } else if (currentSubTab == kSubTabOption) {
                draw({kHideCursorCheckItem, kEnableTouchCheckItem, kDoubleClickTimeSliderItem,
                      kDoubleClickAreaSliderItem, kRightClickCheckItem, kRightClickTimeSliderItem,
                      kRightClickAreaSliderItem, kAntishakeCheckItem, kSmoothnessSliderItem,
                      kFourPointsItem, kTwentyFivePointsItem, kDoubleClickTimeLabelItem,
                      kDoubleClickAreaLabelItem, kRightClickTimeLabelItem, kRightClickAreaLabelItem,
                      kSmoothnessLabelItem});
            } else if (currentSubTab == kSubTabSound) {
                draw({kBeepCheckItem, kBeepOnTouchItem, kBeepOnReleaseItem, kBeepBothItem,
                      kBeepSoundCardItem, kBeepSpeakerItem, kBeepFrequencySliderItem,
                      kBeepDurationSliderItem, kBeepFrequencyLabelItem, kBeepDurationLabelItem});
            }
            break;
        case kTabDetection:
            draw({kDetectItem, kSaveItem, kFeedbackItem, kDetectionTextItem, kDetectionStatusItem});
            break;
        case kTabSupport:
            draw({kTelephoneItem, kAddressItem, kEmailItem, kSupportTextItem, kHelpItem});
            break;
        default:
            break;
    }
    // The open list lies over everything else.
    if (items[kTouchscreenListItem].list.open != 0) {
        // An open list is drawn once among the shared items and again here, so it covers the page
        // controls.
        draw({kTouchscreenListItem});
    }
}

HBRUSH CYolCplDlg::CtlColorHook(HDC dc, HWND control) {
    // Every other control gets a null brush from this hook.
    if (GetDlgCtrlID(control) != kTouchscreenListControl) {
        return nullptr;
    }
    // The list's own control, were it shown: light text on the panel's dark ground, no brush.
    SetTextColor(dc, textColour);
    SetBkColor(dc, kBackgroundColour);
    SetBkMode(dc, TRANSPARENT);
    return nullptr;
}

// --- Hit codes and clicks -------------------------------------------------------------------

int CYolCplDlg::HitTest(UINT buttons, POINT p, BOOL isUp) {
    // Every test below overwrites code, so the last matching check wins; the order of checks sets
    // the priority.
    const auto hit = [this, p](int item) {
        return skin::HitTestItem(items[static_cast<std::size_t>(item)], p);
    };
    // 0 means the point hit no item.
    int code = 0;
    for (int tab = kTabCalibration; tab <= kTabSupport; ++tab) {
        if (hit(kCalibrationTabItem - kTabCalibration + tab)) {
            code = tab;
            // The tab switches only on release over the same tab that was pressed; OnItemClick
            // then refreshes the tab state.
            if (isUp != FALSE && tab == pressedCode) {
                currentTab = tab;
            }
        }
    }
    // Page controls are tested only inside the page area, and only those of the current tab.
    if (hit(kPageAreaItem)) {
        code = kPageAreaCode;
        switch (currentTab) {
            case kTabCalibration:
                // Match over the instructions over whole-screen calibration, then the region
                // buttons and Reset.
                if (hit(kWholeScreenCalibrationItem)) {
                    code = kWholeScreenCalibrationCode;
                }
                if (hit(kInstructionsItem)) {
                    code = kInstructionsCode;
                }
                if (hit(kMatchItem)) {
                    code = kMatchCode;
                }
                // Codes follow the table order region, next, previous, reset: kNextRegionItem, one
                // past kRegionCalibrationItem, gives kRegionCalibrationCode + 1.
                for (int item = kRegionCalibrationItem; item <= kResetItem; ++item) {
                    if (hit(item)) {
                        code = item - kRegionCalibrationItem + kRegionCalibrationCode;
                    }
                }
                break;
            case kTabSetting: {
                // A sub-tab's hit code is its sub-tab value, and like the tabs it is selected only
                // on release over the pressed one.
                const std::pair<int, int> subTabs[] = {{kOptionSubTabItem, kSubTabOption},
                                                       {kModeSubTabItem, kSubTabMode},
                                                       {kSoundSubTabItem, kSubTabSound}};
                for (const auto& subTab : subTabs) {
                    if (hit(subTab.first)) {
                        code = subTab.second;
                        if (isUp != FALSE && subTab.second == pressedCode) {
                            currentSubTab = subTab.second;
                        }
                    }
                }
                if (hit(kSubPageAreaItem)) {
                    code = kSubPageAreaCode;
                    if (currentSubTab == kSubTabMode) {
                        // The mode range includes the three description texts, so they get hit
                        // codes as well.
                        for (int item = kModeClickOnTouchItem; item <= kModeTouchTextItem; ++item) {
                            if (hit(item)) {
                                code = item - kModeClickOnTouchItem + kModeClickOnTouchCode;
                            }
                        }
                    } else if (currentSubTab == kSubTabOption) {
                        // The option range ends at kTwentyFivePointsItem; the labels that follow
                        // in the table get no hit codes.
                        for (int item = kHideCursorCheckItem; item <= kTwentyFivePointsItem;
                             ++item) {
                            if (hit(item)) {
                                code = item - kHideCursorCheckItem + kHideCursorCheckCode;
                            }
                        }
                    } else if (currentSubTab == kSubTabSound) {
                        // The sound range ends at the duration slider, leaving the two labels out.
                        for (int item = kBeepCheckItem; item <= kBeepDurationSliderItem; ++item) {
                            if (hit(item)) {
                                code = item - kBeepCheckItem + kBeepCheckCode;
                            }
                        }
                    }
                }
                // Default, Cancel and Apply are tested outside the sub-page-area check and
                // override it.
                for (int item = kDefaultItem; item <= kApplyItem; ++item) {
                    if (hit(item)) {
                        code = item - kDefaultItem + kDefaultCode;
                    }
                }
                break;
            }
            case kTabDetection:
                for (int item = kDetectItem; item <= kDetectionStatusItem; ++item) {
                    if (hit(item)) {
                        code = item - kDetectItem + kDetectCode;
                    }
                }
                break;
            case kTabSupport:
                // The support range runs in table order: text, telephone, address, email, help.
                for (int item = kSupportTextItem; item <= kHelpItem; ++item) {
                    if (hit(item)) {
                        code = item - kSupportTextItem + kSupportTextCode;
                    }
                }
                break;
            default:
                break;
        }
    }
    // The main-window lines are tested last, so they win over anything in the page area.
    if (hit(kVersionLineItem)) {
        code = kVersionLineCode;
    }
    if (hit(kTouchscreenListItem)) {
        code = kTouchscreenListCode;
    }
    if (hit(kInformationLineItem)) {
        code = kInformationLineCode;
    }
    // While a slider is captured and the left button is held, each hit test drags it live.
    if (capturedSlider != -1 && (buttons & MK_LBUTTON) != 0) {
        SliderEdit(capturedSlider, p, true);
    }
    return code;
}

// An open list's rect is its expanded area; closing puts back the row rect saved in rowRect.
void CYolCplDlg::CloseList() {
    SkinItem& list = items[kTouchscreenListItem];
    if (list.list.open != 0) {
        list.rect = list.list.rowRect;
        list.list.open = 0;
    }
}

// Any press outside the list closes it. The setting and detection tabs start their work on press
// already, before the click confirms the tab; pressedCode is kept so release can be matched.
void CYolCplDlg::OnItemDown(int code, POINT p) {
    if (code != kTouchscreenListCode) {
        CloseList();
    }
    if (code == kTabSetting) {
        SettingInit(false);
    } else if (code == kTabDetection) {
        GetReportPath();
    } else if (code == kTouchscreenListCode) {
        OnListPress(p);
    }
    if (IsSliderCode(code)) {
        capturedSlider = code;
    }
    pressedCode = code;
}

// Hover is tracked only while the list is open; rows 0 to count (count + 1 values) are kept and
// any other row clears the hover.
void CYolCplDlg::OnItemMove(int code, UINT, POINT p) {
    SkinList& list = items[kTouchscreenListItem].list;
    if (code != kTouchscreenListCode || list.open == 0) {
        return;
    }
    const int row = ListRowAt(p);
    list.hoverRow = row < list.count + 1 ? row : -1;
}

// Actions run only when the release lands on the same code as the press; codes not listed go to
// RunSettingClick.
void CYolCplDlg::OnItemClick(int code, UINT, POINT p) {
    if (code == pressedCode) {
        switch (code) {
            case kTabCalibration:
            case kTabSupport:
                // currentTab was already changed by HitTest on release; this applies its selection
                // and background.
                UpdateTabState();
                break;
            case kTabSetting:
                UpdateTabState();
                SettingInit(true);
                break;
            case kTabDetection:
                UpdateTabState();
                GetReportPath();
                break;
            case kTouchscreenListCode:
                SelectDevice(ListRowAt(p), false);
                break;
            case kSubTabMode:
            case kSubTabOption:
            case kSubTabSound:
                UpdateSubTabState();
                break;
            case kMatchCode:
                StartMatch();
                break;
            case kDetectCode:
                StartDiagnose();
                break;
            case kSaveCode:
                SaveReport();
                break;
            case kFeedbackCode:
                SendReport();
                break;
            case kHelpCode:
                ShowInformation(panelshared::OpenUserManual());
                break;
            case kWholeScreenCalibrationCode:
            case kRegionCalibrationCode:
            case kNextRegionCode:
            case kPreviousRegionCode:
            case kResetCode:
                RunCalibrationClick(code);
                break;
            default:
                RunSettingClick(code);
                break;
        }
    }
    // When tap_ is set, the captured slider gets one final, non-live edit at the release point;
    // capture ends on every release.
    if (capturedSlider != -1 && tap_) {
        SliderEdit(capturedSlider, p, false);
    }
    capturedSlider = -1;
}

void CYolCplDlg::ShowInformation(int key) {
    // Key 0 clears the information line instead of looking up a text.
    items[kInformationLineItem].text = key != 0 ? panelshared::GetLanguageText(key) : std::string();
}

// --- Commands -------------------------------------------------------------------------------

LRESULT CYolCplDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Device-change posts from DeviceNotifyProc arrive here on the window's thread.
    switch (message) {
        case kTouchscreenChange:
            if (calibrationRunning) {  // its touchscreen may be the one that went
                calibrationRunning = false;
                YOL_Calibrater_Stop();
            }
            // No refresh while hidden in the tray; OnTraySetting starts one when the window is
            // shown again, which picks up changes missed meanwhile.
            if (!hiddenToTray) {
                StartRefresh();
            }
            return 0;
        case kRefreshDone: {
            // Results are swapped out under the lock and applied without it; results added
            // meanwhile wait for the next kRefreshDone.
            std::vector<RefreshResult> done;
            {
                std::lock_guard lock(resultMutex_);
                done.swap(results_);
            }
            for (RefreshResult& result : done) {
                ApplyRefresh(std::move(result));
            }
            return 0;
        }
        case kReportLine:
            OnReportLine();
            return 0;
        case kReportDone:
            OnReportDone(static_cast<int>(wParam));
            return 0;
        case kReadSnapshot:
            // lParam carries the sender's PanelSnapshot pointer, filled in place; the message
            // returns 1.
            FillSnapshot(*reinterpret_cast<PanelSnapshot*>(lParam));
            return 1;
        case kTrayCallback:
            // tray_ is null when OnInitDone made no tray icon.
            if (tray_ != nullptr) {
                tray_->OnTrayNotification(wParam, lParam);
            }
            return 0;
        default:
            return CCommonDlg::WindowProc(message, wParam, lParam);
    }
}

// Closing (IDCANCEL) only hides to the tray; kExitCommand is the only path here that ends the
// dialog. Unknown commands return FALSE.
BOOL CYolCplDlg::OnCommand(WPARAM wParam, LPARAM) {
    switch (LOWORD(wParam)) {
        case kSettingCommand:
            OnTraySetting();
            return TRUE;
        case kExitCommand:
            EndDialog(IDOK);
            return TRUE;
        case IDCANCEL:
            OnHideToTray();
            return TRUE;
        default:
            return FALSE;
    }
}

void CYolCplDlg::OnHideToTray() {
    ShowWindow(SW_HIDE);
    // Marks the window hidden so device changes stop starting refreshes until OnTraySetting shows
    // it.
    hiddenToTray = true;
}

void CYolCplDlg::OnTraySetting() {
    ShowWindow(SW_SHOW);
    SetForegroundWindow(m_hWnd);
    hiddenToTray = false;
    // Refreshes on showing, to cover device changes skipped while hidden.
    StartRefresh();
}

}  // namespace controlpanel::app
