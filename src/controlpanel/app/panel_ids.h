// The control panel's numbers: the placeholder controls of its templates, the main window's drawn
// items, each of which takes its rectangle from one placeholder, and the hit codes its presses and
// releases are dispatched by.
#pragma once

namespace controlpanel::app {

// Placeholder controls, by template. They are hidden; only their rectangles are used.

// The main window (kMainTemplate).
inline constexpr int kCalibrationTabControl = 1000;
// The four tab placeholders 1000 to 1003 run in the same order as the tab items 2 to 5:
// calibration, setting, detection, support.
inline constexpr int kSettingTabControl = 1001;
inline constexpr int kDetectionTabControl = 1002;
inline constexpr int kSupportTabControl = 1003;
inline constexpr int kPageAreaControl = 1005;  // the pages lie over it
inline constexpr int kVersionLineControl = 1006;
inline constexpr int kTouchscreenListControl = 1029;
inline constexpr int kInformationLineControl = 1066;

// The calibration page (kCalibrationPage).
inline constexpr int kMatchControl = 1007;
// The calibration page's placeholders run match, whole screen, region, instructions, reset. Its
// items and its hit codes each use a different order, so no single constant turns a control number
// into an item or a code.
inline constexpr int kWholeScreenCalibrationControl = 1008;
inline constexpr int kRegionCalibrationControl = 1009;
inline constexpr int kInstructionsControl = 1010;
inline constexpr int kResetControl = 1011;
// Next and previous region take 1060 and 1061, away from the other calibration controls. Yet their
// items 13 and 14 and their codes 13 and 14 sit inside the region run, between region calibration
// and reset.
inline constexpr int kNextRegionControl = 1060;
inline constexpr int kPreviousRegionControl = 1061;

// The setting page (kSettingPage).
inline constexpr int kModeSubTabControl = 1017;
// The sub-tab placeholders run mode 1017, option 1018, sound 1019, but the items put option first:
// kOptionSubTabItem is 17 and kModeSubTabItem is 18.
inline constexpr int kOptionSubTabControl = 1018;
inline constexpr int kSoundSubTabControl = 1019;
inline constexpr int kSubPageAreaControl = 1020;  // the sub-pages lie over it
// The three buttons keep one order in every list: controls 1021 to 1023, items 21 to 23 and codes
// 20 to 22.
inline constexpr int kDefaultControl = 1021;
inline constexpr int kCancelControl = 1022;
inline constexpr int kApplyControl = 1023;

// The mode sub-page (kModePage).
inline constexpr int kModeClickOnTouchControl = 1046;
// The three option buttons 1046 to 1048 and their texts 1063 to 1065 become items 24 to 29 and
// codes 33 to 38: the buttons first, then the texts, each group in the same order.
inline constexpr int kModeClickOnReleaseControl = 1047;
inline constexpr int kModeTouchControl = 1048;
inline constexpr int kModeClickOnTouchTextControl = 1063;
inline constexpr int kModeClickOnReleaseTextControl = 1064;
inline constexpr int kModeTouchTextControl = 1065;

// The sound sub-page (kSoundPage).
inline constexpr int kBeepCheckControl = 1038;
// Controls 1038 to 1045 map in order onto items 30 to 37 and codes 50 to 57. The labels 1072 and
// 1073 become items 38 and 39, and no hit code is declared for them.
inline constexpr int kBeepOnTouchControl = 1039;
inline constexpr int kBeepOnReleaseControl = 1040;
inline constexpr int kBeepBothControl = 1041;
inline constexpr int kBeepSoundCardControl = 1042;
inline constexpr int kBeepSpeakerControl = 1043;
inline constexpr int kBeepFrequencySliderControl = 1044;
inline constexpr int kBeepDurationSliderControl = 1045;
inline constexpr int kBeepFrequencyLabelControl = 1072;
inline constexpr int kBeepDurationLabelControl = 1073;

// The option sub-page (kOptionPage).
inline constexpr int kEnableTouchCheckControl = 1049;
// Hide cursor, control 1059, is last among these controls but first in the option run, as item 40
// and code 39. Enable touch, 1049, follows it as item 41 and code 40.
inline constexpr int kDoubleClickTimeSliderControl = 1050;
inline constexpr int kDoubleClickAreaSliderControl = 1051;
inline constexpr int kRightClickCheckControl = 1052;
inline constexpr int kRightClickTimeSliderControl = 1053;
inline constexpr int kRightClickAreaSliderControl = 1054;
inline constexpr int kAntishakeCheckControl = 1055;
inline constexpr int kSmoothnessSliderControl = 1056;
inline constexpr int kFourPointsControl = 1057;
inline constexpr int kTwentyFivePointsControl = 1058;
inline constexpr int kHideCursorCheckControl = 1059;
// The five labels 1067 to 1071 become items 51 to 55, after the option run, and no hit code is
// declared for them.
inline constexpr int kDoubleClickTimeLabelControl = 1067;
inline constexpr int kDoubleClickAreaLabelControl = 1068;
inline constexpr int kRightClickTimeLabelControl = 1069;
inline constexpr int kRightClickAreaLabelControl = 1070;
inline constexpr int kSmoothnessLabelControl = 1071;

// The detection page (kDetectionPage).
inline constexpr int kDetectControl = 1012;
// Detect, save, feedback, text and status are items 56 to 60 and codes 23 to 27, one to one in
// that order, whatever their control numbers.
inline constexpr int kSaveControl = 1013;
inline constexpr int kFeedbackControl = 1014;
inline constexpr int kDetectionTextControl = 1016;
inline constexpr int kDetectionStatusControl = 1062;

// The support page (kSupportPage).
inline constexpr int kTelephoneControl = 1024;
// The controls run telephone, address, text, help, email (1024 to 1028). Items 61 to 65 and codes
// 28 to 32 instead run text, telephone, address, email, help.
inline constexpr int kAddressControl = 1025;
inline constexpr int kSupportTextControl = 1026;
inline constexpr int kHelpControl = 1027;
inline constexpr int kEmailControl = 1028;

// The main window's drawn items, in the order it keeps them.
inline constexpr int kBackgroundItem = 0;
// Items are positions 0 to 65 with no gap. No placeholder constant or hit code is declared for the
// background and picture items, 0 and 1.
inline constexpr int kPictureItem = 1;
inline constexpr int kCalibrationTabItem = 2;
inline constexpr int kSettingTabItem = 3;
inline constexpr int kDetectionTabItem = 4;
inline constexpr int kSupportTabItem = 5;
inline constexpr int kPageAreaItem = 6;
inline constexpr int kVersionLineItem = 7;
inline constexpr int kTouchscreenListItem = 8;
inline constexpr int kInformationLineItem = 9;
inline constexpr int kMatchItem = 10;
inline constexpr int kWholeScreenCalibrationItem = 11;
inline constexpr int kRegionCalibrationItem = 12;
inline constexpr int kNextRegionItem = 13;
inline constexpr int kPreviousRegionItem = 14;
inline constexpr int kResetItem = 15;
inline constexpr int kInstructionsItem = 16;
inline constexpr int kOptionSubTabItem = 17;
inline constexpr int kModeSubTabItem = 18;
inline constexpr int kSoundSubTabItem = 19;
inline constexpr int kSubPageAreaItem = 20;
inline constexpr int kDefaultItem = 21;
inline constexpr int kCancelItem = 22;
inline constexpr int kApplyItem = 23;
inline constexpr int kModeClickOnTouchItem = 24;
inline constexpr int kModeClickOnReleaseItem = 25;
inline constexpr int kModeTouchItem = 26;
inline constexpr int kModeClickOnTouchTextItem = 27;
inline constexpr int kModeClickOnReleaseTextItem = 28;
inline constexpr int kModeTouchTextItem = 29;
inline constexpr int kBeepCheckItem = 30;
inline constexpr int kBeepOnTouchItem = 31;
inline constexpr int kBeepOnReleaseItem = 32;
inline constexpr int kBeepBothItem = 33;
inline constexpr int kBeepSoundCardItem = 34;
inline constexpr int kBeepSpeakerItem = 35;
inline constexpr int kBeepFrequencySliderItem = 36;
inline constexpr int kBeepDurationSliderItem = 37;
inline constexpr int kBeepFrequencyLabelItem = 38;
inline constexpr int kBeepDurationLabelItem = 39;
inline constexpr int kHideCursorCheckItem = 40;
inline constexpr int kEnableTouchCheckItem = 41;
inline constexpr int kDoubleClickTimeSliderItem = 42;
inline constexpr int kDoubleClickAreaSliderItem = 43;
inline constexpr int kRightClickCheckItem = 44;
inline constexpr int kRightClickTimeSliderItem = 45;
inline constexpr int kRightClickAreaSliderItem = 46;
inline constexpr int kAntishakeCheckItem = 47;
inline constexpr int kSmoothnessSliderItem = 48;
inline constexpr int kFourPointsItem = 49;
inline constexpr int kTwentyFivePointsItem = 50;
inline constexpr int kDoubleClickTimeLabelItem = 51;
inline constexpr int kDoubleClickAreaLabelItem = 52;
inline constexpr int kRightClickTimeLabelItem = 53;
inline constexpr int kRightClickAreaLabelItem = 54;
inline constexpr int kSmoothnessLabelItem = 55;
inline constexpr int kDetectItem = 56;
inline constexpr int kSaveItem = 57;
inline constexpr int kFeedbackItem = 58;
inline constexpr int kDetectionTextItem = 59;
inline constexpr int kDetectionStatusItem = 60;
inline constexpr int kSupportTextItem = 61;
inline constexpr int kTelephoneItem = 62;
inline constexpr int kAddressItem = 63;
inline constexpr int kEmailItem = 64;
inline constexpr int kHelpItem = 65;

// The main window's hit codes beyond the tabs (1-4) and sub-tabs (16-18): what a press or a
// release is over. Runs of items on one page have runs of codes in the same order.
inline constexpr int kPageAreaCode = 5;
// Page area, version line, touchscreen list and information line are codes 5 to 8 for items 6 to
// 9: the same order, one lower, with no static_assert tying them.
inline constexpr int kVersionLineCode = 6;
inline constexpr int kTouchscreenListCode = 7;
inline constexpr int kInformationLineCode = 8;
// Whole screen, instructions and match are codes 9 to 11, but their items are 11, 16 and 10. No
// run offset maps them.
inline constexpr int kWholeScreenCalibrationCode = 9;
inline constexpr int kInstructionsCode = 10;
inline constexpr int kMatchCode = 11;
inline constexpr int kRegionCalibrationCode = 12;
inline constexpr int kNextRegionCode = 13;
inline constexpr int kPreviousRegionCode = 14;
inline constexpr int kResetCode = 15;
// The sub-page area is code 19 and item 20; it lies just above the sub-tab codes 16 to 18.
inline constexpr int kSubPageAreaCode = 19;
inline constexpr int kDefaultCode = 20;
inline constexpr int kCancelCode = 21;
inline constexpr int kApplyCode = 22;
inline constexpr int kDetectCode = 23;
inline constexpr int kSaveCode = 24;
inline constexpr int kFeedbackCode = 25;
inline constexpr int kDetectionTextCode = 26;
inline constexpr int kDetectionStatusCode = 27;
inline constexpr int kSupportTextCode = 28;
inline constexpr int kTelephoneCode = 29;
inline constexpr int kAddressCode = 30;
inline constexpr int kEmailCode = 31;
inline constexpr int kHelpCode = 32;
// The mode codes come after the support codes, though the mode items 24 to 29 come before the beep
// and option items. Only the order inside a run has to match between the two lists.
inline constexpr int kModeClickOnTouchCode = 33;
inline constexpr int kModeClickOnReleaseCode = 34;
inline constexpr int kModeTouchCode = 35;
inline constexpr int kModeClickOnTouchTextCode = 36;
inline constexpr int kModeClickOnReleaseTextCode = 37;
inline constexpr int kModeTouchTextCode = 38;
inline constexpr int kHideCursorCheckCode = 39;
inline constexpr int kEnableTouchCheckCode = 40;
inline constexpr int kDoubleClickTimeSliderCode = 41;
inline constexpr int kDoubleClickAreaSliderCode = 42;
inline constexpr int kRightClickCheckCode = 43;
inline constexpr int kRightClickTimeSliderCode = 44;
inline constexpr int kRightClickAreaSliderCode = 45;
inline constexpr int kAntishakeCheckCode = 46;
inline constexpr int kSmoothnessSliderCode = 47;
inline constexpr int kFourPointsCode = 48;
inline constexpr int kTwentyFivePointsCode = 49;
inline constexpr int kBeepCheckCode = 50;
inline constexpr int kBeepOnTouchCode = 51;
inline constexpr int kBeepOnReleaseCode = 52;
inline constexpr int kBeepBothCode = 53;
inline constexpr int kBeepSoundCardCode = 54;
inline constexpr int kBeepSpeakerCode = 55;
inline constexpr int kBeepFrequencySliderCode = 56;
inline constexpr int kBeepDurationSliderCode = 57;

// The hit test maps a run of items to its run of codes by offset.
static_assert(kResetCode - kRegionCalibrationCode == kResetItem - kRegionCalibrationItem);
static_assert(kModeTouchTextCode - kModeClickOnTouchCode ==
              kModeTouchTextItem - kModeClickOnTouchItem);
// 49 minus 39 and 50 minus 40 are both 10: eleven members from hide cursor to twenty-five points,
// without the five labels.
static_assert(kTwentyFivePointsCode - kHideCursorCheckCode ==
              kTwentyFivePointsItem - kHideCursorCheckItem);
// 57 minus 50 and 37 minus 30 are both 7: eight members from the beep check to the duration
// slider, without the two labels.
static_assert(kBeepDurationSliderCode - kBeepCheckCode == kBeepDurationSliderItem - kBeepCheckItem);
static_assert(kApplyCode - kDefaultCode == kApplyItem - kDefaultItem);
// 27 minus 23 and 60 minus 56 are both 4: five members, detect to status.
static_assert(kDetectionStatusCode - kDetectCode == kDetectionStatusItem - kDetectItem);
static_assert(kHelpCode - kSupportTextCode == kHelpItem - kSupportTextItem);

}  // namespace controlpanel::app
