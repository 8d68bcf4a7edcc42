// The steps of the per-frame path: family adaptors that fill the touch-point table, the geometry
// passes over it, and report generation by work mode and Mode. Everything here runs under the
// device's spin lock, allocates nothing and never waits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yol/reports.h"
#include "yol/touch_point.h"
#include "yolusb/driver_context.h"

namespace yolusb {

// The per-frame entry, for each transfer of a ready device (under its spin lock): the family's
// adaptor, the key-strip pass, then the reports.
void ProcessTouchFrame(DEVICE_CONTEXT& ctx, const std::uint8_t* transfer, std::size_t length);

// --- Adaptors: each fills the current table; false ends the frame without reports. ------------

// Product id 1: entry 0 from the first contact of the (rewritten) point frame.
bool TakeLegacyPoint(DEVICE_CONTEXT& ctx, const std::uint8_t* frame, std::size_t length);
// Product id 0x80: contacts 0..3 of a point frame into the entries they name.
bool TakeFirmwarePoints(DEVICE_CONTEXT& ctx, const std::uint8_t* frame, std::size_t length);
bool ProcessModel84Frame(DEVICE_CONTEXT& ctx, const std::uint8_t* frame, std::size_t length);
bool ProcessModel85Frame(DEVICE_CONTEXT& ctx, const std::uint8_t* frame, std::size_t length);
bool ProcessModel85AltFrame(DEVICE_CONTEXT& ctx, const std::uint8_t* frame, std::size_t length);
bool ProcessModel86Frame(DEVICE_CONTEXT& ctx, const std::uint8_t* frame, std::size_t length);
bool ProcessModel87Frame(DEVICE_CONTEXT& ctx, const std::uint8_t* frame, std::size_t length);
// Product ids 0x85 and 0x86: `scan` is the frame without its type byte.
bool CaptureBaselineFrame(DEVICE_CONTEXT& ctx, const std::uint8_t* scan, std::size_t length);
// Product id 0x87: the first frame of the expected length becomes the baseline.
void CaptureModel87Baseline(DEVICE_CONTEXT& ctx, const std::uint8_t* frame, std::size_t length);

// Asks the controller, without waiting, for scan data again after a baseline was taken.
wdf::NTSTATUS RequestScanData(DEVICE_CONTEXT& ctx);

// --- Geometry ------------------------------------------------------------------------------

// Mirrors the entry by the screen's DefaultOrigin.
void ApplyAxisInversion(const DEVICE_CONTEXT& ctx, yol::TouchPoint& entry);
// Windows 8 and later: pushes contacts near the frame's edges outward (margin, offset in lights).
void StretchEdgePoints(DEVICE_CONTEXT& ctx, int count, double margin, double offset);
// Removes touches on the whiteboard key strip from the tables and stretches the rest; false when
// MaxPoints rules out every report for this frame.
bool RunKeyStripPass(DEVICE_CONTEXT& ctx);

// --- Report generation ---------------------------------------------------------------------

void GenerateReports(DEVICE_CONTEXT& ctx);
void GenerateMouseReports(DEVICE_CONTEXT& ctx);
void GenerateDigitizerReports(DEVICE_CONTEXT& ctx);
void ReportMultiTouch(DEVICE_CONTEXT& ctx);

// A writer of one click-mode report: pressed or released.
using ClickWriter = void (*)(DEVICE_CONTEXT& ctx, bool pressed);
void ReportClickOnTouch(DEVICE_CONTEXT& ctx, ClickWriter writer);
void ReportClickOnRelease(DEVICE_CONTEXT& ctx, ClickWriter writer);
void ReportMouseMode(DEVICE_CONTEXT& ctx);

// --- Report writers: each completes the next pending HID read, or drops its report. ---------

void SendMouseReport(DEVICE_CONTEXT& ctx, std::uint8_t buttons);
// The last mouse report again with new buttons: a release where the pointer already is.
void SendMouseReportAtLast(DEVICE_CONTEXT& ctx, std::uint8_t buttons);
void SendSingleTouchReport(DEVICE_CONTEXT& ctx, bool pressed);
void TranslateIRMTouchReportToHID(DEVICE_CONTEXT& ctx, const yol::TouchRecord& record);
void SendRawTouchReport(DEVICE_CONTEXT& ctx);
// Work mode 0xF5: the transfer in input report 0x36, its length at the end, high byte first.
void SendRawFrameReport(DEVICE_CONTEXT& ctx, const std::uint8_t* transfer, std::size_t length);
// The whiteboard key a touch lifted on, in input report 0x40.
void SendKeyReport(DEVICE_CONTEXT& ctx, std::uint8_t layoutIndex, int key);

}  // namespace yolusb
