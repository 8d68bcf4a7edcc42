// The serial touch devices a suspend disabled, kept in the registry under the service's key so
// that the wake enables them even when the service was restarted in between. Each value is named
// by a device's instance id and holds the port it stood on.
#pragma once

#include <string>
#include <vector>

namespace napwatch {

inline constexpr char kSleepRecordKey[] =
    "SYSTEM\\CurrentControlSet\\Services\\Napwatch\\Parameters\\DisabledForSleep";
// At most this many entries are read back; a device has one entry however often it sleeps.
inline constexpr int kSleepRecordRoom = 128;

// False when the record could not be written: the device is then not to be disabled.
bool RememberDisabled(const std::string& instanceId, const std::string& portName);
void ForgetDisabled(const std::string& instanceId);
// The instance ids recorded, in the order they were written.
std::vector<std::string> RecordedDisabled();

}  // namespace napwatch
