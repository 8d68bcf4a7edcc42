// Per-frame key strip work: is a point in the key band, which key is it on, and where does a point
// outside the band go once the band is cut out of the touch area.
#include <cmath>

#include "yolusb/keystrip/key_strip.h"

namespace yolusb {

namespace {

using yol::KeyStripEdge;

constexpr std::int64_t kSpan = yol::kCoordinateMax;

struct Band {
    KeyStripEdge edge;
    bool doubled;
    std::int64_t thickness;  // mm
    std::int64_t width;      // screen, mm
    std::int64_t height;
};

bool IsHorizontal(KeyStripEdge edge) {
    return edge == KeyStripEdge::Top || edge == KeyStripEdge::Bottom;
}

Band BandOf(const DecodedKeyLayout& decoded) {
    const auto edge = static_cast<KeyStripEdge>(decoded.edge);
    const DecodedKeyGroup& first = decoded.groups[0];
    const auto cut = [](double v) { return static_cast<std::int64_t>(v); };
    const std::int64_t thickness = IsHorizontal(edge)
                                       ? cut(first.d[2]) + cut(first.d[3]) + cut(decoded.keyHeight)
                                       : cut(first.d[0]) + cut(first.d[1]) + cut(decoded.keyWidth);
    return {edge, decoded.doubled != 0, thickness, decoded.screenWidth, decoded.screenHeight};
}

// The band's inner edge from the origin side and from the far side, in 0..32767 units.
std::int64_t NearBound(std::int64_t thickness, std::int64_t size) {
    return size > 0 ? thickness * kSpan / size : kSpan;
}
std::int64_t FarBound(std::int64_t thickness, std::int64_t size) {
    return size > 0 ? (size - thickness) * kSpan / size : kSpan;
}

bool InBand(const Band& band, std::int64_t x, std::int64_t y) {
    const bool horizontal = IsHorizontal(band.edge);
    const std::int64_t v = horizontal ? y : x;
    const std::int64_t size = horizontal ? band.height : band.width;
    const bool nearIn = v < NearBound(band.thickness, size);
    const bool farIn = v > FarBound(band.thickness, size);
    if (band.doubled)
        return nearIn || farIn;
    return band.edge == KeyStripEdge::Top || band.edge == KeyStripEdge::Left ? nearIn : farIn;
}

int FindKey(const KeyStrip& strip, std::int64_t px, std::int64_t py) {
    if (strip.rectangles == nullptr)
        return -1;
    const int keys = KeyCount(strip.layout);
    for (int i = 0; i < keys; ++i) {
        const KeyRect& r = strip.rectangles[i];
        if (px >= r.left && px <= r.right && py >= r.top && py <= r.bottom)
            return i;
    }
    return -1;
}

}  // namespace

KeyHit HitTestKeyStrip(KeyStrip& strip, std::int32_t x, std::int32_t y, KeyTouchType type) {
    const Band band = BandOf(strip.layout);
    if (!InBand(band, x, y))
        return {false, -1};
    const std::int64_t px = std::int64_t{x} * band.width / kSpan;
    const std::int64_t py = std::int64_t{y} * band.height / kSpan;
    const int key = FindKey(strip, px, py);
    int released = -1;
    if (key >= 0) {
        if (type == KeyTouchType::Down && strip.pressedKey == -1)
            strip.pressedKey = key;
        if (type == KeyTouchType::NoContact && strip.pressedKey == key)
            released = key;
    }
    if (type == KeyTouchType::NoContact)
        strip.pressedKey = -1;
    return {true, released};
}

bool RescaleOutsideKeyStrip(const KeyStrip& strip, yol::TouchPoint& entry) {
    const Band band = BandOf(strip.layout);
    const bool horizontal = IsHorizontal(band.edge);
    const std::int64_t size = horizontal ? band.height : band.width;
    const std::int64_t cutOut = band.doubled ? 2 * band.thickness : band.thickness;
    const std::int64_t remaining = size - cutOut;
    if (size <= 0 || remaining <= 0)
        return false;
    const double factor = static_cast<double>(size) / static_cast<double>(remaining);
    // Strips at the origin side (and doubled strips) shift the rest toward the origin first.
    const bool shift =
        band.doubled || band.edge == KeyStripEdge::Top || band.edge == KeyStripEdge::Left;
    // The touch point is a packed record: its fields are read and written by value.
    const std::int32_t coordinate = horizontal ? entry.y : entry.x;
    const std::int64_t origin = shift ? NearBound(band.thickness, size) : 0;
    const double value = static_cast<double>(coordinate - origin) * factor;
    const std::int32_t rescaled = static_cast<std::uint16_t>(static_cast<std::int64_t>(value));
    if (horizontal) {
        entry.y = rescaled;
    } else {
        entry.x = rescaled;
    }
    return true;
}

}  // namespace yolusb
