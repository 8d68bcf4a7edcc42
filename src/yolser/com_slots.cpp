/*
 * Keeps the COM-slot table in step across all devices of the driver. Each update takes the
 * driver-wide fast mutex, opens the table key and scans the five slots in order, stopping at the
 * first slot that settles the operation. A claim marks the first slot holding the configured port
 * if that slot is free. If a free configured slot of another port comes first, the claim moves the
 * device to that port instead. A release clears the in-use bit of the device's slot. A mark sets
 * that bit, or writes the device's number into an empty configured slot. If the key cannot be
 * opened, nothing changes.
 */
#include "yolser/com_slots.h"

#include <string>

namespace yolser {

using namespace platform::kernel;

namespace {

// Closes the key however the update ends.
class SlotKey {
  public:
    // A failed open leaves key_ null, which IsOpen reports, and the update then returns without
    // touching the table.
    SlotKey() {
        const UNICODE_STRING path{kComSlotKeyPath};
        if (!NT_SUCCESS(WdfRegistryOpenKey(nullptr, &path, KEY_ALL_ACCESS_MASK,
                                           WDF_NO_OBJECT_ATTRIBUTES, &key_)))
            key_ = nullptr;
    }
    ~SlotKey() {
        if (key_ != nullptr)
            WdfRegistryClose(key_);
    }
    SlotKey(const SlotKey&) = delete;
    SlotKey& operator=(const SlotKey&) = delete;

    bool IsOpen() const { return key_ != nullptr; }
    // A missing or unreadable value reads as 0, the same as an empty slot or a DeviceCount with no
    // bits set.
    std::uint32_t Read(const std::string& name) const {
        const UNICODE_STRING text{name};
        std::uint32_t value = 0;
        if (!NT_SUCCESS(WdfRegistryQueryULong(key_, &text, &value)))
            return 0;
        return value;
    }
    void Write(const std::string& name, std::uint32_t value) const {
        const UNICODE_STRING text{name};
        WdfRegistryAssignULong(key_, &text, value);
    }

  private:
    WDFKEY key_ = nullptr;
};

// Holds the driver's slot lock for one update.
class SlotLock {
  public:
    // One mutex in the driver record serialises the updates of every device, so two devices cannot
    // both take the same free slot.
    explicit SlotLock(DRIVER_CONTEXT& driver) : mutex_(driver.slotLock) {
        ExAcquireFastMutex(&mutex_);
    }
    ~SlotLock() { ExReleaseFastMutex(&mutex_); }
    SlotLock(const SlotLock&) = delete;
    SlotLock& operator=(const SlotLock&) = delete;

  private:
    FAST_MUTEX& mutex_;
};

}  // namespace

void UpdateComSlots(ComSlotOperation operation, DEVICE_CONTEXT& ctx) {
    DRIVER_CONTEXT& driver = *DriverContextOf(ctx);
    SlotLock lock(driver);
    // A claim looks for the port from the serial settings; a release or a mark looks for the port
    // the device already uses.
    const std::uint32_t wanted = operation == ComSlotOperation::Claim
                                     ? driver.serial.TOUCHCOMNO
                                     : static_cast<std::uint32_t>(ctx.comNumber);
    SlotKey key;
    if (!key.IsOpen())
        return;
    std::uint32_t count = key.Read("DeviceCount");
    for (int i = 0; i < kComSlots; ++i) {
        const std::string slotName = "ComOfDevice" + std::to_string(i + 1);
        const std::uint32_t slot = key.Read(slotName);
        // Slot i's in-use flag is bit 16+i and its configured flag is bit i. For example,
        // ComOfDevice3 (i = 2) uses masks 0x40000 and 0x4.
        const std::uint32_t inUseBit = 1u << (16 + i);
        const bool configured = (count & (1u << i)) != 0;
        const bool inUse = (count & inUseBit) != 0;
        if (slot != 0 && slot == wanted) {
            // A release clears the bit only in the first slot holding the number, and it returns
            // even if that bit was already clear.
            if (operation == ComSlotOperation::Release) {
                key.Write("DeviceCount", count & ~inUseBit);
                return;
            }
            if (!inUse) {
                key.Write("DeviceCount", count | inUseBit);
                return;
            }
            // A claim or mark whose matching slot is already in use keeps scanning. This way a
            // later free slot of another port can still be claimed.
            continue;
        }
        // A free slot of another port is only taken by a claim; a release or mark goes on to
        // the device's own slot, which it would otherwise leave marked or unmarked for good.
        if (slot != 0 && configured && !inUse && operation == ComSlotOperation::Claim) {
            // The driver-wide setting and this device's number both switch to that slot's port.
            // The in-use bit is not set here; that is left to a later mark.
            driver.serial.TOUCHCOMNO = slot;
            ctx.comNumber = static_cast<std::int32_t>(slot);
            return;
        }
        if (slot == 0 && operation == ComSlotOperation::Mark && wanted != 0 && configured) {
            key.Write(slotName, wanted);
            // count is updated before it is written, so the other slots' configured and in-use
            // bits are kept.
            count |= inUseBit;
            key.Write("DeviceCount", count);
            return;
        }
    }
}

// Writes "COM" plus comNumber (for example COM3) as PortName in the device's hardware key. If that
// key cannot be opened, nothing is written.
void PublishPortName(DEVICE_CONTEXT& ctx) {
    WDFKEY key = nullptr;
    if (!NT_SUCCESS(WdfDeviceOpenRegistryKey(ctx.device, PLUGPLAY_REGKEY_DEVICE,
                                             KEY_ALL_ACCESS_MASK, WDF_NO_OBJECT_ATTRIBUTES, &key)))
        return;
    const UNICODE_STRING name{kPortNameValue};
    const UNICODE_STRING port{"COM" + std::to_string(ctx.comNumber)};
    WdfRegistryAssignUnicodeString(key, &name, &port);
    WdfRegistryClose(key);
}

}  // namespace yolser
