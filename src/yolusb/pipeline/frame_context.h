// What the frame path works on for one device: the device's parts (the controller's blocks, the
// frame buffers and what bring-up decided for the family, the engine state, the key strip, the
// report state), the settings snapshot, the scan-mode request it reuses, and what it needs of the
// device itself. The driver's device record holds one; every step of the frame path takes it.
#pragma once

#include <cstdint>

#include "drivershared/mapping/screen_mapping.h"
#include "platform/kernel/wdf.h"
#include "platform/usb/wdf_usb.h"
#include "yol/driver_config.h"
#include "yol/touch_point.h"
#include "yolusb/bringup/controller_blocks.h"
#include "yolusb/bringup/family_state.h"
#include "yolusb/bringup/frame_buffers.h"
#include "yolusb/channel/usb_target_port.h"
#include "yolusb/engines/engine_state.h"
#include "yolusb/keystrip/key_strip.h"
#include "yolusb/pipeline/driver_settings.h"
#include "yolusb/pipeline/report_state.h"

namespace yolusb {

namespace wdf = platform::kernel;

struct FrameContext {
    wdf::WDFDEVICE device;
    wdf::WDFUSBDEVICE usbDevice;  // the scan-mode request goes to it
    std::uint16_t productId;      // from the device descriptor
    wdf::WDFSPINLOCK lock;        // held around all frame processing
    std::uint8_t workMode;        // yol::WorkMode; 0xF1 at creation
    std::uint32_t osMajor;        // recorded when the report descriptor is served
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

inline std::uint16_t ProductIdOf(const FrameContext& ctx) {
    return ctx.productId;
}

// The event log of the driver that owns the device.
inline wdf::PDRIVER_OBJECT ErrorLogOf(const FrameContext& ctx) {
    return wdf::WdfDriverWdmGetDriverObject(wdf::WdfDeviceGetDriver(ctx.device));
}

inline DRIVER_CONTEXT* DriverContextOf(const FrameContext& ctx) {
    return GetDriverContext(wdf::WdfDeviceGetDriver(ctx.device));
}

}  // namespace yolusb
