// The serial driver's per-driver and per-device records, kept as framework object contexts.
#pragma once

#include <cstdint>

#include "drivershared/mapping/screen_mapping.h"
#include "drivershared/mouse_policy.h"
#include "platform/core/sync.h"
#include "platform/kernel/wdf.h"
#include "platform/serial/ntddser.h"
#include "yol/calib_params.h"
#include "yol/command_packet.h"
#include "yol/device_config.h"
#include "yol/driver_config.h"
#include "yol/screen_property.h"
#include "yol/touch_point.h"
#include "yolser/framer.h"
#include "yolser/serial_settings.h"

namespace yolser {

namespace wdf = platform::kernel;
using yoldrv::ScreenMappings;

inline constexpr std::uint32_t kPoolTag = 0x70727359;  // "Ysrp"
inline constexpr int kSerialContacts = 4;
inline constexpr std::size_t kReplySize = yol::kCommandPacketSize;

// The port state word.
inline constexpr std::uint32_t kPortOpen = 0x1;
inline constexpr std::uint32_t kPortConfigured = 0x2;
inline constexpr std::uint32_t kPortReading = 0x4;
inline constexpr std::uint32_t kPortClosing = 0x10;

// Where the one-byte read stands while it is being sent (interlocked).
inline constexpr wdf::LONG kReadIdle = 0;
inline constexpr wdf::LONG kReadSending = 1;
inline constexpr wdf::LONG kReadAgain = 2;  // it took a byte during the send

struct DRIVER_CONTEXT {
    yol::DriverConfig settings;  // loaded at driver entry, replaced by driver command 19
    wdf::WDFSPINLOCK settingsLock;
    SerialSettings serial;
    wdf::FAST_MUTEX slotLock;  // one COM-slot update at a time
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(DRIVER_CONTEXT, GetDriverContext)

// Fields in the order the driver keeps them. The record holds framework handles, a kernel event
// and a fast mutex, so it keeps natural alignment; it never crosses a boundary.
struct DEVICE_CONTEXT {
    std::uint16_t vendorId;
    std::uint16_t productId;  // 0x82 for reports to be generated
    wdf::WDFDEVICE device;
    wdf::WDFIOTARGET portTarget;
    std::uint16_t attributeVendorId;
    std::uint16_t attributeProductId;
    std::uint16_t firmwareVersion;
    platform::serial::SERIAL_BASIC_SETTINGS savedPortSettings;
    wdf::WDFQUEUE readQueue;
    wdf::WDFREQUEST currentRequest;
    wdf::WDFSPINLOCK lock;  // around report generation and what frames read
    std::uint8_t lastTouchReport[12];
    std::uint8_t lastMouseReport[8];
    std::uint8_t workMode;
    yol::ScreenProperty screenProperty;
    yol::CalibAxisBlock calibX;
    yol::CalibAxisBlock calibY;
    ScreenMappings mappings;  // with the screen count
    yol::DeviceConfig deviceConfig;
    yol::TouchPoint contacts[kSerialContacts];
    volatile wdf::LONG portState;  // kPort* bits; interlocked
    FramerState framer;
    volatile wdf::LONG readErrorCount;  // failed reads in a row; interlocked
    wdf::HANDLE resetThread;
    std::int32_t burstState;  // 0 none, 1 first half received, 2 second half
    // A frame was lost since the last touch frame (a bad checksum, a frame given up, a failed
    // read): the next touch frame may be what is left of a burst whose other half was lost.
    std::uint8_t frameLost;
    wdf::WDFTIMER idleTimer;
    wdf::WDFWORKITEM idleWorkItem;
    std::uint64_t lastByteTime;
    wdf::KEVENT replyEvent;
    std::uint8_t lastReply[kReplySize];
    std::int32_t commandTimeouts;
    yoldrv::SettleWindow settle;
    // Mouse emulation of this device's touch, under its lock: another touchscreen's frames must
    // neither end its click nor restart or cancel its press-and-hold right click.
    std::int32_t clickLatch;
    yoldrv::RightClickHold rightClick;
    std::int32_t comNumber;
    // Cleanup has begun (set on the cleanup thread, read by the reset thread and the read path).
    volatile wdf::LONG closing;
    std::uint8_t multiFrame;
    std::int32_t contactsParsed;
    std::uint8_t configurationMode;
    // The last bring-up went through (interlocked: the idle check may run it again).
    volatile wdf::LONG broughtUp;
    wdf::FAST_MUTEX writeLock;
    std::uint32_t osMajor;
    std::uint32_t osMinor;
    // The one-byte read, made once and reused for every byte.
    wdf::WDFREQUEST readRequest;
    wdf::WDFMEMORY readMemory;
    std::uint8_t* readByte;
    wdf::WDFWORKITEM readWorkItem;
    volatile wdf::LONG readSendState;  // kRead*
    // The command waiting for its reply: a frame answers it only with this code and selector.
    std::uint8_t awaitedCode;
    std::uint8_t awaitedSelector;
    std::uint8_t awaiting;
    // The settings as this frame's reports use them, taken whole when reports begin.
    yol::DriverConfig frameSettings;
    // The last command feature was a 0x15 write of the X block: the library writes the Y block
    // (selector 1) right after it, while a key-layout write (also 0x15, selector 1) comes alone.
    std::uint8_t calibPairOpen;
    // The reset thread runs; cleanup sets resetStop and waits for it.
    volatile wdf::LONG resetRunning;
    wdf::KEVENT resetStop;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(DEVICE_CONTEXT, GetDeviceContext)

// Carried by the driver's work items: the device they work for.
struct WORKITEM_CONTEXT {
    DEVICE_CONTEXT* device;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(WORKITEM_CONTEXT, GetWorkItemContext)

inline DRIVER_CONTEXT* DriverContextOf(const DEVICE_CONTEXT& ctx) {
    return GetDriverContext(wdf::WdfDeviceGetDriver(ctx.device));
}

inline const SerialSettings& SettingsOfLink(const DEVICE_CONTEXT& ctx) {
    return DriverContextOf(ctx)->serial;
}

inline bool IsAlternate(const DEVICE_CONTEXT& ctx) {
    return SettingsOfLink(ctx).SCREENTYPE != 0;
}

// A whole copy of the settings.
inline yol::DriverConfig SettingsOf(const DRIVER_CONTEXT& driver) {
    wdf::WdfSpinLockAcquire(driver.settingsLock);
    const yol::DriverConfig copy = driver.settings;
    wdf::WdfSpinLockRelease(driver.settingsLock);
    return copy;
}

inline void PublishSettings(DRIVER_CONTEXT& driver, const yol::DriverConfig& settings) {
    wdf::WdfSpinLockAcquire(driver.settingsLock);
    driver.settings = settings;
    wdf::WdfSpinLockRelease(driver.settingsLock);
}

inline std::uint32_t PortState(const DEVICE_CONTEXT& ctx) {
    return static_cast<std::uint32_t>(
        wdf::InterlockedCompareExchange(const_cast<volatile wdf::LONG*>(&ctx.portState), 0, 0));
}
// The read path counts failed reads while a port switch or a reconnect may start the count anew.
inline std::int32_t ReadErrorCount(const DEVICE_CONTEXT& ctx) {
    return wdf::InterlockedCompareExchange(const_cast<volatile wdf::LONG*>(&ctx.readErrorCount), 0,
                                           0);
}
inline bool IsClosing(const DEVICE_CONTEXT& ctx) {
    return wdf::InterlockedCompareExchange(const_cast<volatile wdf::LONG*>(&ctx.closing), 0, 0) !=
           0;
}
void SetPortState(DEVICE_CONTEXT& ctx, std::uint32_t value);
void SetPortBits(DEVICE_CONTEXT& ctx, std::uint32_t bits);
void ClearPortBits(DEVICE_CONTEXT& ctx, std::uint32_t bits);

}  // namespace yolser
