// The whiteboard key strip: printed keys along one edge (or two opposite edges) of the touch frame.
// At hardware preparation the controller's key layout becomes key rectangles in millimetres; in
// every frame touches in the key band are hit-tested against them and the rest of the area is
// stretched over the whole coordinate range.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yol/key_layout.h"
#include "yol/touch_point.h"
#include "yolusb/driver_context.h"

namespace yolusb {

#pragma pack(push, 1)
struct DecodedKeyGroup {
    std::uint8_t keyCount;
    double d[4];  // placement lengths, mm; their meaning depends on the edge
};
static_assert(sizeof(DecodedKeyGroup) == 33);

struct DecodedKeyLayout {
    std::uint8_t nLayoutIndex;
    std::uint8_t nCount;   // key groups in use, at most five
    std::uint8_t edge;     // yol::KeyStripEdge
    std::uint8_t doubled;  // keys on the opposite edge too
    double gap;            // between two keys, mm
    double keyWidth;       // mm
    double keyHeight;      // mm
    std::int32_t screenWidth;
    std::int32_t screenHeight;
    DecodedKeyGroup groups[yol::kKeyGroupCount];
};
#pragma pack(pop)
static_assert(sizeof(DecodedKeyLayout) == kDecodedKeyLayoutSize);
static_assert(offsetof(DecodedKeyLayout, gap) == 4);
static_assert(offsetof(DecodedKeyLayout, screenWidth) == 28);
static_assert(offsetof(DecodedKeyLayout, groups) == 36);

// One key, in millimetres, edges inclusive.
struct KeyRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};
static_assert(sizeof(KeyRect) == 16);

// Key indices travel in one byte of the key report, so a strip holds at most this many keys;
// group counts beyond it are cut.
inline constexpr int kMaxStripKeys = 256;

enum class KeyTouchType : std::uint8_t {
    Other = 0,      // touching, but not a touch that goes or stays down
    NoContact = 6,  // no contact is down in this frame
    Down = 7,       // the slot's touch goes or stays down
};

void DecodeKeyLayout(const DEVICE_CONTEXT& ctx, DecodedKeyLayout& decoded);
// Keys of one row, group by group; groups past the row's share of kMaxStripKeys lose the rest.
int RowKeyCount(const DecodedKeyLayout& decoded);
// Number of keys the decoded layout places (both rows of a doubled strip).
int KeyCount(const DecodedKeyLayout& decoded);
bool BuildKeyStrip(DEVICE_CONTEXT& ctx);
// Where a point fell: in the key band or not, and the key a touch lifted on when it went down on
// that key too (its key report is due).
struct KeyHit {
    bool inBand = false;
    int releasedKey = -1;  // -1: no key report
    std::uint8_t layoutIndex = 0;
};
KeyHit HitTestKeyStrip(DEVICE_CONTEXT& ctx, std::int32_t x, std::int32_t y, KeyTouchType type);
bool RescaleOutsideKeyStrip(const DEVICE_CONTEXT& ctx, yol::TouchPoint& entry);

// The stored decoded layout and rectangles (null when there are none).
DecodedKeyLayout StoredKeyLayout(const DEVICE_CONTEXT& ctx);
const KeyRect* KeyRectangles(const DEVICE_CONTEXT& ctx);

}  // namespace yolusb
