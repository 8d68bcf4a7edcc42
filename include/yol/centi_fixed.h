// CentiFixed: 16-bit fixed point of the controller blocks, high byte the integer part, low byte
// the hundredths. A zero word means "not set"; each reader names its default.
#pragma once

#include <cstdint>

namespace yol {

#pragma pack(push, 1)
struct CentiFixed {
    std::uint16_t raw = 0;

    constexpr bool IsSet() const { return raw != 0; }

    // ScreenProperty reads the integer part as signed: 0xFF32 is -1 + 0.50 = -0.5.
    constexpr double Signed() const { return static_cast<std::int8_t>(raw >> 8) + Hundredths(); }
    // KeyLayout reads it as unsigned: 0xFF32 is 255.5.
    constexpr double Unsigned() const { return static_cast<std::uint8_t>(raw >> 8) + Hundredths(); }

    constexpr double SignedOr(double fallback) const { return IsSet() ? Signed() : fallback; }
    constexpr double UnsignedOr(double fallback) const { return IsSet() ? Unsigned() : fallback; }

    // Whole-millimetre and hundredth parts; hundredths outside 0..99 are taken as they come.
    static constexpr CentiFixed FromParts(std::uint8_t integer, std::uint8_t hundredths) {
        return CentiFixed{static_cast<std::uint16_t>(integer << 8 | hundredths)};
    }

  private:
    constexpr double Hundredths() const { return (raw & 0xFF) / 100.0; }
};
#pragma pack(pop)
static_assert(sizeof(CentiFixed) == 2);

}  // namespace yol
