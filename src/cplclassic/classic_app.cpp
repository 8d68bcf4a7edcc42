#include "cplclassic/classic_app.h"

#include <algorithm>
#include <array>

#include "cplclassic/classic_ids.h"
#include "cplclassic/classic_main_dlg.h"
#include "panelshared/language_texts.h"
#include "platform/core/win32_base.h"
#include "platform/core/win32_registry.h"
#include "platform/desktop/common_controls.h"
#include "platform/window/win32_window.h"

namespace cplclassic {

namespace {

using namespace platform::win32;

std::string ApplicationName() {
    std::array<char, 260> path{};
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    std::string name(path.data(), std::min<std::size_t>(length, path.size() - 1));
    if (const std::size_t slash = name.find_last_of("\\/"); slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos) {
        name.erase(dot);
    }
    return name;
}

// The running instance's main dialog: the window of another process carrying the main
// dialog's property. An empty title from a language file without key 1 then raises nothing
// unrelated.
BOOL FindFirst(HWND window, LPARAM param) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() && GetPropA(window, kMainWindowProperty) != nullptr) {
        *reinterpret_cast<HWND*>(param) = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

BOOL CYolCplApp::InitInstance() {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), 0xFF};
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();
    RegisterWindowMessageA("DriverConfigChanged");
    const HANDLE instance = CreateMutexA(nullptr, FALSE, ApplicationName().c_str());
    if (instance == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        HWND first = nullptr;
        EnumWindows(&FindFirst, reinterpret_cast<LPARAM>(&first));
        if (first != nullptr) {
            SetForegroundWindow(first);
        }
        if (instance != nullptr) {
            CloseHandle(instance);
        }
        PostQuitMessage(0);
        return FALSE;
    }
    {
        CYolCplDlg dialog;
        m_pMainWnd = &dialog;
        dialog.DoModal();
        m_pMainWnd = nullptr;
    }
    CloseHandle(instance);
    return FALSE;
}

int YolCplClassicMain() {
    CYolCplApp app;
    return app.Main();
}

}  // namespace cplclassic
