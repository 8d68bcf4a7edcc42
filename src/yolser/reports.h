// Report generation for the serial controllers: a touch frame's contacts into touch, mouse or
// calibration-mode reports, by work mode and Mode. Runs under the device's spin lock from the
// read completion; allocates nothing and never waits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yolser/driver_context.h"

namespace yolser {

// The contacts of a point frame: up to three records, each inside the frame's length; a record
// whose identifier is above 3 ends the parse.
void ParseTouchFrame(DEVICE_CONTEXT& ctx, const std::uint8_t* frame, std::size_t length);

// STATUS_UNSUCCESSFUL when touch is disabled or the device is not a 0x82.
wdf::NTSTATUS GenerateReports(DEVICE_CONTEXT& ctx, const std::uint8_t* frame, std::size_t length);
// The reports of the contacts in the table, by work mode and Mode.
void ReportContacts(DEVICE_CONTEXT& ctx);

// The link to the controller is lost (the port failed or hung up, the controller went silent, or
// another port was chosen): every contact still down is reported lifted, once, since no frame
// will ever lift it. Takes the device's lock.
void ReportLinkLost(DEVICE_CONTEXT& ctx);

void ReportMultiTouch(DEVICE_CONTEXT& ctx);
void SendSingleTouchReport(DEVICE_CONTEXT& ctx);
void SendMouseReport(DEVICE_CONTEXT& ctx, std::uint8_t buttons);
void SendMouseReportAtLast(DEVICE_CONTEXT& ctx, std::uint8_t buttons);
void ReportClickOnTouch(DEVICE_CONTEXT& ctx);
void ReportClickOnRelease(DEVICE_CONTEXT& ctx);
void ReportMouseMode(DEVICE_CONTEXT& ctx);

// Maps an entry through the areas in order; `onMiss` runs after each area that does not hold it.
// With a screen count of 0 the first mapping is used whatever its rectangle says.
bool MapThroughAreas(DEVICE_CONTEXT& ctx, const yol::TouchPoint& entry, std::int32_t& x,
                     std::int32_t& y, void (*onMiss)(DEVICE_CONTEXT&, void*), void* missContext);

// Whether entry 0 (or any) is down: the alternate controller's status 0x81 or 0x82, any
// non-zero state for the standard controller.
bool IsTouching(const DEVICE_CONTEXT& ctx, const yol::TouchPoint& entry);

}  // namespace yolser
