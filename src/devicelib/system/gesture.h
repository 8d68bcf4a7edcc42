// Two-finger gesture calculator: scale, rotation and shift between the previous and the current
// pair of contacts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yol {

// Natural alignment, as callers of the exports lay it out.
struct GestureInput {
    std::int32_t x1;
    std::int32_t y1;
    std::uint8_t valid1;
    std::int32_t x2;
    std::int32_t y2;
    std::uint8_t valid2;
};
static_assert(sizeof(GestureInput) == 24);
static_assert(offsetof(GestureInput, valid1) == 8);
static_assert(offsetof(GestureInput, x2) == 12);
static_assert(offsetof(GestureInput, valid2) == 20);

struct GestureResult {
    double scale;
    double rotation;  // radians
    double shiftX;
    double shiftY;
};
static_assert(sizeof(GestureResult) == 32);
static_assert(offsetof(GestureResult, shiftY) == 24);

// Computes the result from `now` against `context` (the previous input), then stores `now` in the
// context. A previous pair with both fingers on one spot yields an infinite or NaN scale.
void Gesture_Compute(const GestureInput& now, GestureInput& context, GestureResult& result);

}  // namespace yol
