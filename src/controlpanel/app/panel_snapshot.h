// What the running panel shows, read from another thread (a test, yolsim): the main window fills
// the record on its own thread, so nothing is read while it paints.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/window/window_types.h"

namespace controlpanel::app {

struct PanelItemView {
    platform::win32::RECT rect{};
    std::string text;
    std::string caption;  // as drawn: the text with its value and unit
    int state = 0;
    bool enabled = true;
    bool selected = false;
    int value = 0;  // a slider's
};

// The mapping window as it stands.
struct AttachView {
    platform::win32::HWND window = nullptr;
    bool active = false;
    int currentMonitor = -1;
    int walkState = 0;  // 1 awaiting a touch, 0 awaiting Enter, 2 finished
    bool mappingChanged = false;
    std::vector<std::string> monitorNames;
};

struct PanelSnapshot {
    int currentTab = 0;
    int currentSubTab = 0;
    int currentTheme = 0;
    bool hiddenToTray = false;
    bool listOpen = false;
    platform::win32::RECT listRowRect{};  // where the list's first row is drawn
    std::vector<std::string> entries;
    int selectedEntry = -1;
    std::string versionLine;
    std::string informationLine;
    std::array<PanelItemView, 66> items;
    AttachView attach;
};

// The main window of the running panel (its "YOLCPL" property is 1); null when none runs.
platform::win32::HWND FindPanelWindow();
// False when the window does not answer.
bool ReadPanelSnapshot(platform::win32::HWND window, PanelSnapshot& snapshot);

// The client point at the centre of the item with the hit code (the main window's codes);
// false for a code no shown item gives.
bool ItemCentreOfCode(const PanelSnapshot& snapshot, int code, platform::win32::POINT& centre);

}  // namespace controlpanel::app
