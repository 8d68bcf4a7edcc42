// Decoding the controller's key layout and placing the key rectangles, once per preparation.
#include <algorithm>
#include <cstring>

#include "platform/kernel/kernel_services.h"
#include "yolusb/keystrip/key_strip.h"
#include "yolusb/pool/driver_pool.h"

namespace yolusb {

using namespace platform::kernel;

namespace {

using yol::KeyStripEdge;

struct RowPlacement {
    const char* format;
    KeyStripEdge side;  // which edge's formula places the row
    bool ascending;     // indices from the row's first index up, else from its last down
};

constexpr char kDownFormat[] = "DOWN:left:%d  right:%d   top:%d  bottom:%d...Index:%d\n";
constexpr char kUpFormat[] = "UP:left:%d  right:%d   top:%d  bottom:%d...Index:%d\n";
constexpr char kLeftFormat[] = "LEFT:left:%d  right:%d   top:%d  bottom:%d...Index:%d\n";
constexpr char kRightFormat[] = "RIGHT:left:%d  right:%d   top:%d  bottom:%d...Index:%d\n";
constexpr char kRightDoubledFormat[] = "RIGHT:left:%d  right:%d   top:%d  bottom:%d ...Index:%d\n";

KeyRect PlaceKey(const DecodedKeyLayout& decoded, const DecodedKeyGroup& group, KeyStripEdge side,
                 double along, int j) {
    const double w = decoded.keyWidth;
    const double h = decoded.keyHeight;
    const double gap = decoded.gap;
    double left = 0;
    double top = 0;
    switch (side) {
        case KeyStripEdge::Top:
            left = along + group.d[0] + j * (w + gap);
            top = group.d[3];
            break;
        case KeyStripEdge::Bottom:
            left = along + group.d[0] + j * (w + gap);
            top = decoded.screenHeight - group.d[3] - h;
            break;
        case KeyStripEdge::Left:
            left = group.d[0];
            top = along + group.d[3] + j * (h + gap);
            break;
        case KeyStripEdge::Right:
            left = decoded.screenWidth - group.d[1] - w;
            top = along + group.d[3] + j * (h + gap);
            break;
    }
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
            static_cast<std::int32_t>(left + w), static_cast<std::int32_t>(top + h)};
}

// Places one row of keys, taking `rowKeys` indices starting at `firstIndex`.
void PlaceRow(const DecodedKeyLayout& decoded, const RowPlacement& row, int firstIndex, int rowKeys,
              KeyRect* rects) {
    const bool horizontal = row.side == KeyStripEdge::Top || row.side == KeyStripEdge::Bottom;
    double along = 0;  // far edge of the last key of the previous group
    int placed = 0;
    for (int g = 0; g < decoded.nCount && placed < rowKeys; ++g) {
        const DecodedKeyGroup& group = decoded.groups[g];
        KeyRect last{};
        for (int j = 0; j < group.keyCount && placed < rowKeys; ++j, ++placed) {
            const int index =
                row.ascending ? firstIndex + placed : firstIndex + rowKeys - 1 - placed;
            last = PlaceKey(decoded, group, row.side, along, j);
            rects[index] = last;
            DbgPrint(row.format, last.left, last.right, last.top, last.bottom, index);
        }
        if (group.keyCount > 0)
            along = horizontal ? last.right : last.bottom;
    }
}

void PlaceRectangles(const DecodedKeyLayout& decoded, KeyRect* rects) {
    const int rowKeys = RowKeyCount(decoded);
    const auto edge = static_cast<KeyStripEdge>(decoded.edge);
    const bool horizontal = edge == KeyStripEdge::Top || edge == KeyStripEdge::Bottom;
    if (decoded.doubled) {
        const RowPlacement first = horizontal
                                       ? RowPlacement{kDownFormat, KeyStripEdge::Bottom, true}
                                       : RowPlacement{kLeftFormat, KeyStripEdge::Left, true};
        const RowPlacement second =
            horizontal ? RowPlacement{kUpFormat, KeyStripEdge::Top, false}
                       : RowPlacement{kRightDoubledFormat, KeyStripEdge::Right, false};
        PlaceRow(decoded, first, 0, rowKeys, rects);
        PlaceRow(decoded, second, rowKeys, rowKeys, rects);
        return;
    }
    switch (edge) {
        case KeyStripEdge::Top:
            PlaceRow(decoded, {kUpFormat, edge, false}, 0, rowKeys, rects);
            break;
        case KeyStripEdge::Bottom:
            PlaceRow(decoded, {kDownFormat, edge, true}, 0, rowKeys, rects);
            break;
        case KeyStripEdge::Left:
            PlaceRow(decoded, {kLeftFormat, edge, true}, 0, rowKeys, rects);
            break;
        case KeyStripEdge::Right:
            PlaceRow(decoded, {kRightFormat, edge, false}, 0, rowKeys, rects);
            break;
    }
}

}  // namespace

void FreeKeyStrip(KeyStrip& strip) {
    pool::Free(strip.rectangles);
    ResetKeyStrip(strip);
}

bool BuildKeyStrip(KeyStrip& strip, const yol::KeyLayout& layout,
                   const yol::ScreenProperty& screen) {
    // A rebuild replaces what an earlier preparation left.
    FreeKeyStrip(strip);
    DecodedKeyLayout decoded;
    DecodeKeyLayout(layout, screen, decoded);

    const int keys = KeyCount(decoded);
    if (keys == 0) {
        DbgPrint("No WhiteBoard Buttons!\n");
        return false;
    }
    strip.layout = decoded;
    strip.rectangles = pool::AllocateZeroed<KeyRect>(static_cast<std::size_t>(keys));
    const bool result = strip.rectangles != nullptr;
    if (result)
        PlaceRectangles(decoded, strip.rectangles);
    strip.active = decoded.nCount != 0;
    if (strip.active) {
        DbgPrint("Is whiteboard screen\n");
    } else {
        DbgPrint("NOT whiteboard screen\n");
    }
    return result;
}

}  // namespace yolusb
