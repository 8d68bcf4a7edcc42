// The driver's non-paged pool memory: every block it allocates carries one tag, so the pool shows
// what the driver holds, and every block is zeroed before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/kernel/wdf_memory.h"

namespace yolusb::pool {

// Pool tag "tdrs" as the pool shows it.
inline constexpr std::uint32_t kPoolTag = 's' << 24 | 'r' << 16 | 'd' << 8 | 't';

// `count` zeroed elements, or null when the pool has no room.
template <class T>
T* AllocateZeroed(std::size_t count) {
    const std::size_t bytes = sizeof(T) * count;
    void* block =
        platform::kernel::ExAllocatePoolWithTag(platform::kernel::NonPagedPool, bytes, kPoolTag);
    if (block != nullptr) {
        std::memset(block, 0, bytes);
    }
    return static_cast<T*>(block);
}

// Frees a block of AllocateZeroed (null is fine) and forgets it.
template <class T>
void Free(T*& block) {
    if (block != nullptr) {
        platform::kernel::ExFreePoolWithTag(block, kPoolTag);
    }
    block = nullptr;
}

}  // namespace yolusb::pool
