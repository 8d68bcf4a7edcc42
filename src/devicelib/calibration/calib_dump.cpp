/*
 * Writes one calibration to the debug output: the point count, then the screen points, then the
 * touch points, then the parameters of each family the product id matches. The three family checks
 * are independent of one another. Classic blocks print per axis as ten cubic or three linear named
 * floats, the standard block as eight named 16-bit integers, and the Windows 8 block as nine
 * numbered floats with two decimals.
 */
#include "devicelib/calibration/calib_dump.h"

#include "devicelib/debug_output.h"
#include "yol/product_ids.h"

namespace devicelib {
namespace {

using yol::kStandardProductId;

// Names of the ten coefficients in block order.
constexpr const char* kCubicNames[yol::kCubicTerms] = {"A03", "A12", "A21", "A30", "A02",
                                                       "A11", "A20", "A01", "A10", "A00"};
constexpr const char* kLinearNames[yol::kLinearTerms] = {"A01", "A10", "A00"};

// Prints the first ten float slots (cubic) or the first three (linear) of the block. Each is
// labelled from the matching name table, so with cubic false slots 0 to 2 print as A01, A10 and
// A00.
void DumpClassicAxis(char axis, const yol::CalibAxisBlock& block, bool cubic) {
    if (cubic) {
        for (std::size_t i = 0; i < yol::kCubicTerms; ++i) {
            DebugPrintf("CalibParas %c %s:%f\n", axis, kCubicNames[i],
                        static_cast<double>(block.Float(i)));
        }
        return;
    }
    for (std::size_t i = 0; i < yol::kLinearTerms; ++i) {
        DebugPrintf("CalibParas %c %s:%f\n", axis, kLinearNames[i],
                    static_cast<double>(block.Float(i)));
    }
}

void DumpStandard(const yol::StandardCalibParams& s) {
    const struct {
        const char* name;
        std::int16_t value;
    } fields[] = {{"A0", s.A0}, {"B0", s.B0}, {"C0", s.C0}, {"A1", s.A1},
                  {"B1", s.B1}, {"C1", s.C1}, {"A2", s.A2}, {"B2", s.B2}};
    for (const auto& f : fields) {
        DebugPrintf("CalibParas %s:%d\n", f.name, f.value);
    }
}

// Entries are numbered 0 to 8 in the order h11 to h33 rather than named.
void DumpWin8(const yol::Win8CalibParams& w) {
    const float values[9] = {w.h11, w.h12, w.h13, w.h21, w.h22, w.h23, w.h31, w.h32, w.h33};
    for (int i = 0; i < 9; ++i) {
        DebugPrintf("CalibParas %d:%.2f\n", i, static_cast<double>(values[i]));
    }
}

}  // namespace

void Calib_DumpParams(const CalibDumpInput& in, const yol::_YOL_CALIB_PARAS& params) {
    DebugPrintf("Points Count:%d\n", in.count);
    // count must not exceed the length of any of the four point arrays. With zero or a negative
    // count only the count line is printed.
    for (int i = 0; i < in.count; ++i) {
        DebugPrintf("screenPoints %d:(%d, %d)\n", i, in.screenX[i], in.screenY[i]);
    }
    for (int i = 0; i < in.count; ++i) {
        DebugPrintf("touchPoints %d:(%d, %d)\n", i, in.touchX[i], in.touchY[i]);
    }
    if (yol::IsClassicProductId(in.productId)) {
        DumpClassicAxis('X', params.classic.x, in.cubic);
        DumpClassicAxis('Y', params.classic.y, in.cubic);
    }
    if (in.productId == kStandardProductId) {
        DumpStandard(params.standard);
    }
    if (yol::IsWin8ProductId(in.productId)) {
        DumpWin8(params.win8);
    }
}

}  // namespace devicelib
