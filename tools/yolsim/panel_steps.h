// The steps of a scenario's panel, given in order to a control panel program: each step, then a
// picture of what it shows (every monitor too after a touch or a key). A panel says how it takes
// them: Run(step) -> bool, Ended(), Picture(what) and MonitorPictures(what).
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "output_places.h"
#include "platform/desktop/desktop.h"
#include "play_stop.h"
#include "scenario.h"

namespace yolsim {

// The panel's window as DIR/panel-NN-<what>.png, NN counting the pictures taken.
inline void SavePanelPicture(platform::Machine& machine, platform::win32::HWND window,
                             const std::filesystem::path& dir, unsigned& taken,
                             const std::string& what) {
    machine.Clock().Sleep(50);  // what was posted is painted
    auto picture = machine.Component<platform::window::Desktop>().WindowPicture(window);
    if (!picture)
        return;
    char name[96];
    std::snprintf(name, sizeof name, "panel-%02u-%s.png", taken++, what.c_str());
    if (!platform::window::Desktop::SavePng(picture.get(), dir / name))
        throw OutputWriteError("cannot write " + (dir / name).string());
}

inline const char* StepName(const PanelStep& step) {
    switch (step.kind) {
        case PanelStep::Kind::Click:
            return "click";
        case PanelStep::Kind::ClickAt:
            return "click-at";
        case PanelStep::Kind::Wheel:
            return "wheel";
        case PanelStep::Kind::CloseBox:
            return "close-box";
        case PanelStep::Kind::MinimizeBox:
            return "minimize-box";
        case PanelStep::Kind::Tray:
            return "tray";
        case PanelStep::Kind::Touch:
            return "touch";
        case PanelStep::Kind::Key:
            return "key";
        case PanelStep::Kind::Report:
            return "report";
        case PanelStep::Kind::Calibrate:
            return "calibrate";
    }
    return "step";
}

// The number of steps given before the program ended (or all of them).
template <class Panel>
std::size_t PlaySteps(platform::Machine& machine, Panel& panel, const PanelPlan& plan,
                      const std::function<void(const std::string&)>& status) {
    std::size_t done = 0;
    for (const PanelStep& step : plan.steps) {
        machine.Component<PlayStop>().Check();
        if (panel.Ended())
            break;
        if (!panel.Run(step))
            status(std::string("note: panel step ") + std::to_string(done) + " (" + StepName(step) +
                   ") could not be given");
        ++done;
        panel.Picture(StepName(step));
        if (step.kind == PanelStep::Kind::Touch || step.kind == PanelStep::Kind::Key)
            panel.MonitorPictures(StepName(step));
    }
    return done;
}

}  // namespace yolsim
