// Framework memory objects and pool memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/kernel/ntstatus.h"
#include "platform/kernel/wdf_object.h"

namespace platform::kernel {

enum POOL_TYPE { NonPagedPool = 0, PagedPool = 1 };

// Pool allocations are not zeroed, as on Windows; a zero size or an exhausted pool gives null.
void* ExAllocatePoolWithTag(POOL_TYPE pool, std::size_t size, std::uint32_t tag);
void ExFreePoolWithTag(void* block, std::uint32_t tag);

// A buffer the object owns, or one the caller keeps alive (preallocated).
class WdfMemory : public WdfObject {
  public:
    WdfMemory(std::size_t size);                // owned, zeroed
    WdfMemory(void* buffer, std::size_t size);  // preallocated
    void* Buffer() const { return buffer_; }
    std::size_t Size() const { return size_; }
    // Points a preallocated memory object at another buffer (a reader's buffer, say).
    void Rebind(void* buffer, std::size_t size) {
        buffer_ = buffer;
        size_ = size;
    }

  private:
    std::vector<std::uint8_t> owned_;
    void* buffer_;
    std::size_t size_;
};
using WDFMEMORY = WdfMemory*;

// The part of a memory object a transfer uses: its bytes from BufferOffset, BufferLength of them.
struct WDFMEMORY_OFFSET {
    std::size_t BufferOffset = 0;
    std::size_t BufferLength = 0;
};
using PWDFMEMORY_OFFSET = WDFMEMORY_OFFSET*;

NTSTATUS WdfMemoryCreate(const WDF_OBJECT_ATTRIBUTES* attributes, POOL_TYPE pool, std::uint32_t tag,
                         std::size_t size, WDFMEMORY* memory, void** buffer);
NTSTATUS WdfMemoryCreatePreallocated(const WDF_OBJECT_ATTRIBUTES* attributes, void* buffer,
                                     std::size_t size, WDFMEMORY* memory);
void* WdfMemoryGetBuffer(WDFMEMORY memory, std::size_t* size);
// Both fail with STATUS_BUFFER_TOO_SMALL when the range does not fit the memory object.
NTSTATUS WdfMemoryCopyFromBuffer(WDFMEMORY destination, std::size_t offset, const void* source,
                                 std::size_t length);
NTSTATUS WdfMemoryCopyToBuffer(WDFMEMORY source, std::size_t offset, void* destination,
                               std::size_t length);

// A memory descriptor as the synchronous transfer calls take it.
struct WDF_MEMORY_DESCRIPTOR {
    void* Buffer = nullptr;
    std::uint32_t Length = 0;
};
inline void WDF_MEMORY_DESCRIPTOR_INIT_BUFFER(WDF_MEMORY_DESCRIPTOR* d, void* buffer,
                                              std::uint32_t length) {
    d->Buffer = buffer;
    d->Length = length;
}

}  // namespace platform::kernel
