// Registry access for drivers: the service's Parameters key, a device's hardware key, subkeys,
// REG_DWORD values and text values.
#pragma once

#include <cstdint>

#include "platform/core/registry.h"
#include "platform/kernel/ntstatus.h"
#include "platform/kernel/wdf_device.h"
#include "platform/kernel/wdf_driver.h"

namespace platform::kernel {

using ACCESS_MASK = std::uint32_t;

class WdfKey : public WdfObject {
  public:
    explicit WdfKey(RegKey key) : key_(std::move(key)) {}
    const RegKey& Key() const { return key_; }

  private:
    RegKey key_;
};
using WDFKEY = WdfKey*;

inline constexpr std::uint32_t PLUGPLAY_REGKEY_DEVICE = 1;
inline constexpr std::uint32_t REG_OPTION_NON_VOLATILE = 0;
inline constexpr std::uint32_t REG_OPTION_VOLATILE = 1;
inline constexpr ACCESS_MASK KEY_ALL_ACCESS_MASK = 0x000F003F;
inline constexpr ACCESS_MASK KEY_READ_MASK = 0x00020019;

// HKLM\SYSTEM\CurrentControlSet\Services\<service>\Parameters, created when missing.
NTSTATUS WdfDriverOpenParametersRegistryKey(WDFDRIVER driver, ACCESS_MASK access,
                                            const WDF_OBJECT_ATTRIBUTES* attributes, WDFKEY* key);
// HKLM\SYSTEM\CurrentControlSet\Enum\<instance>\Device Parameters, created when missing.
NTSTATUS WdfDeviceOpenRegistryKey(WDFDEVICE device, std::uint32_t keyType, ACCESS_MASK access,
                                  const WDF_OBJECT_ATTRIBUTES* attributes, WDFKEY* key);
NTSTATUS WdfRegistryCreateKey(WDFKEY parent, PCUNICODE_STRING name, ACCESS_MASK access,
                              std::uint32_t options, std::uint32_t* disposition,
                              const WDF_OBJECT_ATTRIBUTES* attributes, WDFKEY* key);
// A null parent opens the full path "\Registry\Machine\<path>".
NTSTATUS WdfRegistryOpenKey(WDFKEY parent, PCUNICODE_STRING name, ACCESS_MASK access,
                            const WDF_OBJECT_ATTRIBUTES* attributes, WDFKEY* key);
// STATUS_OBJECT_NAME_NOT_FOUND when the value does not exist.
NTSTATUS WdfRegistryQueryULong(WDFKEY key, PCUNICODE_STRING name, std::uint32_t* value);
NTSTATUS WdfRegistryAssignULong(WDFKEY key, PCUNICODE_STRING name, std::uint32_t value);
// A REG_SZ value.
NTSTATUS WdfRegistryAssignUnicodeString(WDFKEY key, PCUNICODE_STRING name, PCUNICODE_STRING value);
void WdfRegistryClose(WDFKEY key);

}  // namespace platform::kernel
