// Decoding the controller's key layout into the lengths the placement and the band work with.
#include <algorithm>
#include <cstring>

#include "yolusb/keystrip/key_strip.h"

namespace yolusb {

namespace {

using yol::KeyStripEdge;

int RowKeyLimit(const DecodedKeyLayout& decoded) {
    return decoded.doubled ? kMaxStripKeys / 2 : kMaxStripKeys;
}

}  // namespace

int RowKeyCount(const DecodedKeyLayout& decoded) {
    int keys = 0;
    for (int g = 0; g < decoded.nCount; ++g)
        keys += decoded.groups[g].keyCount;
    return std::min(keys, RowKeyLimit(decoded));
}

void DecodeKeyLayout(const yol::KeyLayout& layout, const yol::ScreenProperty& screen,
                     DecodedKeyLayout& decoded) {
    std::memset(&decoded, 0, sizeof decoded);
    decoded.nLayoutIndex = layout.nLayoutIndex;
    decoded.nCount = static_cast<std::uint8_t>(std::min(layout.GroupCount(), yol::kKeyGroupCount));
    decoded.edge = static_cast<std::uint8_t>(layout.Edge());
    decoded.doubled = layout.Doubled() ? 1 : 0;
    decoded.gap = layout.stripLengths[0].Unsigned();
    decoded.keyWidth = layout.stripLengths[1].Unsigned();
    decoded.keyHeight = layout.stripLengths[2].Unsigned();
    decoded.screenWidth = static_cast<std::int32_t>(screen.Width);
    decoded.screenHeight = static_cast<std::int32_t>(screen.Height);
    const bool horizontal =
        layout.Edge() == KeyStripEdge::Top || layout.Edge() == KeyStripEdge::Bottom;
    for (int g = 0; g < decoded.nCount; ++g) {
        const yol::KeyGroup source = layout.groups[g];
        const double r1 = source.lengths[0].Unsigned();
        const double r2 = source.lengths[1].Unsigned();
        const double r3 = source.lengths[2].Unsigned();
        DecodedKeyGroup& group = decoded.groups[g];
        group.keyCount = source.nKeys;
        if (horizontal) {
            group.d[0] = r1;
            group.d[1] = 0;
            group.d[2] = r2;
            group.d[3] = r3;
        } else {
            group.d[0] = r3;
            group.d[1] = r2;
            group.d[2] = 0;
            group.d[3] = r1;
        }
    }
}

int KeyCount(const DecodedKeyLayout& decoded) {
    const int row = RowKeyCount(decoded);
    return decoded.doubled ? 2 * row : row;
}

}  // namespace yolusb
