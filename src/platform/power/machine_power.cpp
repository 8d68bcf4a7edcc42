/*
 * Puts the machine to sleep and wakes it. Suspend tells the windows before the devices sleep, and
 * Resume wakes the devices before telling the windows. An atomic flag lets only the first of
 * repeated calls act.
 */
#include "platform/power/machine_power.h"

#include "platform/core/machine.h"
#include "platform/pnp/pnp_manager.h"
#include "platform/window/window_manager.h"

namespace platform::power {

MachinePower::MachinePower(Machine& machine) : machine_(machine) {}

void MachinePower::Broadcast(std::uintptr_t event) {
    auto& windows = machine_.Component<window::WindowManager>();
    win32::LRESULT ignored = 0;
    // Each window gets up to kBroadcastAnswerMs to answer, and the answer is ignored.
    windows.Send(win32::HWND_BROADCAST, win32::WM_POWERBROADCAST, event, 0, kBroadcastAnswerMs,
                 &ignored);
}

void MachinePower::Suspend() {
    // exchange reads and sets in one step, so only one of two racing calls proceeds.
    if (suspended_.exchange(true)) {
        return;
    }
    Broadcast(win32::PBT_APMSUSPEND);
    machine_.Component<pnp::PnpManager>().SuspendDevices();
}

void MachinePower::Resume() {
    if (!suspended_.exchange(false)) {
        return;
    }
    machine_.Component<pnp::PnpManager>().ResumeDevices();
    Broadcast(win32::PBT_APMRESUMEAUTOMATIC);
}

}  // namespace platform::power
