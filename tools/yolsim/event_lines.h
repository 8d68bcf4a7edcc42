// Prints what the machine and its programs do, as they do it, on the run's one clock: each beep
// and sound, each entry of the system event log, and each orientation a device's driver is told.
// Its listeners are taken away when it goes (or at Stop).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/hid/hid_class.h"
#include "report_printer.h"

namespace yolsim {

class EventLines {
  public:
    EventLines(platform::Machine& machine, ReportPrinter& printer);
    ~EventLines();
    EventLines(const EventLines&) = delete;
    EventLines& operator=(const EventLines&) = delete;

    // The orientations the device's driver is told print under `name` (a device started afresh
    // after a wake is watched again).
    void WatchDevice(const std::shared_ptr<platform::hid::HidDevice>& device,
                     const std::string& name);
    // Nothing more prints.
    void Stop();

  private:
    platform::Machine& machine_;
    ReportPrinter& printer_;
    std::vector<std::weak_ptr<platform::hid::HidDevice>> watched_;
};

}  // namespace yolsim
