// The control panel program on a machine with the installed driver: YolCpl.exe started with its
// resources and English texts, driven by the pointer, the wheel, the caption's close box and its
// tray icon, and read back through what it shows.
#pragma once

#include <gtest/gtest.h>

#include "controlpanel/app/panel_artwork.h"
#include "desktop_test_support.h"
#include "panel_driver.h"
#include "panel_machine.h"
#include "platform/desktop/desktop.h"

namespace controlpanel::testing {

using app::PanelSnapshot;
using platform::window::Desktop;

class PanelProgram : public PanelMachine, public PanelDriver, public ::testing::Test {
  protected:
    explicit PanelProgram(platform::MachineOptions options = OnWindows(10, 0))
        : PanelMachine(options), PanelDriver(machine_) {
        machine_.Component<Desktop>();  // the window system the program finds running
        InstallEnglishTexts();
        app::RegisterPanelResources(machine_);
    }
};

}  // namespace controlpanel::testing
