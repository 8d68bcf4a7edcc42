// The driver's per-driver and per-device records, kept as framework object contexts.
#pragma once

#include <cstdint>

#include "drivershared/mapping/screen_mapping.h"
#include "platform/kernel/wdf.h"
#include "platform/usb/wdf_usb.h"
#include "yol/calib_params.h"
#include "yol/device_config.h"
#include "yol/driver_config.h"
#include "yol/key_layout.h"
#include "yol/screen_property.h"
#include "yol/touch_point.h"
#include "yolusb/bringup/context_buffers.h"
#include "yolusb/channel/usb_target_port.h"
#include "yolusb/engines/engine_state.h"
#include "yolusb/keystrip/key_strip.h"
#include "yolusb/pipeline/report_state.h"

namespace yolusb {

namespace wdf = platform::kernel;

// Pool tag "tdrs" as the pool shows it.
// The per-device buffers are bring-up's: one pool tag and one frame buffer size.
inline constexpr std::uint32_t kPoolTag = bringup::kPoolTag;
inline constexpr std::size_t kFrameBufferSize = bringup::kDefaultFrameBufferBytes;

struct DRIVER_CONTEXT {
    yol::DriverConfig settings;  // loaded at driver entry, replaced by driver command 19
    // Guards `settings`: frames of every device read them while a feature request replaces them.
    wdf::WDFSPINLOCK settingsLock;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(DRIVER_CONTEXT, GetDriverContext)

// Fields in the order the driver has always kept them. The record never crosses a boundary, so
// it keeps natural alignment: the busy count must be aligned for interlocked access.
struct DEVICE_CONTEXT {
    wdf::WDFDEVICE device;
    wdf::WDFUSBDEVICE usbDevice;
    wdf::WDFUSBINTERFACE usbInterface;
    wdf::WDFUSBPIPE inputPipe;
    platform::usb::USB_DEVICE_DESCRIPTOR deviceDescriptor;
    wdf::WDFSPINLOCK lock;  // held around all frame processing
    ReportState reports;
    yol::TouchPoint* previousTable;  // kMaxTouchPoints entries, pool memory
    std::uint8_t workMode;           // yol::WorkMode; 0xF1 at creation
    engines::EngineState engineState;
    std::uint8_t productSerial[11];  // reply of controller command 0x34
    std::uint8_t barcode[40];        // reply of controller command 0x17
    yol::ScreenProperty screenProperty;
    yol::CalibAxisBlock calibX;
    yol::CalibAxisBlock calibY;
    yoldrv::ScreenMappings mappings;  // with the number of calibrated areas in use
    yol::DeviceConfig deviceConfig;
    yol::TouchPoint* currentTable;
    std::uint16_t expectedFrameLength;
    std::uint8_t lastAsyncCommand[64];
    // The frame path's request for the scan mode after a baseline, over lastAsyncCommand: made
    // at bring-up, reused for each send.
    channel::ReusableSend scanDataSend;
    std::uint8_t workModeArgument;  // second byte of driver command 1
    std::uint32_t osMajor;          // recorded when the report descriptor is served
    std::uint32_t osMinor;
    std::uint8_t baselineCaptured;
    volatile wdf::LONG busy;  // frames being processed; interlocked only
    std::uint8_t ready;       // bring-up succeeded: frames are processed
    std::uint8_t* frameBuffer;
    std::uint8_t* baselineBuffer;
    std::uint32_t frameBufferSize;  // bytes behind each of the two buffers
    double win8Margin;
    double win8Offset;
    std::uint8_t engineFSelected;
    yol::KeyLayout keyLayout;
    KeyStrip keyStrip;  // built at hardware preparation, freed at release
    std::int32_t lastTransferLength;
    // Product id 0x80: each slot's point as the controller last sent it. A frame names only some
    // slots; the others start from here again, so the passes that map and rescale a point never
    // take their own output of an earlier frame as input.
    yol::TouchPoint arrivedPoints[yol::kMaxTouchPoints];
    // The driver's settings as this frame's reports use them, taken whole when reports begin.
    yol::DriverConfig frameSettings;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(DEVICE_CONTEXT, GetDeviceContext)

inline std::uint16_t ProductIdOf(const DEVICE_CONTEXT& ctx) {
    return ctx.deviceDescriptor.idProduct;
}

// The event log of the driver that owns the device.
inline wdf::PDRIVER_OBJECT ErrorLogOf(const DEVICE_CONTEXT& ctx) {
    return wdf::WdfDriverWdmGetDriverObject(wdf::WdfDeviceGetDriver(ctx.device));
}

inline DRIVER_CONTEXT* DriverContextOf(const DEVICE_CONTEXT& ctx) {
    return GetDriverContext(wdf::WdfDeviceGetDriver(ctx.device));
}

// A whole copy of the settings, never half of an old and half of a new set.
inline yol::DriverConfig SettingsOf(const DRIVER_CONTEXT& driver) {
    if (driver.settingsLock == nullptr)
        return driver.settings;
    wdf::WdfSpinLockAcquire(driver.settingsLock);
    const yol::DriverConfig copy = driver.settings;
    wdf::WdfSpinLockRelease(driver.settingsLock);
    return copy;
}

inline void PublishSettings(DRIVER_CONTEXT& driver, const yol::DriverConfig& settings) {
    if (driver.settingsLock == nullptr) {
        driver.settings = settings;
        return;
    }
    wdf::WdfSpinLockAcquire(driver.settingsLock);
    driver.settings = settings;
    wdf::WdfSpinLockRelease(driver.settingsLock);
}

}  // namespace yolusb
