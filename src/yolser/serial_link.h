// The link to the COM port: the port opened by name as a remote target, the line configured, one
// one-byte read kept outstanding, writes sent without waiting, and what a completed frame does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yolser/driver_context.h"

namespace yolser {

// A first open claims a COM slot and tries 10 times, 1000 ms apart; a reconnect tries once.
wdf::NTSTATUS OpenSerialTarget(DEVICE_CONTEXT& ctx, bool reconnect);
// Stops the target cancelling what was sent, closes and deletes it.
void DeleteSerialTarget(DEVICE_CONTEXT& ctx);
wdf::NTSTATUS OpenSerialPort(DEVICE_CONTEXT& ctx);
wdf::NTSTATUS ConfigureSerialPort(DEVICE_CONTEXT& ctx);
void CloseSerialPort(DEVICE_CONTEXT& ctx);
wdf::NTSTATUS SendPortMajorFunction(DEVICE_CONTEXT& ctx, std::uint8_t major);

// The work item that starts each next read (made once per device).
wdf::NTSTATUS CreateReadWorkItem(DEVICE_CONTEXT& ctx);
// The one-byte read: its request, memory and work item are made once and reused for every byte.
wdf::NTSTATUS StartSerialRead(DEVICE_CONTEXT& ctx);
void QueueSerialRead(DEVICE_CONTEXT& ctx);
// Sends a copy of the bytes (the caller's buffer may be gone before the write completes).
wdf::NTSTATUS StartSerialWrite(DEVICE_CONTEXT& ctx, const std::uint8_t* data, std::size_t length);

void WaitMilliseconds(std::uint32_t ms);

// The read completion and what a whole frame does; public for tests and benchmarks that drive
// the framer without a port.
void EvtSerialReadComplete(wdf::WDFREQUEST request, wdf::WDFIOTARGET target, void* params,
                           void* context);
void HandleReceivedByte(DEVICE_CONTEXT& ctx, std::uint8_t byte);

}  // namespace yolser
