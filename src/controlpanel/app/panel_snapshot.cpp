/*
 * Lets another thread find the running panel's main window by its marker property, ask it to fill
 * a PanelSnapshot through a message with a five-second timeout, and turn a hit code into the
 * centre point of its item. FillSnapshot is the window-side half: on the window's own thread it
 * copies the tab state, the touchscreen list, the two text lines, every item's view and the attach
 * view.
 */
#include "controlpanel/app/panel_snapshot.h"
#include "controlpanel/app/panel_ids.h"

#include "controlpanel/app/panel_window.h"

namespace controlpanel::app {

namespace {

// Returning FALSE stops the enumeration at the first window whose property equals 1. If no window
// matches, found stays null.
BOOL FindMarked(HWND window, LPARAM found) {
    if (GetPropA(window, kRunningProperty) == reinterpret_cast<HANDLE>(std::uintptr_t{1})) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// The item that gives each hit code (codes 1..57), 0 for none.
constexpr std::array<int, 58> kItemOfCode = {
    0,  2,  3,  4,  5,  6,  7,  8,  9,  11, 16, 10, 12, 13, 14, 15, 18, 17, 19, 20,
    21, 22, 23, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 24, 25, 26, 27, 28, 29, 40,
    41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 30, 31, 32, 33, 34, 35, 36, 37};

}  // namespace

HWND FindPanelWindow() {
    HWND found = nullptr;
    EnumWindows(&FindMarked, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool ReadPanelSnapshot(HWND window, PanelSnapshot& snapshot) {
    DWORD_PTR answer = 0;
    // True only when the call completed and the window answered 1. A hung window, a timeout after
    // 5000 ms or any other answer gives false.
    return SendMessageTimeoutA(window, kReadSnapshot, 0, reinterpret_cast<LPARAM>(&snapshot),
                               SMTO_ABORTIFHUNG, 5000, &answer) != 0 &&
           answer == 1;
}

bool ItemCentreOfCode(const PanelSnapshot& snapshot, int code, POINT& centre) {
    // The table maps codes 1 through 57, so for example code 10 gives item 16. Index 0 and any
    // code outside that range give false.
    if (code < 1 || code >= static_cast<int>(kItemOfCode.size())) {
        return false;
    }
    const RECT& rect = snapshot.items[static_cast<std::size_t>(kItemOfCode[code])].rect;
    // An empty or inverted rectangle means the item is not shown, so there is no point to report.
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        return false;
    }
    // The halves are integer ones: for example, left 10 and right 31 give x 20.
    centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    return true;
}

void CYolCplDlg::FillSnapshot(PanelSnapshot& snapshot) const {
    snapshot.currentTab = currentTab;
    snapshot.currentSubTab = currentSubTab;
    snapshot.currentTheme = currentTheme;
    snapshot.hiddenToTray = hiddenToTray;
    const SkinList& list = items[kTouchscreenListItem].list;
    snapshot.listOpen = list.open != 0;
    snapshot.listRowRect = list.rowRect;
    snapshot.entries.clear();
    // Entries are copied until the first index that holds none, so a gap in the list ends the
    // copy.
    for (int i = 0; list.HoldsEntry(i); ++i) {
        snapshot.entries.push_back(list.entries[static_cast<std::size_t>(i)]);
    }
    snapshot.selectedEntry = list.selectedEntry;
    snapshot.versionLine = items[kVersionLineItem].text;
    snapshot.informationLine = items[kInformationLineItem].text;
    // Each item is written to the same index in the snapshot's fixed array of 66, so items must
    // hold no more than 66 entries.
    for (std::size_t i = 0; i < items.size(); ++i) {
        PanelItemView& view = snapshot.items[i];
        view.rect = items[i].rect;
        view.text = items[i].text;
        view.caption = skin::Caption(items[i]);
        view.state = items[i].state;
        view.enabled = items[i].enabled != 0;
        view.selected = items[i].selected != 0;
        view.value = items[i].value;
    }
    FillAttachView(snapshot.attach);
}

}  // namespace controlpanel::app
