// The whiteboard key strip: printed keys along one edge (or two opposite edges) of the touch frame.
// At hardware preparation the controller's key layout becomes key rectangles in millimetres; in
// every frame touches in the key band are hit-tested against them and the rest of the area is
// stretched over the whole coordinate range.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yol/key_layout.h"
#include "yol/screen_property.h"
#include "yol/touch_point.h"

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
static_assert(sizeof(DecodedKeyLayout) == 201);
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

// The device's key strip: what the last build decoded and placed, and the key a touch went down
// on. It lives in the device's framework context, which starts zero-filled: call ResetKeyStrip
// before the first frame. Its rectangles are pool memory freed only by FreeKeyStrip.
struct KeyStrip {
    DecodedKeyLayout layout;  // as decoded at the last build; empty when there is no strip
    KeyRect* rectangles;      // KeyCount(layout) entries, pool tag "tdrs"; null when none
    std::int32_t pressedKey;  // -1 none
    bool active;              // the pipeline runs the key-strip pass
};

// Forgets the strip (frees its rectangles) and leaves no key pressed.
void FreeKeyStrip(KeyStrip& strip);
inline void ResetKeyStrip(KeyStrip& strip) {
    strip = KeyStrip{};
    strip.pressedKey = -1;
}

void DecodeKeyLayout(const yol::KeyLayout& layout, const yol::ScreenProperty& screen,
                     DecodedKeyLayout& decoded);
// Keys of one row, group by group; groups past the row's share of kMaxStripKeys lose the rest.
int RowKeyCount(const DecodedKeyLayout& decoded);
// Number of keys the decoded layout places (both rows of a doubled strip).
int KeyCount(const DecodedKeyLayout& decoded);
// Builds the key rectangles at hardware preparation, replacing an earlier build; false when the
// device has no key strip or its rectangles could not be had.
bool BuildKeyStrip(KeyStrip& strip, const yol::KeyLayout& layout,
                   const yol::ScreenProperty& screen);

// What a touch at one point did to the strip.
struct KeyHit {
    bool inBand;      // the point lies in the key band
    int releasedKey;  // a touch lifted on the key it went down on: its key report is due; -1 none
};
KeyHit HitTestKeyStrip(KeyStrip& strip, std::int32_t x, std::int32_t y, KeyTouchType type);
bool RescaleOutsideKeyStrip(const KeyStrip& strip, yol::TouchPoint& entry);

}  // namespace yolusb
