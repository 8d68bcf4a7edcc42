// Rayminder: the service that starts the system's tablet input service again whenever a
// touchscreen's HID interface (vendor 7C19) arrives or leaves while that service is stopped, and
// keeps a time-stamped trace of its steps in "IRDbgFile.ica" beside its program.
#pragma once

#include <cstdarg>

#include "platform/core/win32_base.h"
#include "platform/core/win32_types.h"
#include "platform/services/win32_services.h"
#include "platform/window/device_broadcast.h"
#include "platform/window/window_types.h"

namespace rayminder {

using namespace platform::win32;

inline constexpr char kServiceName[] = "Rayminder";
inline constexpr char kImageName[] = "Rayminder.exe";
inline constexpr char kLogFileName[] = "IRDbgFile.ica";
inline constexpr char kTabletService[] = "TabletInputService";
// A log file above this size is started afresh.
inline constexpr DWORD kLogFileLimit = 0x300000;
// One log line, CR LF included.
inline constexpr DWORD kLogLineLimit = 1023;
// How long the wait for the tablet service may last, and its shortest pause between queries.
inline constexpr DWORD kTabletWaitLimitMs = 60000;
inline constexpr DWORD kTabletQueryPauseMs = 100;

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
void ServiceMain(DWORD argc, LPWSTR* argv);
void ServiceCtrlHandler(DWORD control);
LRESULT WinProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void SetServiceToRun();
bool DoRegisterDeviceInterface(HWND window, GUID classGuid, HDEVNOTIFY* notification);

void WriteDebugLog(const char* format, ...);
bool AppendToFile(const char* path, const void* bytes, DWORD length, DWORD disposition);
// The running program's folder with its trailing backslash; empty when the path has none or
// does not fit.
void GetModuleFolder(char* buffer, DWORD size);

}  // namespace rayminder
