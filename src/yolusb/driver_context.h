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
#include "yolusb/bringup/controller_blocks.h"
#include "yolusb/bringup/family_state.h"
#include "yolusb/bringup/frame_buffers.h"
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

// The device's record, in the parts each folder of the driver owns: the controller's blocks, the
// frame buffers and what bring-up decided for the family (bring-up), the engine state (engines,
// areas from bring-up), the key strip, the report state (pipeline) and the settings snapshot.
// The record never crosses a boundary, so it keeps natural alignment: the busy count must be
// aligned for interlocked access.
struct DEVICE_CONTEXT {
    wdf::WDFDEVICE device;
    wdf::WDFUSBDEVICE usbDevice;
    wdf::WDFUSBINTERFACE usbInterface;
    wdf::WDFUSBPIPE inputPipe;
    platform::usb::USB_DEVICE_DESCRIPTOR deviceDescriptor;
    wdf::WDFSPINLOCK lock;          // held around all frame processing
    std::uint8_t workMode;          // yol::WorkMode; 0xF1 at creation
    std::uint8_t workModeArgument;  // second byte of driver command 1
    std::uint32_t osMajor;          // recorded when the report descriptor is served
    std::uint32_t osMinor;

    bringup::ControllerBlocks blocks;
    yoldrv::ScreenMappings mappings;  // from the blocks, with the number of calibrated areas in use
    bringup::FrameBuffers buffers;
    bringup::FamilyState family;
    engines::EngineState engineState;
    KeyStrip keyStrip;  // built at hardware preparation, freed at release
    ReportState reports;
    // The driver's settings as this frame's reports use them, taken whole when reports begin.
    yol::DriverConfig frameSettings;

    std::uint8_t lastAsyncCommand[64];
    // The frame path's request for the scan mode after a baseline, over lastAsyncCommand: made
    // at bring-up, reused for each send.
    channel::ReusableSend scanDataSend;
    std::int32_t lastTransferLength;
    // Product id 0x80: each slot's point as the controller last sent it. A frame names only some
    // slots; the others start from here again, so the passes that map and rescale a point never
    // take their own output of an earlier frame as input.
    yol::TouchPoint arrivedPoints[yol::kMaxTouchPoints];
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
