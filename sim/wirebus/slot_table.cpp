/*
 * Reads and writes the slot table in the machine's registry under the local machine root. Writers
 * open the key with create, so configuring a fresh machine makes the key. Readers only open it, so
 * a missing key reads as absent instead of being created. ConfigureSlot writes the slot's COM
 * value and sets the slot's configured bit in DeviceCount, keeping the other bits.
 */
#include "wirebus/slot_table.h"

#include <array>

#include "platform/core/machine.h"
#include "platform/core/registry.h"

namespace sim::wirebus {

namespace {

constexpr std::array<const char*, kSlotCount> kComValueNames = {
    "ComOfDevice1", "ComOfDevice2", "ComOfDevice3", "ComOfDevice4", "ComOfDevice5"};

bool OpenTable(platform::Machine& machine, platform::RegKey& key, bool create) {
    const std::uint32_t error =
        create ? machine.Registry().Create(platform::RootKey::LocalMachine, kSlotTableKey, key)
               : machine.Registry().Open(platform::RootKey::LocalMachine, kSlotTableKey, key);
    // A registry error code of 0 is success.
    return error == 0;
}

}  // namespace

const char* ComValueName(int slot) {
    return slot >= 1 && slot <= kSlotCount ? kComValueNames[static_cast<std::size_t>(slot - 1)]
                                           : "";
}

bool ConfigureSlot(platform::Machine& machine, int slot, int com) {
    if (slot < 1 || slot > kSlotCount || com < 1 || com > 256)
        return false;
    platform::RegKey key;
    if (!OpenTable(machine, key, true))
        return false;
    std::uint32_t count = 0;
    // An unreadable count starts from 0 instead of failing the call.
    if (key.GetDword(kDeviceCountValue, count) != 0)
        count = 0;
    key.SetDword(ComValueName(slot), static_cast<std::uint32_t>(com));
    // OR keeps the bits already set, the in-use bits from 16 up included: slot 3 on a count of 0x1
    // gives 0x5.
    key.SetDword(kDeviceCountValue, count | (1u << (slot - 1)));
    return true;
}

void SetDeviceCount(platform::Machine& machine, std::uint32_t deviceCount) {
    platform::RegKey key;
    if (OpenTable(machine, key, true))
        key.SetDword(kDeviceCountValue, deviceCount);
}

std::optional<std::uint32_t> DeviceCount(platform::Machine& machine) {
    platform::RegKey key;
    std::uint32_t count = 0;
    if (!OpenTable(machine, key, false) || key.GetDword(kDeviceCountValue, count) != 0)
        return std::nullopt;
    return count;
}

int ComOfSlot(platform::Machine& machine, int slot) {
    platform::RegKey key;
    std::uint32_t com = 0;
    // A bad slot, a missing key and a missing value all give 0.
    if (slot < 1 || slot > kSlotCount || !OpenTable(machine, key, false) ||
        key.GetDword(ComValueName(slot), com) != 0)
        return 0;
    return static_cast<int>(com);
}

}  // namespace sim::wirebus
