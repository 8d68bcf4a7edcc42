#include "platform/kernel/wdf_memory.h"

#include <cstdlib>
#include <cstring>

#include "platform/kernel/kernel_services.h"

namespace platform::kernel {

void* ExAllocatePoolWithTag(POOL_TYPE, std::size_t size, std::uint32_t) {
    if (size == 0)
        return nullptr;
    return std::malloc(size);
}

void ExFreePoolWithTag(void* block, std::uint32_t) {
    std::free(block);
}

WdfMemory::WdfMemory(std::size_t size) : owned_(size), buffer_(owned_.data()), size_(size) {}

WdfMemory::WdfMemory(void* buffer, std::size_t size) : buffer_(buffer), size_(size) {}

NTSTATUS WdfMemoryCreate(const WDF_OBJECT_ATTRIBUTES* attributes, POOL_TYPE, std::uint32_t,
                         std::size_t size, WDFMEMORY* memory, void** buffer) {
    if (memory == nullptr || size == 0)
        return STATUS_INVALID_PARAMETER;
    auto object = std::make_unique<WdfMemory>(size);
    object->Initialize(attributes, CurrentDriverObjectRoot());
    WdfMemory* raw = object.get();
    AdoptObject(std::move(object), raw->Parent());
    *memory = raw;
    if (buffer != nullptr)
        *buffer = raw->Buffer();
    return STATUS_SUCCESS;
}

NTSTATUS WdfMemoryCreatePreallocated(const WDF_OBJECT_ATTRIBUTES* attributes, void* buffer,
                                     std::size_t size, WDFMEMORY* memory) {
    if (memory == nullptr || buffer == nullptr || size == 0)
        return STATUS_INVALID_PARAMETER;
    auto object = std::make_unique<WdfMemory>(buffer, size);
    object->Initialize(attributes, CurrentDriverObjectRoot());
    WdfMemory* raw = object.get();
    AdoptObject(std::move(object), raw->Parent());
    *memory = raw;
    return STATUS_SUCCESS;
}

void* WdfMemoryGetBuffer(WDFMEMORY memory, std::size_t* size) {
    if (memory == nullptr)
        return nullptr;
    if (size != nullptr)
        *size = memory->Size();
    return memory->Buffer();
}

NTSTATUS WdfMemoryCopyFromBuffer(WDFMEMORY destination, std::size_t offset, const void* source,
                                 std::size_t length) {
    if (destination == nullptr || source == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (offset > destination->Size() || length > destination->Size() - offset)
        return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(static_cast<std::uint8_t*>(destination->Buffer()) + offset, source, length);
    return STATUS_SUCCESS;
}

NTSTATUS WdfMemoryCopyToBuffer(WDFMEMORY source, std::size_t offset, void* destination,
                               std::size_t length) {
    if (source == nullptr || destination == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (offset > source->Size() || length > source->Size() - offset)
        return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(destination, static_cast<const std::uint8_t*>(source->Buffer()) + offset, length);
    return STATUS_SUCCESS;
}

}  // namespace platform::kernel
