// The serial touchscreens as device setup sees them: present devices of the setup class
// "HIDClass" whose first hardware id holds "SERDEV\VID_7C19&PID_0082", counted from 0 in the
// order the class enumerates (their ordinal), and the property change that disables or enables
// one. The services that switch them pass where their messages go.
#pragma once

#include <functional>

#include "platform/hid/win32_setup.h"

namespace serialdevices {

using namespace platform::win32;

inline constexpr char kSerialTouchHardwareId[] = "SERDEV\\VID_7C19&PID_0082";
// The bytes a description or hardware id is read into, terminator included.
inline constexpr DWORD kPropertyBytes = 512;

// Where the routines' texts go: the debug output, or the event log.
using MessageSink = void (*)(const char* text);

// Calls visit(set, device) for every present serial touch device, in enumeration order, until it
// returns false. Pauses 10 ms after reading each device's properties, as the class is walked.
void ForEachSerialTouchDevice(const std::function<bool(HDEVINFO, SP_DEVINFO_DATA&)>& visit);

// Disables or enables one device through the class installer; true when both calls succeeded.
// A failure writes "Device Enable failed, you can do this yourself..." (or Disable); an enable
// that asks for a restart writes "Device need to restart computer...".
bool ChangeDeviceState(HDEVINFO set, PSP_DEVINFO_DATA device, BOOL enable, MessageSink sink);

// The serial touch device at that ordinal; an ordinal no device reaches changes nothing. True
// when a device was reached and its state changed.
bool SetSerialHidDeviceState(int ordinal, BOOL enable, MessageSink sink);

// A text property (description, friendly name, first hardware id) read into a bounded,
// terminated buffer; empty when it cannot be read whole.
void ReadTextProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property,
                      char (&text)[kPropertyBytes]);
void UpperCase(char* text);

}  // namespace serialdevices
