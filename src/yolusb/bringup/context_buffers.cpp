#include "yolusb/bringup/context_buffers.h"

#include <new>

#include "platform/kernel/kernel_services.h"

namespace yolusb::bringup {

namespace {

using platform::kernel::DbgPrint;

template <class T>
std::unique_ptr<T[]> Allocate(std::size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

bool AllocateFrames(ContextBuffers& buffers, std::size_t size) {
    buffers.frame = Allocate<std::uint8_t>(size);
    buffers.baseline = Allocate<std::uint8_t>(size);
    if (!buffers.frame || !buffers.baseline) {
        buffers.frame.reset();
        buffers.baseline.reset();
        buffers.frameBytes = 0;
        return false;
    }
    buffers.frameBytes = size;
    return true;
}

}  // namespace

NTSTATUS AllocateContextBuffers(ContextBuffers& buffers) {
    FreeContextBuffers(buffers);
    buffers.busy = 0;
    buffers.baselineCaptured = 0;
    buffers.currentTable = Allocate<yol::TouchPoint>(yol::kMaxTouchPoints);
    buffers.previousTable = Allocate<yol::TouchPoint>(yol::kMaxTouchPoints);
    if (!buffers.currentTable || !buffers.previousTable ||
        !AllocateFrames(buffers, kDefaultFrameBufferBytes)) {
        FreeContextBuffers(buffers);
        DbgPrint("AllocateContextBuffers...allocation failed\n");
        return platform::kernel::STATUS_UNSUCCESSFUL;
    }
    return platform::kernel::STATUS_SUCCESS;
}

NTSTATUS ResizeFrameBuffers(ContextBuffers& buffers, std::size_t size) {
    if (size == 0 || size > kMaxFrameBufferBytes) {
        DbgPrint("ResizeFrameBuffers...%zu bytes refused\n", size);
        return platform::kernel::STATUS_INVALID_PARAMETER;
    }
    buffers.frame.reset();
    buffers.baseline.reset();
    if (!AllocateFrames(buffers, size)) {
        DbgPrint("ResizeFrameBuffers...allocation of %zu bytes failed\n", size);
        return platform::kernel::STATUS_UNSUCCESSFUL;
    }
    return platform::kernel::STATUS_SUCCESS;
}

void FreeContextBuffers(ContextBuffers& buffers) {
    buffers.currentTable.reset();
    buffers.previousTable.reset();
    buffers.frame.reset();
    buffers.baseline.reset();
    buffers.frameBytes = 0;
}

}  // namespace yolusb::bringup
