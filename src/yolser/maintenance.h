// Keeping the link alive: the idle check that wakes a silent controller, the reset thread that
// reopens the port after read errors, and the switch to another COM port.
#pragma once

#include "yolser/driver_context.h"

namespace yolser {

// The periodic idle check (standard controller): every SETMODETIME seconds.
wdf::NTSTATUS StartIdleTimer(DEVICE_CONTEXT& ctx);
void EvtIdleWorkItem(wdf::WDFWORKITEM item);

// Starts the reset thread unless one runs; it ends once the port is open again, or when the
// device is cleaned up (StopResetThread waits for it).
void StartResetThread(DEVICE_CONTEXT& ctx);
void StopResetThread(DEVICE_CONTEXT& ctx);

}  // namespace yolser
