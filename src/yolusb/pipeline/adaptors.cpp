// Family adaptors: ready-made contacts from point frames, and the raw-scan engines run on a copy
// of the frame with their slots copied into the touch-point table.
#include <cstdint>
#include <cstring>
#include <span>

#include "yol/point_frame.h"
#include "yolusb/engines/engine_b.h"
#include "yolusb/engines/engine_e.h"
#include "yolusb/engines/model84.h"
#include "yolusb/engines/model86.h"
#include "yolusb/pipeline/frame_state.h"
#include "yolusb/pipeline/pipeline.h"

namespace yolusb {

using namespace pipeline;

namespace {

using engines::TouchEngineB_ProcessFrame;
using engines::TouchEngineE_ProcessFrame;
using engines::TouchEngineF_ProcessFrame;

constexpr std::size_t kContactOffset = sizeof(yol::PointFrameHead);
constexpr std::size_t kMaxScanFrame = engines::kFrameBufferBytes;

bool IsPointFrame(const std::uint8_t* frame, std::size_t length) {
    if (length < sizeof(yol::PointFrameHead))
        return false;
    yol::PointFrameHead head;
    std::memcpy(&head, frame, sizeof head);
    return head.IsPointFrame();
}

yol::ContactRecord ContactAt(const std::uint8_t* frame, int index) {
    yol::ContactRecord record;
    std::memcpy(&record, frame + kContactOffset + static_cast<std::size_t>(index) * sizeof record,
                sizeof record);
    return record;
}

// The expected frame length when the scan starting at `offset` holds it and the frame buffer
// takes it; 0 otherwise.
std::size_t UsableScanLength(const FrameContext& ctx, std::size_t length, std::size_t offset) {
    const std::size_t expected = ctx.family.expectedFrameLength;
    if (expected < 1 || expected > kMaxScanFrame || expected > ctx.buffers.frameBufferSize)
        return 0;
    if (ctx.buffers.frameBuffer == nullptr || length < offset || length - offset < expected)
        return 0;
    return expected;
}

// The common start of every engine adaptor: contact limit, frame length, copy into the buffer.
int PrepareScan(FrameContext& ctx, const std::uint8_t* frame, std::size_t length,
                std::size_t offset) {
    const int n = UsableMaxPoints(ctx.blocks.screen, ctx.buffers);
    if (n == 0)
        return 0;
    const std::size_t expected = UsableScanLength(ctx, length, offset);
    if (expected == 0)
        return 0;
    std::memcpy(ctx.buffers.frameBuffer, frame + offset, expected);
    return n;
}

// Slots of engines that report positions only (B, C, D, F).
void CopyEngineSlots(FrameContext& ctx, int n) {
    const engines::EngineStateHead& head = ctx.engineState.head;
    for (int i = 0; i < n; ++i) {
        yol::TouchPoint& entry = ctx.buffers.currentTable[i];
        entry.x = head.outX[i];
        entry.y = head.outY[i];
        entry.state = head.outState[i];
        entry.width = 0;
        entry.height = 0;
        ApplyAxisInversion(ctx, entry);
    }
}

// The engine's smoothed position in light units, truncated into the entry's 16-bit fields.
void SetEnginePosition(yol::TouchPoint& entry, const engines::BeamPoint& position) {
    const auto narrow = [](double v) {
        if (!(v > INT16_MIN))
            return static_cast<std::int16_t>(INT16_MIN);
        return static_cast<std::int16_t>(v < INT16_MAX ? v : INT16_MAX);
    };
    entry.engineX = narrow(position.x);
    entry.engineY = narrow(position.y);
}

// The engines that fill the touch-point table themselves (84, 86); the axes are inverted after.
using TableEngine = engines::FrameOutcome (*)(engines::EngineState&, std::uint8_t, std::uint32_t,
                                              std::span<const std::uint8_t>,
                                              std::span<yol::TouchPoint>);

bool RunTableEngine(FrameContext& ctx, TableEngine engine, const std::uint8_t* frame,
                    std::size_t length) {
    const int n = UsableMaxPoints(ctx.blocks.screen, ctx.buffers);
    if (n == 0)
        return false;
    const auto outcome =
        engine(ctx.engineState, static_cast<std::uint8_t>(n), ctx.family.expectedFrameLength,
               std::span<const std::uint8_t>(frame, length), CurrentTable(ctx.buffers));
    if (outcome != engines::FrameOutcome::Processed)
        return false;
    for (int i = 0; i < n; ++i)
        ApplyAxisInversion(ctx, ctx.buffers.currentTable[i]);
    return true;
}

}  // namespace

bool TakeLegacyPoint(FrameContext& ctx, const std::uint8_t* frame, std::size_t length) {
    // Only a packet the driver rewrote into a point frame carries a contact.
    if (ctx.buffers.currentTable == nullptr ||
        length < kContactOffset + sizeof(yol::ContactRecord) || !IsPointFrame(frame, length)) {
        return false;
    }
    const yol::ContactRecord record = ContactAt(frame, 0);
    yol::TouchPoint& entry = ctx.buffers.currentTable[0];
    entry.x = record.x;
    entry.y = record.y;
    entry.size = record.size;
    entry.state = record.status;
    ApplyAxisInversion(ctx, entry);
    return true;
}

bool TakeFirmwarePoints(FrameContext& ctx, const std::uint8_t* frame, std::size_t length) {
    const int n = UsableMaxPoints(ctx.blocks.screen, ctx.buffers);
    if (n == 0 || !IsPointFrame(frame, length))
        return false;
    // A frame must hold every record MaxPoints promises; a short one is dropped whole so that no
    // contact is taken from a cut record.
    if (length < kContactOffset + static_cast<std::size_t>(n) * sizeof(yol::ContactRecord)) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        const yol::ContactRecord record = ContactAt(frame, i);
        if (record.IsEmpty())
            continue;
        yol::TouchPoint& arrived = ctx.arrivedPoints[record.id];
        arrived.x = record.x;
        arrived.y = record.y;
        arrived.size = record.size;
        ApplyAxisInversion(ctx, arrived);
        ctx.buffers.currentTable[record.id].state =
            record.status == yol::ContactRecord::kTouching ? 1 : 0;
    }
    // Slots this frame does not name keep their state and start again from where they arrived.
    for (int k = 0; k < yol::kMaxTouchPoints; ++k) {
        yol::TouchPoint& entry = ctx.buffers.currentTable[k];
        entry.x = ctx.arrivedPoints[k].x;
        entry.y = ctx.arrivedPoints[k].y;
        entry.size = ctx.arrivedPoints[k].size;
    }
    return true;
}

bool ProcessModel84Frame(FrameContext& ctx, const std::uint8_t* frame, std::size_t length) {
    return RunTableEngine(ctx, engines::ProcessModel84Frame, frame, length);
}

bool ProcessModel85Frame(FrameContext& ctx, const std::uint8_t* frame, std::size_t length) {
    const int n = PrepareScan(ctx, frame, length, 1);
    if (n == 0)
        return false;
    TouchEngineB_ProcessFrame(ctx.engineState);
    CopyEngineSlots(ctx, n);
    for (int i = 0; i < n && i < engines::kEngineBSlots; ++i)
        SetEnginePosition(ctx.buffers.currentTable[i],
                          engines::EngineBShownPosition(ctx.engineState, i));
    return true;
}

bool ProcessModel85AltFrame(FrameContext& ctx, const std::uint8_t* frame, std::size_t length) {
    const int n = PrepareScan(ctx, frame, length, 1);
    if (n == 0)
        return false;
    TouchEngineF_ProcessFrame(ctx.engineState);
    CopyEngineSlots(ctx, n);
    SetEnginePosition(ctx.buffers.currentTable[0], engines::EngineFShownPosition(ctx.engineState));
    return true;
}

bool ProcessModel86Frame(FrameContext& ctx, const std::uint8_t* frame, std::size_t length) {
    if (ctx.buffers.frameBuffer == nullptr ||
        ctx.family.expectedFrameLength > ctx.buffers.frameBufferSize)
        return false;
    return RunTableEngine(ctx, engines::ProcessModel86Frame, frame, length);
}

bool ProcessModel87Frame(FrameContext& ctx, const std::uint8_t* frame, std::size_t length) {
    const int n = PrepareScan(ctx, frame, length, 0);
    if (n == 0)
        return false;
    engines::EngineState& state = ctx.engineState;
    if (!state.head.modelL)
        TouchEngineE_ProcessFrame(state);
    CopyEngineSlots(ctx, n);
    // Extents of the output record are mm each side of the contact, in light pitches.
    const auto size = [](double extent, double pitch) {
        const double v = extent * 2.0 * pitch;
        return v > 0 && v < 32767 ? static_cast<std::int32_t>(v) : 0;
    };
    for (int i = 0; i < n; ++i) {
        const engines::TouchCandidate& out = engines::EngineEOutputRecord(state, i);
        yol::TouchPoint& entry = ctx.buffers.currentTable[i];
        entry.width = size(out.extra[engines::kRight], state.head.pitchX);
        entry.height = size(out.extra[engines::kDown], state.head.pitchY);
        SetEnginePosition(
            entry, engines::BeamPoint{state.family.e->smoothX[i], state.family.e->smoothY[i]});
    }
    return true;
}

bool CaptureBaselineFrame(FrameContext& ctx, const std::uint8_t* scan, std::size_t length) {
    if (ctx.buffers.baselineCaptured || ctx.buffers.baselineBuffer == nullptr)
        return false;
    const std::size_t expected = ctx.family.expectedFrameLength;
    if (expected < 1 || expected > kMaxScanFrame || expected > ctx.buffers.frameBufferSize ||
        length < expected) {
        return false;
    }
    std::memcpy(ctx.buffers.baselineBuffer, scan, expected);
    if (!wdf::NT_SUCCESS(RequestScanData(ctx)))
        return false;
    ctx.buffers.baselineCaptured = 1;
    return true;
}

void CaptureModel87Baseline(FrameContext& ctx, const std::uint8_t* frame, std::size_t length) {
    const std::size_t expected = ctx.family.expectedFrameLength;
    if (ctx.buffers.baselineBuffer == nullptr || expected < 1 || expected > kMaxScanFrame ||
        expected > ctx.buffers.frameBufferSize || length != expected) {
        return;
    }
    std::memcpy(ctx.buffers.baselineBuffer, frame, expected);
    ctx.buffers.baselineCaptured = 1;
    // The engine learns its working beams from the new baseline and redraws its coverage.
    ctx.engineState.family.e->rebuildRequest = 1;
}

}  // namespace yolusb
