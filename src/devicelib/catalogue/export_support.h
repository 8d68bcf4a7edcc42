// What the exports share: the handle test, and caller pointers turned into bounded byte views
// (a null pointer becomes an empty view, which the catalogue refuses without a transfer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/hid/win32_file_types.h"

namespace devicelib::catalogue {

inline bool HasHandle(void* device) {
    return device != nullptr && device != platform::win32::INVALID_HANDLE_VALUE;
}

template <class T>
std::span<std::uint8_t> OutBytes(T* pointer, std::size_t size) {
    return pointer == nullptr ? std::span<std::uint8_t>{}
                              : std::span(reinterpret_cast<std::uint8_t*>(pointer), size);
}

template <class T>
std::span<const std::uint8_t> InBytes(const T* pointer, std::size_t size) {
    return pointer == nullptr ? std::span<const std::uint8_t>{}
                              : std::span(reinterpret_cast<const std::uint8_t*>(pointer), size);
}

constexpr std::int32_t AsBool(bool value) {
    return value ? 1 : 0;
}

}  // namespace devicelib::catalogue
