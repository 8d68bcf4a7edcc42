// ScreenProperty: the screen property block kept by the controller (code 0x30/0x31, selector 0).
// Lengths are millimetres; the intervals are CentiFixed with a signed integer part.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yol/centi_fixed.h"

namespace yol {

// Corner of the frame that is the coordinate origin.
enum class DefaultOrigin : std::uint8_t { LeftUp = 1, RightUp = 2, LeftDown = 3, RightDown = 4 };

#pragma pack(push, 1)
struct ScreenProperty {
    std::uint8_t Origin;  // bits 0-3 DefaultOrigin, bits 4-7 PhysicalOrigin
    std::uint8_t Reserved1;
    std::uint32_t Width;           // active width, mm
    std::uint32_t Height;          // active height, mm
    std::int16_t HorizontalLight;  // lights along the horizontal sides
    std::int16_t VerticalLight;    // lights along the vertical sides
    std::uint8_t MaxPoints;
    std::uint8_t ScanMethod;
    std::uint8_t ScanInterval;
    std::uint8_t Customized;
    CentiFixed HorizontalLeftInvalidInterval;
    CentiFixed HorizontalRightInvalidInterval;
    CentiFixed VerticalTopInvalidInterval;
    CentiFixed VerticalBottomInvalidInterval;
    CentiFixed HorizontalLightInterval;
    CentiFixed VerticalLightInterval;
    CentiFixed Win8Margin;  // in lights
    CentiFixed Win8Offset;  // in lights
    std::uint8_t Reserved2[24];

    constexpr std::uint8_t DefaultOriginValue() const { return Origin & 0x0F; }
    constexpr std::uint8_t PhysicalOriginValue() const { return Origin >> 4; }
    constexpr void SetOrigins(std::uint8_t defaultOrigin, std::uint8_t physicalOrigin) {
        Origin = static_cast<std::uint8_t>((physicalOrigin & 0x0F) << 4 | (defaultOrigin & 0x0F));
    }
};
#pragma pack(pop)
static_assert(sizeof(ScreenProperty) == 58);
static_assert(offsetof(ScreenProperty, Width) == 2);
static_assert(offsetof(ScreenProperty, Height) == 6);
static_assert(offsetof(ScreenProperty, HorizontalLight) == 10);
static_assert(offsetof(ScreenProperty, VerticalLight) == 12);
static_assert(offsetof(ScreenProperty, MaxPoints) == 14);
static_assert(offsetof(ScreenProperty, Customized) == 17);
static_assert(offsetof(ScreenProperty, HorizontalLeftInvalidInterval) == 18);
static_assert(offsetof(ScreenProperty, VerticalBottomInvalidInterval) == 24);
static_assert(offsetof(ScreenProperty, HorizontalLightInterval) == 26);
static_assert(offsetof(ScreenProperty, VerticalLightInterval) == 28);
static_assert(offsetof(ScreenProperty, Win8Margin) == 30);
static_assert(offsetof(ScreenProperty, Win8Offset) == 32);
static_assert(offsetof(ScreenProperty, Reserved2) == 34);

}  // namespace yol
