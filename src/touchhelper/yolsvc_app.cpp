/*
 * Runs the helper program. InitInstance sets up the common controls and the registry key name,
 * then claims the single-instance mutex. It then shows the helper dialog modally until the dialog
 * closes. Returning FALSE ends the application on both paths.
 */
#include "touchhelper/yolsvc_app.h"

#include <algorithm>
#include <array>

#include "platform/core/win32_base.h"
#include "platform/desktop/common_controls.h"
#include "platform/window/win32_window.h"
#include "touchhelper/yolsvc_dlg.h"

namespace touchhelper {
namespace {

using namespace platform::win32;

constexpr DWORD kAllCommonControls = 0xFF;
constexpr char kRegistryKey[] = "USB Touchscreen Service";

}  // namespace

std::string ApplicationName() {
    std::array<char, 260> path{};
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // Clipping the length to 259 keeps a truncated module path a valid string.
    std::string name(path.data(), std::min<std::size_t>(length, path.size() - 1));
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    // The dot is searched after the folder is removed, so a dot in a folder name is never taken;
    // for example, C:\Tools\YolSvc.exe gives YolSvc.
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) {
        name.erase(dot);
    }
    return name;
}

BOOL CYolSvcApp::InitInstance() {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), kAllCommonControls};
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();
    registryKey_ = kRegistryKey;

    // Held until the process ends: the instance's claim for this user.
    const HANDLE instance = CreateMutexA(nullptr, FALSE, ApplicationName().c_str());
    // A null handle also counts as another instance; in either case the new process posts quit and
    // stops.
    if (instance == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        if (const HWND first = FindWindowA(nullptr, kYolSvcCaption)) {
            SetForegroundWindow(first);
        }
        if (instance != nullptr) {
            CloseHandle(instance);
        }
        PostQuitMessage(0);
        return FALSE;
    }
    CYolSvcDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

int YolSvcMain() {
    CYolSvcApp app;
    return app.Main();
}

}  // namespace touchhelper
