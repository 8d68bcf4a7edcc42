// The notes a run adds on stderr when something looks wrong, each naming what went wrong from
// what the driver logged and kept: its bring-up's debug lines, the frame length its engine reads,
// the transfers a recording holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device_plan.h"
#include "platform/core/debug_output.h"
#include "yol/screen_property.h"

namespace yolsim {

// "0x" and four upper-case hex digits, as the notes and the device lines write a product id.
std::string Hex4(unsigned value);

// Why the bring-up of a USB device of `productId` failed, from the debug lines of the thread that
// brought it up: the lines that tell a failure, before the driver's "not ready" line, each quoted.
// Empty when the driver wrote none.
std::string BringUpFailure(const platform::DebugOutput& debug, std::uint16_t productId);

// Notes on the plan before play: steps off the screen (the controller clamps them), steps and
// recorded transfers after the end of play (they do not play), a recording without a transfer.
std::vector<std::string> PlanNotes(const DevicePlan& plan, const yol::ScreenProperty& screen,
                                   std::uint32_t endMs);

// What the driver made of a device at the end, for a device that was sent transfers but gave no
// report.
struct DeviceOutcome {
    const DevicePlan* plan = nullptr;
    bool usb = false;  // its own USB controller, served by the USB driver
    bool started = false;
    bool ready = false;
    std::string bringUpFailure;             // BringUpFailure's answer, at bring-up
    std::uint32_t expectedFrameLength = 0;  // bytes the engine reads per frame; 0 when none
    std::int32_t lastTransferLength = 0;
    yol::ScreenProperty screen{};
};

// The reason in one phrase ("its driver's bring-up failed: ...").
std::string WhyNoReport(const DeviceOutcome& outcome);

}  // namespace yolsim
