// The loop of a system box that waits for a person (a message box, a popup menu): the calling
// thread keeps handling its windows' messages until the event is set. False when the program
// ends first; a WM_QUIT taken meanwhile is posted again for the loop outside.
#pragma once

#include "platform/core/win32_types.h"

namespace platform::window {

bool PumpUntilSet(win32::HANDLE event);

}  // namespace platform::window
