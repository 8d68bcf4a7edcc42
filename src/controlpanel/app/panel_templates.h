// The control panel's dialog templates: the main window (102) and its pages, which hold only
// hidden placeholders whose rectangles say where the drawn items go.
#pragma once

#include "platform/framework/dialog_template.h"

namespace controlpanel::app {

inline constexpr int kMainTemplate = 102;
inline constexpr int kCalibrationPage = 129;
inline constexpr int kSettingPage = 130;
inline constexpr int kDetectionPage = 131;
inline constexpr int kSupportPage = 132;
inline constexpr int kOptionPage = 134;
inline constexpr int kModePage = 135;
inline constexpr int kSoundPage = 136;
inline constexpr int kAttachTemplate = 137;  // the mapping window, without placeholders

// The template of an id above; the main window's for any other.
const platform::framework::DialogTemplate& PanelTemplate(int id);

}  // namespace controlpanel::app
