// The product serial number as text: its 16 bytes as 16 characters and a terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace devicelib::second_generation {

inline constexpr std::size_t kProductSnSize = 16;
inline constexpr std::size_t kProductSnTextSize = kProductSnSize + 1;

// One character per byte (a zero byte stays a zero character inside the text), terminated;
// `length`, when given, receives 16.
void FormatProductSN(std::span<const std::uint8_t, kProductSnSize> serial,
                     std::span<char, kProductSnTextSize> text, std::uint32_t* length);

}  // namespace devicelib::second_generation
