/*
 * Runs one panel at a time. InitInstance looks for a top-level window marked with the running
 * property. When it finds one, it shows that window, brings it forward and posts it the Setting
 * command, then returns. Otherwise it runs a new CYolCplDlg modally as the main window.
 */
#include "controlpanel/app/yolcpl_app.h"

#include "controlpanel/app/panel_window.h"

namespace controlpanel::app {

using namespace platform::win32;

namespace {

// Stops the enumeration at the first window whose property is 1 and stores that window through
// `found`.
BOOL FindRunningPanel(HWND window, LPARAM found) {
    if (GetPropA(window, kRunningProperty) == reinterpret_cast<HANDLE>(std::uintptr_t{1})) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

BOOL CYolCplApp::InitInstance() {
    HWND running = nullptr;
    EnumWindows(&FindRunningPanel, reinterpret_cast<LPARAM>(&running));
    if (running != nullptr) {
        ShowWindow(running, SW_SHOWNORMAL);
        SetForegroundWindow(running);
        // It was hidden in the tray: it shows as "&Setting" would show it.
        PostMessageA(running, WM_COMMAND, kSettingCommand, 0);
        return FALSE;
    }
    RegisterWindowMessageA("DriverConfigChanged");
    CYolCplDlg dialog;
    m_pMainWnd = &dialog;
    // Blocks until the panel closes. InitInstance returns FALSE in both branches.
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

int RunYolCpl() {
    CYolCplApp app;
    return app.Main();
}

}  // namespace controlpanel::app
