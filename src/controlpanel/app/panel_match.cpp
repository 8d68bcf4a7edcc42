// The main window's side of the mapping: its window, the Match button and what it shows.
#include "controlpanel/app/panel_window.h"
#include "panelshared/language_texts.h"

namespace controlpanel::app {

namespace {

// Language text shown after the Match window starts on Windows 8.1 or 10.
constexpr int kTextWindowsOwnMapping = 191;

}  // namespace

void CYolCplDlg::CreateAttachWindow() {
    attach_.Create(this, flags, &devices);
}

void CYolCplDlg::StartMatch() {
    // Without a selected touchscreen, the attach window is never started.
    if (SelectedDevice() == nullptr) {
        ShowInformation(panelshared::kTextNoTouchscreen);
        return;
    }
    // The Windows note appears only when StartAttach reports success.
    if (attach_.StartAttach() && flags.isWin81Or10) {
        ShowInformation(kTextWindowsOwnMapping);
    }
}

void CYolCplDlg::FillAttachView(AttachView& view) const {
    view.window = attach_.GetSafeHwnd();
    view.active = attach_.IsActive();
    view.currentMonitor = attach_.CurrentMonitor();
    view.walkState = attach_.WalkState();
    view.mappingChanged = attach_.MappingChanged();
    // Cleared first, so a reused view holds only the current monitors, in the attach window's
    // order.
    view.monitorNames.clear();
    for (const CAttachDlg::MonitorRecord& monitor : attach_.Monitors()) {
        view.monitorNames.push_back(monitor.name);
    }
}

}  // namespace controlpanel::app
