// The classic panel's own resources: its dialog templates in dialog units, and the bitmaps and
// icon bound into its program file ("YolCplClassic.exe").
#pragma once

#include <string_view>

#include "platform/desktop/win32_controls.h"
#include "platform/framework/dialog_template.h"

namespace platform {
class Machine;
}

namespace cplclassic {

const platform::framework::DialogTemplate& MainDialogTemplate();
const platform::framework::DialogTemplate& AboutDialogTemplate();
const platform::framework::DialogTemplate& OrientationDialogTemplate();
const platform::framework::DialogTemplate& MappingDialogTemplate();
const platform::framework::DialogTemplate& MonitorShowDialogTemplate();
const platform::framework::DialogTemplate& SettingsDialogTemplate();

// The touchscreen pictures of the icon lists: image 0 bitmap 137 (magenta transparent), image 1
// bitmap 138 (black transparent). The caller destroys the list.
platform::win32::HIMAGELIST MakeTouchscreenImages();

// Binds bitmaps 137 (touchscreen, magenta key), 138 (calibrated touchscreen, black key), 141
// (logo), icon 128 and cursors 144 (arrow) and 145 (invisible) into the program file of that
// name.
void RegisterClassicResources(platform::Machine& machine, std::string_view programFile);

}  // namespace cplclassic
