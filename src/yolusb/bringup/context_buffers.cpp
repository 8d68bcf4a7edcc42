#include "yolusb/bringup/context_buffers.h"

#include "platform/kernel/kernel_services.h"
#include "platform/kernel/wdf_memory.h"
#include "yolusb/engines/engine_e.h"
#include "yolusb/pool/driver_pool.h"

namespace yolusb::bringup {

namespace {

using platform::kernel::DbgPrint;
using platform::kernel::STATUS_INVALID_PARAMETER;
using platform::kernel::STATUS_SUCCESS;
using platform::kernel::STATUS_UNSUCCESSFUL;

using pool::AllocateZeroed;
using pool::Free;

void PointEngineAtBuffers(FrameBuffers& buffers, engines::EngineStateHead& head) {
    head.frame = buffers.frameBuffer;
    head.baseline = buffers.baselineBuffer;
    head.bufferBytes = buffers.frameBufferSize;
}

void FreeFrames(FrameBuffers& buffers, engines::EngineStateHead& head) {
    Free(buffers.frameBuffer);
    Free(buffers.baselineBuffer);
    buffers.frameBufferSize = 0;
    PointEngineAtBuffers(buffers, head);
}

bool AllocateFrames(FrameBuffers& buffers, engines::EngineStateHead& head, std::size_t size) {
    FreeFrames(buffers, head);
    buffers.frameBuffer = AllocateZeroed<std::uint8_t>(size);
    buffers.baselineBuffer = AllocateZeroed<std::uint8_t>(size);
    if (buffers.frameBuffer == nullptr || buffers.baselineBuffer == nullptr) {
        FreeFrames(buffers, head);
        return false;
    }
    buffers.frameBufferSize = static_cast<std::uint32_t>(size);
    PointEngineAtBuffers(buffers, head);
    return true;
}

}  // namespace

NTSTATUS AllocateContextBuffers(FrameBuffers& buffers, engines::EngineStateHead& head) {
    FreeContextBuffers(buffers, head);
    buffers.busy = 0;
    buffers.baselineCaptured = 0;
    buffers.currentTable = AllocateZeroed<yol::TouchPoint>(yol::kMaxTouchPoints);
    buffers.previousTable = AllocateZeroed<yol::TouchPoint>(yol::kMaxTouchPoints);
    if (buffers.currentTable == nullptr || buffers.previousTable == nullptr ||
        !AllocateFrames(buffers, head, kDefaultFrameBufferBytes)) {
        FreeContextBuffers(buffers, head);
        DbgPrint("AllocateContextBuffers...allocation failed\n");
        return STATUS_UNSUCCESSFUL;
    }
    return STATUS_SUCCESS;
}

NTSTATUS ResizeFrameBuffers(FrameBuffers& buffers, engines::EngineStateHead& head,
                            std::size_t size) {
    if (size == 0 || size > kMaxFrameBufferBytes) {
        DbgPrint("ResizeFrameBuffers...%zu bytes refused\n", size);
        return STATUS_INVALID_PARAMETER;
    }
    if (!AllocateFrames(buffers, head, size)) {
        DbgPrint("ResizeFrameBuffers...allocation of %zu bytes failed\n", size);
        return STATUS_UNSUCCESSFUL;
    }
    return STATUS_SUCCESS;
}

void FreeContextBuffers(FrameBuffers& buffers, engines::EngineStateHead& head) {
    Free(buffers.currentTable);
    Free(buffers.previousTable);
    FreeFrames(buffers, head);
}

template <class Area>
bool EnsureEngineArea(Area*& area) {
    if (area == nullptr) {
        area = AllocateZeroed<Area>(1);
    }
    if (area == nullptr) {
        DbgPrint("EnsureEngineArea...allocation of %zu bytes failed\n", sizeof(Area));
    }
    return area != nullptr;
}

template bool EnsureEngineArea(engines::EngineAArea*&);
template bool EnsureEngineArea(engines::EngineBArea*&);
template bool EnsureEngineArea(engines::EngineFArea*&);
template bool EnsureEngineArea(engines::EngineCDArea*&);
template bool EnsureEngineArea(engines::EngineEArea*&);

bool EnsureEngineEMemory(engines::EngineEArea& e, int nX, int nY) {
    const std::size_t bytes = engines::EngineEMemoryBytes(e.frameLayout, nX, nY);
    if (bytes == 0 || (e.memory != nullptr && e.memoryBytes == bytes)) {
        return true;
    }
    Free(e.memory);
    e.memoryBytes = 0;
    e.memory = AllocateZeroed<std::uint8_t>(bytes);
    if (e.memory == nullptr) {
        DbgPrint("EnsureEngineEMemory...allocation of %zu bytes failed\n", bytes);
        return false;
    }
    e.memoryBytes = bytes;
    return true;
}

namespace {

// The grids of the layout the device runs, allocated once; the other layout's are freed.
template <class Run, class Other>
bool EnsureLayoutGrids(Run*& run, Other*& other) {
    Free(other);
    if (run == nullptr) {
        run = AllocateZeroed<Run>(1);
    }
    if (run == nullptr) {
        DbgPrint("EnsureEngineALayoutGrids...allocation of %zu bytes failed\n", sizeof(Run));
    }
    return run != nullptr;
}

}  // namespace

bool EnsureEngineALayoutGrids(engines::EngineAArea& a, bool runsLayoutL) {
    return runsLayoutL ? EnsureLayoutGrids(a.layoutL, a.standard)
                       : EnsureLayoutGrids(a.standard, a.layoutL);
}

void FreeEngineAreas(engines::EngineFamilyAreas& areas) {
    if (areas.a != nullptr) {
        Free(areas.a->standard);
        Free(areas.a->layoutL);
    }
    if (areas.e != nullptr) {
        Free(areas.e->memory);
        areas.e->memoryBytes = 0;
    }
    Free(areas.a);
    Free(areas.b);
    Free(areas.f);
    Free(areas.cd);
    Free(areas.e);
}

}  // namespace yolusb::bringup
