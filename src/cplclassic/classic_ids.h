// Control, resource and language-text numbers of the classic control panel.
#pragma once

namespace cplclassic {

// Resources.
inline constexpr int kMainDialog = 102;
// Loaded by the main dialog as both its large and small icon, and drawn by it when minimised.
inline constexpr int kIconMain = 128;
inline constexpr int kAboutDialog = 140;
inline constexpr int kOrientationDialog = 162;
// The two touchscreen bitmaps become images 0 and 1 of the main list's image list, in this order.
inline constexpr int kBitmapNotCalibrated = 137;
inline constexpr int kBitmapCalibrated = 138;
inline constexpr int kBitmapLogo = 141;
inline constexpr int kMappingDialog = 142;
inline constexpr int kMonitorShowDialog = 146;
inline constexpr int kSettingsDialog = 130;
inline constexpr int kCursorArrow = 144;
inline constexpr int kCursorInvisible = 145;

// Mapping dialog controls.
inline constexpr int kMappingOk = 1077;
inline constexpr int kMappingCancel = 1078;
inline constexpr int kMappingApply = 1079;
inline constexpr int kMappingList = 1168;
inline constexpr int kMonitorNumberList = 1170;
inline constexpr int kMappingMonitorLabel = 1176;
inline constexpr int kTouchNumberList = 1179;
inline constexpr int kIdentifyButton = 1180;
inline constexpr int kMappingTouchLabel = 1181;
inline constexpr int kMappingGroup = 1219;
// A timer id, not a control number.
inline constexpr unsigned kIdentifyTimer = 1215;

// Settings dialog controls.
inline constexpr int kSettingsOk = 1077;
inline constexpr int kSettingsCancel = 1078;
inline constexpr int kSettingsApply = 1079;
// These three radios form one group in the settings template, which starts with the WS_GROUP on
// the first.
inline constexpr int kModeClickOnTouch = 1101;
inline constexpr int kModeClickOnRelease = 1102;
inline constexpr int kModeTouch = 1103;
inline constexpr int kEnableTouchCheck = 1104;
inline constexpr int kHideCursorCheck = 1105;
inline constexpr int kDoubleClickCheck = 1106;
inline constexpr int kRightClickCheck = 1107;
inline constexpr int kBeepCheck = 1108;
inline constexpr int kBeepOnTouch = 1109;
inline constexpr int kBeepOnRelease = 1110;
inline constexpr int kBeepBoth = 1111;
inline constexpr int kRightClickTimeSlider = 1112;
inline constexpr int kRightClickAreaSlider = 1113;
inline constexpr int kBeepSpeaker = 1114;
inline constexpr int kBeepDurationSlider = 1115;
inline constexpr int kBeepSoundCard = 1116;
inline constexpr int kDoubleClickTimeSlider = 1117;
inline constexpr int kBeepFrequencySlider = 1118;
inline constexpr int kDoubleClickAreaSlider = 1119;
inline constexpr int kBeepTypeLabel = 1140;  // names the two beep type radios
// The two point-count radios are one group of their own.
inline constexpr int kFourPoints = 1165;
inline constexpr int kTwentyFivePoints = 1166;
inline constexpr int kSmoothnessSlider = 1223;
inline constexpr int kAntishakeCheck = 1229;
inline constexpr int kDefaultSettings = 1230;

// Main dialog controls.
inline constexpr int kSettingsButton = 1083;
inline constexpr int kAboutButton = 1084;
inline constexpr int kHelpButton = 1085;
inline constexpr int kMappingButton = 1086;
inline constexpr int kCalibrateButton = 1087;
inline constexpr int kResetButton = 1088;
inline constexpr int kTouchscreenList = 1089;
inline constexpr int kLogo = 1090;
// The group box around the eight information statics 1091 and 1093 to 1099, whose numbers have no
// name here.
inline constexpr int kInfoGroup = 1092;
inline constexpr int kRegionButton = 1185;
// The spin beside Region Calibrate; the main dialog gives it the range -32767 to 32767 and starts
// it at 0.
inline constexpr int kRegionSpin = 1234;
inline constexpr int kExitButton = 1377;

// About dialog controls.
inline constexpr int kAboutOk = 1146;
inline constexpr int kFirmwareText = 1167;
inline constexpr int kCableLabel = 1225;
inline constexpr int kCableText = 1226;
inline constexpr int kBarcodeText = 1228;

// Orientation dialog controls.
inline constexpr int kOrientationList = 1232;
inline constexpr int kOrientationText = 1233;

// Language keys.
inline constexpr int kTextTitle = 1;
inline constexpr int kTextNoTouchscreen = 91;
inline constexpr int kTextManualMissing = 92;
inline constexpr int kTextNoManualProgram = 96;
// Captions of message boxes, paired with the texts above.
inline constexpr int kCaptionError = 121;
inline constexpr int kCaptionInformation = 122;
inline constexpr int kTextApplyFailed = 125;

// The message the device-notify callback posts to the main dialog.
inline constexpr unsigned kTouchscreenChange = 0x0400 + 115;  // WM_USER + 115

// Sizes the main dialog's path and configuration tables, and caps the count the enumeration
// reports.
inline constexpr int kMaxTouchscreens = 64;

}  // namespace cplclassic
