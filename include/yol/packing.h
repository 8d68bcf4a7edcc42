// Helpers for the byte-packed little-endian records that cross every boundary.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

static_assert(std::endian::native == std::endian::little,
              "the records are little-endian and are read in place");

namespace yol {

// Reads a value of type T at a byte offset of a record, whatever its alignment.
template <class T>
T LoadAt(const void* base, std::size_t offset) {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, static_cast<const std::uint8_t*>(base) + offset, sizeof(T));
    return value;
}

template <class T>
void StoreAt(void* base, std::size_t offset, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(static_cast<std::uint8_t*>(base) + offset, &value, sizeof(T));
}

}  // namespace yol
