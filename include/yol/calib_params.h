// Calibration parameters: the per-axis blocks of the classic families, the projective form of
// product id 0x81 and the perspective matrix of the Windows 8 family, as one 116-byte union.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yol/packing.h"

namespace yol {

// Index of a cubic coefficient in a CalibAxisBlock; Aij multiplies x^i * y^j.
enum CubicTerm : std::size_t { A03, A12, A21, A30, A02, A11, A20, A01, A10, A00, kCubicTerms };

// Index of a coefficient inside one linear record {A01, A10, A00}.
enum LinearTerm : std::size_t { kLinearA01, kLinearA10, kLinearA00, kLinearTerms };

#pragma pack(push, 1)
// 58 bytes: the cubic form holds ten floats at bytes 0..39; the area form holds one linear record
// of three floats per area (area k at floats 3k .. 3k + 2). Kept as bytes so that the parts no
// form writes travel unchanged.
struct CalibAxisBlock {
    static constexpr std::size_t kFloats = 14;  // floats that fit in the block

    std::uint8_t bytes[58];

    float Float(std::size_t index) const { return LoadAt<float>(bytes, index * sizeof(float)); }
    void SetFloat(std::size_t index, float value) { StoreAt(bytes, index * sizeof(float), value); }

    float Linear(std::size_t area, LinearTerm term) const { return Float(area * 3 + term); }
    void SetLinear(std::size_t area, LinearTerm term, float v) { SetFloat(area * 3 + term, v); }
};
static_assert(sizeof(CalibAxisBlock) == 58);

struct ClassicCalibParams {
    CalibAxisBlock x;
    CalibAxisBlock y;
};
static_assert(sizeof(ClassicCalibParams) == 116);

// Product id 0x81: the eight projective parameters, scaled and truncated to 16 bits.
struct StandardCalibParams {
    std::int16_t A0, B0, C0, A1, B1, C1, A2, B2;
};
static_assert(sizeof(StandardCalibParams) == 16);

// Windows 8 family: X = (h11 x + h21 y + h31) / w, Y = (h12 x + h22 y + h32) / w,
// w = h13 x + h23 y + h33.
struct Win8CalibParams {
    float h11, h12, h13, h21, h22, h23, h31, h32, h33;
};
static_assert(sizeof(Win8CalibParams) == 36);

// The matrix a Windows 8 family touchscreen leaves the factory with and gets back on a reset:
// its sensor counts X from the far edge and Y slightly scaled, and this brings a count back
// onto the finger.
inline constexpr Win8CalibParams kWin8DefaultCalib{-1.0f, 0.0f,      0.0f,    0.0f, 0.99f,
                                                   0.0f,  32595.16f, 255.15f, 1.0f};

union _YOL_CALIB_PARAS {
    ClassicCalibParams classic;
    StandardCalibParams standard;
    Win8CalibParams win8;
    std::uint8_t bytes[116];
};
#pragma pack(pop)
static_assert(sizeof(_YOL_CALIB_PARAS) == 116);
static_assert(offsetof(ClassicCalibParams, y) == 58);

}  // namespace yol
