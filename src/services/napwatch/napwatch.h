// Napwatch: the service that disables the serial touchscreens before the computer sleeps and
// enables them again after it wakes, so that their driver closes and reopens its COM ports around
// sleep. It listens for power broadcasts on a hidden window.
#pragma once

#include "platform/core/win32_base.h"
#include "platform/services/win32_services.h"
#include "platform/window/window_types.h"

namespace napwatch {

using namespace platform::win32;

inline constexpr char kServiceName[] = "Napwatch";
inline constexpr char kImageName[] = "Napwatch.exe";

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
void ServiceMain(DWORD argc, LPWSTR* argv);
void ServiceCtrlHandler(DWORD control);
LRESULT PowerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Disables (0) the enabled serial touchscreen on each listed COM port (ListComPorts), paired by
// the port its driver opened, and records it; or enables (non-zero) every recorded one. One the
// user disabled stays as it is.
void SetAllSerialDevicesState(BOOL enable);

}  // namespace napwatch
