// What a device's reports remember from one frame to the next: the HID reads they complete, the
// last mouse and touch reports, and mouse emulation's click latch, settle window and
// press-and-hold right click. It lives in the device's zero-filled framework context: all zero is
// its idle state, with no read taken.
#pragma once

#include <cstdint>

#include "drivershared/mouse_policy.h"
#include "platform/kernel/wdf.h"

namespace yolusb {

struct ReportState {
    platform::kernel::WDFQUEUE readQueue;         // manual queue of pending HID reads
    platform::kernel::WDFREQUEST currentRequest;  // taken by the report writer in progress
    std::uint8_t lastMouseReport[8];
    std::uint8_t lastTouchReport[12];
    std::int32_t clickLatch;
    yoldrv::SettleWindow settle;
    // This device's touch only: another touchscreen's frames must not restart it.
    yoldrv::RightClickHold rightClick;
};

}  // namespace yolusb
