/*
 * Builds the panel's dialog templates in memory and returns them by id. Make turns each placement
 * into a visible STATIC control with the given id, position and size. The page templates hold only
 * these placeholders, whose rectangles later show where the skinned items are drawn. The templates
 * are namespace-scope constants built during static initialization, and PanelTemplate returns
 * references to them, which stay valid for the life of the program.
 */
#include "controlpanel/app/panel_templates.h"

#include <initializer_list>

#include "controlpanel/app/panel_ids.h"

namespace controlpanel::app {

namespace {

using platform::framework::DialogItemTemplate;
using platform::framework::DialogTemplate;
namespace win32 = platform::win32;

// One placeholder: its control id, then its x, y, width and height in dialog units.
struct Place {
    int id, x, y, cx, cy;
};

// Each place becomes one item in list order. An empty list gives a template with no controls, as
// for the mapping window.
DialogTemplate Make(int id, win32::DWORD style, int cx, int cy,
                    std::initializer_list<Place> places) {
    DialogTemplate made;
    made.resourceId = id;
    made.style = style;
    made.cx = cx;
    made.cy = cy;
    for (const Place& place : places) {
        DialogItemTemplate item;
        // Every placeholder is a STATIC control, whatever item it stands for.
        item.className = "STATIC";
        item.id = place.id;
        // Placeholders are created visible, which is why each page keeps its ids so it can hide
        // them.
        item.style = win32::WS_VISIBLE;
        item.x = place.x;
        item.y = place.y;
        item.cx = place.cx;
        item.cy = place.cy;
        made.items.push_back(item);
    }
    return made;
}

// Pages are hidden windows at the screen origin until their creator places them.
constexpr win32::DWORD kPageStyle = win32::WS_POPUP | platform::framework::DS_MODALFRAME;

// In dialog units. The page area is 360 x 236; the sub-page area 340 x 176. The
// touchscreen list holds its widest entry, "No.10" and a serial of sixteen characters.
const DialogTemplate kMain = Make(kMainTemplate,
                                  win32::WS_POPUP | win32::WS_CAPTION | win32::WS_SYSMENU |
                                      win32::WS_VISIBLE | platform::framework::DS_CENTER,
                                  501, 304,
                                  {{kCalibrationTabControl, 8, 6, 60, 22},
                                   {kSettingTabControl, 70, 6, 60, 22},
                                   {kDetectionTabControl, 132, 6, 60, 22},
                                   {kSupportTabControl, 194, 6, 60, 22},
                                   {kPageAreaControl, 8, 34, 360, 236},
                                   {kVersionLineControl, 8, 276, 485, 20},
                                   {kTouchscreenListControl, 371, 60, 121, 14},
                                   {kInformationLineControl, 371, 250, 121, 20}});

// The region arrows line up under the region button: previous starts at its left edge, x 236, and
// next ends at its right edge, 306 + 30 = 336.
const DialogTemplate kCalibration = Make(kCalibrationPage, kPageStyle, 360, 236,
                                         {{kMatchControl, 12, 12, 100, 44},
                                          {kWholeScreenCalibrationControl, 124, 12, 100, 44},
                                          {kRegionCalibrationControl, 236, 12, 100, 44},
                                          {kPreviousRegionControl, 236, 60, 30, 14},
                                          {kNextRegionControl, 306, 60, 30, 14},
                                          {kInstructionsControl, 12, 84, 330, 100},
                                          {kResetControl, 12, 200, 80, 26}});

// The sub-page area runs from y 26 to 202, so the three buttons at y 208 sit below it. They are 60
// units wide and 66 apart, and Apply ends at x 342.
const DialogTemplate kSetting = Make(kSettingPage, kPageStyle, 360, 236,
                                     {{kModeSubTabControl, 8, 4, 64, 18},
                                      {kOptionSubTabControl, 76, 4, 64, 18},
                                      {kSoundSubTabControl, 144, 4, 64, 18},
                                      {kSubPageAreaControl, 8, 26, 340, 176},
                                      {kDefaultControl, 150, 208, 60, 20},
                                      {kCancelControl, 216, 208, 60, 20},
                                      {kApplyControl, 282, 208, 60, 20}});

// The radios are 50 units apart. Each one's 180 by 44 description starts 4 units above it at x
// 150.
const DialogTemplate kMode = Make(kModePage, kPageStyle, 340, 176,
                                  {{kModeClickOnTouchControl, 10, 12, 135, 12},
                                   {kModeClickOnReleaseControl, 10, 62, 135, 12},
                                   {kModeTouchControl, 10, 112, 135, 12},
                                   {kModeClickOnTouchTextControl, 150, 8, 180, 44},
                                   {kModeClickOnReleaseTextControl, 150, 58, 180, 44},
                                   {kModeTouchTextControl, 150, 108, 180, 44}});

// Each slider's label sits 12 units above it: 40 and 52, 70 and 82, 124 and 136. The right column
// starts at x 180 and ends at 330, inside the 340-wide area.
const DialogTemplate kOption = Make(kOptionPage, kPageStyle, 340, 176,
                                    {{kHideCursorCheckControl, 10, 6, 150, 12},
                                     {kEnableTouchCheckControl, 10, 22, 150, 12},
                                     {kDoubleClickTimeSliderControl, 10, 52, 150, 12},
                                     {kDoubleClickAreaSliderControl, 10, 82, 150, 12},
                                     {kRightClickCheckControl, 180, 6, 150, 12},
                                     {kRightClickTimeSliderControl, 180, 52, 150, 12},
                                     {kRightClickAreaSliderControl, 180, 82, 150, 12},
                                     {kAntishakeCheckControl, 10, 104, 150, 12},
                                     {kSmoothnessSliderControl, 10, 136, 150, 12},
                                     {kFourPointsControl, 180, 112, 150, 12},
                                     {kTwentyFivePointsControl, 180, 128, 150, 12},
                                     {kDoubleClickTimeLabelControl, 10, 40, 150, 10},
                                     {kDoubleClickAreaLabelControl, 10, 70, 150, 10},
                                     {kRightClickTimeLabelControl, 180, 40, 150, 10},
                                     {kRightClickAreaLabelControl, 180, 70, 150, 10},
                                     {kSmoothnessLabelControl, 10, 124, 150, 10}});

// As on the option page, each beep slider's label sits 12 units above it, at y 88 against 100.
const DialogTemplate kSound = Make(kSoundPage, kPageStyle, 340, 176,
                                   {{kBeepCheckControl, 10, 6, 150, 12},
                                    {kBeepOnTouchControl, 10, 26, 150, 12},
                                    {kBeepOnReleaseControl, 10, 42, 150, 12},
                                    {kBeepBothControl, 10, 58, 150, 12},
                                    {kBeepSoundCardControl, 180, 26, 150, 12},
                                    {kBeepSpeakerControl, 180, 42, 150, 12},
                                    {kBeepFrequencySliderControl, 10, 100, 150, 12},
                                    {kBeepDurationSliderControl, 180, 100, 150, 12},
                                    {kBeepFrequencyLabelControl, 10, 88, 150, 10},
                                    {kBeepDurationLabelControl, 180, 88, 150, 10}});

// The three buttons are 90 units wide with 10 units between them. The status line sits below the
// 100-tall text.
const DialogTemplate kDetection = Make(kDetectionPage, kPageStyle, 360, 236,
                                       {{kDetectControl, 12, 12, 90, 36},
                                        {kSaveControl, 112, 12, 90, 36},
                                        {kFeedbackControl, 212, 12, 90, 36},
                                        {kDetectionTextControl, 12, 60, 330, 100},
                                        {kDetectionStatusControl, 12, 170, 330, 14}});

// The text lines stack 18 units apart from y 80. The Help button sits below them at y 150.
const DialogTemplate kSupport = Make(kSupportPage, kPageStyle, 360, 236,
                                     {{kSupportTextControl, 12, 12, 330, 60},
                                      {kTelephoneControl, 12, 80, 330, 14},
                                      {kAddressControl, 12, 98, 330, 14},
                                      {kEmailControl, 12, 116, 330, 14},
                                      {kHelpControl, 12, 150, 90, 36}});

// Hidden until a mapping starts and covers the desktop with it.
const DialogTemplate kAttach = Make(kAttachTemplate, win32::WS_POPUP, 317, 183, {});

}  // namespace

// Templates built during static initialization, so other files' static initializers must not call
// PanelTemplate.
const DialogTemplate& PanelTemplate(int id) {
    switch (id) {
        case kCalibrationPage:
            return kCalibration;
        case kSettingPage:
            return kSetting;
        case kDetectionPage:
            return kDetection;
        case kSupportPage:
            return kSupport;
        case kOptionPage:
            return kOption;
        case kModePage:
            return kMode;
        case kSoundPage:
            return kSound;
        case kAttachTemplate:
            return kAttach;
        // The main window's template for kMainTemplate and for any id not listed above.
        default:
            return kMain;
    }
}

}  // namespace controlpanel::app
