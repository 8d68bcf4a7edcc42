// KeyLayout: the whiteboard key strip block kept by the controller (code 0x14/0x15, selector 1).
// Its CentiFixed lengths have an unsigned integer part.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yol/centi_fixed.h"

namespace yol {

enum class KeyStripEdge : std::uint8_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };

inline constexpr int kKeyGroupCount = 5;  // groups the block holds and the driver uses at most

#pragma pack(push, 1)
struct KeyGroup {
    std::uint8_t nKeys;
    CentiFixed lengths[3];  // mm
};
static_assert(sizeof(KeyGroup) == 7);

struct KeyLayout {
    std::uint8_t nLayoutIndex;  // echoed in every KeyReport
    std::uint8_t nCountEdge;    // bits 0-4 group count, bits 5-6 edge, bit 7 doubled
    CentiFixed stripLengths[3];
    KeyGroup groups[kKeyGroupCount];

    constexpr int GroupCount() const { return nCountEdge & 0x1F; }
    constexpr KeyStripEdge Edge() const { return static_cast<KeyStripEdge>((nCountEdge >> 5) & 3); }
    constexpr bool Doubled() const { return (nCountEdge & 0x80) != 0; }
};
#pragma pack(pop)
static_assert(sizeof(KeyLayout) == 43);
static_assert(offsetof(KeyLayout, stripLengths) == 2);
static_assert(offsetof(KeyLayout, groups) == 8);

}  // namespace yol
