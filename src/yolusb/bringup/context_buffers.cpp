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

void PointEngineAtBuffers(DeviceRecord& record) {
    engines::EngineStateHead& head = record.engine.head;
    head.frame = record.frameBuffer;
    head.baseline = record.baselineBuffer;
    head.bufferBytes = record.frameBufferSize;
}

void FreeFrames(DeviceRecord& record) {
    Free(record.frameBuffer);
    Free(record.baselineBuffer);
    record.frameBufferSize = 0;
    PointEngineAtBuffers(record);
}

bool AllocateFrames(DeviceRecord& record, std::size_t size) {
    FreeFrames(record);
    record.frameBuffer = AllocateZeroed<std::uint8_t>(size);
    record.baselineBuffer = AllocateZeroed<std::uint8_t>(size);
    if (record.frameBuffer == nullptr || record.baselineBuffer == nullptr) {
        FreeFrames(record);
        return false;
    }
    record.frameBufferSize = static_cast<std::uint32_t>(size);
    PointEngineAtBuffers(record);
    return true;
}

}  // namespace

NTSTATUS AllocateContextBuffers(DeviceRecord& record) {
    FreeContextBuffers(record);
    record.busy = 0;
    record.baselineCaptured = 0;
    record.currentTable = AllocateZeroed<yol::TouchPoint>(yol::kMaxTouchPoints);
    record.previousTable = AllocateZeroed<yol::TouchPoint>(yol::kMaxTouchPoints);
    if (record.currentTable == nullptr || record.previousTable == nullptr ||
        !AllocateFrames(record, kDefaultFrameBufferBytes)) {
        FreeContextBuffers(record);
        DbgPrint("AllocateContextBuffers...allocation failed\n");
        return STATUS_UNSUCCESSFUL;
    }
    return STATUS_SUCCESS;
}

NTSTATUS ResizeFrameBuffers(DeviceRecord& record, std::size_t size) {
    if (size == 0 || size > kMaxFrameBufferBytes) {
        DbgPrint("ResizeFrameBuffers...%zu bytes refused\n", size);
        return STATUS_INVALID_PARAMETER;
    }
    if (!AllocateFrames(record, size)) {
        DbgPrint("ResizeFrameBuffers...allocation of %zu bytes failed\n", size);
        return STATUS_UNSUCCESSFUL;
    }
    return STATUS_SUCCESS;
}

void FreeContextBuffers(DeviceRecord& record) {
    Free(record.currentTable);
    Free(record.previousTable);
    FreeFrames(record);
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

void FreeEngineAreas(engines::EngineFamilyAreas& areas) {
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
