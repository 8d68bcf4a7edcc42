// The steps of the per-frame path: family adaptors that fill the touch-point table, the geometry
// passes over it, and report generation by work mode and Mode. Everything here runs under the
// device's spin lock, allocates nothing and never waits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yol/reports.h"
#include "yol/touch_point.h"
#include "yolusb/pipeline/frame_context.h"

namespace yolusb {

// --- A controller family's own steps -----------------------------------------------------------

// One step over a transfer of the device's family.
using FrameStep = bool (*)(FrameContext& ctx, const std::uint8_t* transfer, std::size_t length);

// What a family's transfers go through before the passes every family shares.
struct FrameSteps {
    // True when the transfer was the family's baseline, or cannot be used without one: the frame
    // ends there. Null: the family takes no baseline.
    FrameStep takeBaseline = nullptr;
    // Fills the current table: the family's point adaptor or its engine's. False ends the frame
    // without reports; null: the family's transfers make no touches.
    FrameStep fillTable = nullptr;
    // The alternate engine's, for a device whose barcode selects it; null: the family has none.
    FrameStep fillTableAlternate = nullptr;
};

// The per-frame entry, for each transfer of a ready device (under its spin lock): the family's
// steps, the key-strip pass, then the reports.
void ProcessTouchFrame(FrameContext& ctx, const FrameSteps& family, const std::uint8_t* transfer,
                       std::size_t length);

// --- Adaptors: each fills the current table; false ends the frame without reports. ------------

// Product id 1: entry 0 from the first contact of the (rewritten) point frame.
bool TakeLegacyPoint(FrameContext& ctx, const std::uint8_t* frame, std::size_t length);
// Product id 0x80: contacts 0..3 of a point frame into the entries they name.
bool TakeFirmwarePoints(FrameContext& ctx, const std::uint8_t* frame, std::size_t length);
bool ProcessModel84Frame(FrameContext& ctx, const std::uint8_t* frame, std::size_t length);
bool ProcessModel85Frame(FrameContext& ctx, const std::uint8_t* frame, std::size_t length);
bool ProcessModel85AltFrame(FrameContext& ctx, const std::uint8_t* frame, std::size_t length);
bool ProcessModel86Frame(FrameContext& ctx, const std::uint8_t* frame, std::size_t length);
bool ProcessModel87Frame(FrameContext& ctx, const std::uint8_t* frame, std::size_t length);
// Product ids 0x85 and 0x86: `scan` is the frame without its type byte.
bool CaptureBaselineFrame(FrameContext& ctx, const std::uint8_t* scan, std::size_t length);
// Product id 0x87: the first frame of the expected length becomes the baseline.
void CaptureModel87Baseline(FrameContext& ctx, const std::uint8_t* frame, std::size_t length);

// --- Baseline steps (FrameSteps::takeBaseline) -----------------------------------------------

// Product id 0x85: a transfer of type 0xFE is a baseline, kept when the device has its buffer.
bool TakeModel85Baseline(FrameContext& ctx, const std::uint8_t* transfer, std::size_t length);
// Product id 0x86: a transfer of type 0xFE is a baseline; without its buffer no transfer is used.
bool TakeModel86Baseline(FrameContext& ctx, const std::uint8_t* transfer, std::size_t length);
// Product id 0x87: until a baseline is taken, each transfer is offered as the baseline.
bool TakeModel87Baseline(FrameContext& ctx, const std::uint8_t* transfer, std::size_t length);

// Asks the controller, without waiting, for scan data again after a baseline was taken.
wdf::NTSTATUS RequestScanData(FrameContext& ctx);

// --- Geometry ------------------------------------------------------------------------------

// Mirrors the entry by the screen's DefaultOrigin.
void ApplyAxisInversion(const FrameContext& ctx, yol::TouchPoint& entry);
// Windows 8 and later: pushes contacts near the frame's edges outward (margin, offset in lights).
void StretchEdgePoints(FrameContext& ctx, int count, double margin, double offset);
// Removes touches on the whiteboard key strip from the tables and stretches the rest; false when
// MaxPoints rules out every report for this frame.
bool RunKeyStripPass(FrameContext& ctx);

// --- Report generation ---------------------------------------------------------------------

void GenerateReports(FrameContext& ctx);
void GenerateMouseReports(FrameContext& ctx);
void GenerateDigitizerReports(FrameContext& ctx);
void ReportMultiTouch(FrameContext& ctx);

// A writer of one click-mode report: pressed or released.
using ClickWriter = void (*)(FrameContext& ctx, bool pressed);
void ReportClickOnTouch(FrameContext& ctx, ClickWriter writer);
void ReportClickOnRelease(FrameContext& ctx, ClickWriter writer);
void ReportMouseMode(FrameContext& ctx);

// --- Report writers: each completes the next pending HID read, or drops its report. ---------

void SendMouseReport(FrameContext& ctx, std::uint8_t buttons);
// The last mouse report again with new buttons: a release where the pointer already is.
void SendMouseReportAtLast(FrameContext& ctx, std::uint8_t buttons);
void SendSingleTouchReport(FrameContext& ctx, bool pressed);
void TranslateIRMTouchReportToHID(FrameContext& ctx, const yol::TouchRecord& record);
void SendRawTouchReport(FrameContext& ctx);
// Work mode 0xF5: the transfer in input report 0x36, its length at the end, high byte first.
void SendRawFrameReport(FrameContext& ctx, const std::uint8_t* transfer, std::size_t length);
// The whiteboard key a touch lifted on, in input report 0x40.
void SendKeyReport(FrameContext& ctx, std::uint8_t layoutIndex, int key);

}  // namespace yolusb
