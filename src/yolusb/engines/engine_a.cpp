// Engine A, standard frame layout: one 16-bit word per light, in three passes per side.
#include "yolusb/engines/engine_a.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "yolusb/engines/engine_a_internal.h"

namespace yolusb::engines {

using detail::GridCell;
using detail::LoadWord;
using detail::StoreWord;

namespace {

constexpr int kW = kEngineACoarseWidth;
constexpr int kH = kEngineACoarseHeight;

// Emitter of word `w` of a side of n lights and the receiver of its beam j, or -1 when the
// beam does not exist. Words past the three passes (n not a multiple of 3) carry no beam.
struct SideWord {
    int pass;  // 1..3, 0 for no pass
    int index;
    int emitter;
};

SideWord WordOfSide(int w, int n) {
    const int g = n / 3;
    if (g == 0 || w >= 3 * g) {
        return SideWord{0, 0, 0};
    }
    const int pass = w / g + 1;
    const int i = w % g;
    const int emitter = pass == 1 ? 3 * i : pass == 2 ? 3 * i + 2 : 3 * i + 1;
    return SideWord{pass, i, emitter};
}

int ReceiverOf(const SideWord& word, int n, int j) {
    const int g = n / 3;
    const int e = word.emitter;
    int r = -1;
    switch (word.pass) {
        case 1:
            if (word.index < 6) {
                r = j <= 10 ? 3 * j : -1;
            } else {
                r = j <= 10 ? e - 46 + 3 * j : e - 47 + 3 * j;
            }
            break;
        case 2:
            if (word.index < g - 6) {
                r = j <= 4 ? e + 2 + 3 * j : e + 1 + 3 * j;
            } else {
                r = j <= 10 ? n - 31 + 3 * j : -1;
            }
            break;
        case 3:
            r = j <= 10 ? e - 15 + 3 * j : -1;
            break;
        default:
            break;
    }
    return r >= 0 && r < n ? r : -1;
}

int Trunc(double value) {
    return static_cast<int>(value);
}

BitGridView InnerBits(EngineAArea& a) {
    return BitGridView{a.innerBits, kEngineACoarseWords, a.innerWidth, a.innerHeight};
}
BitGridView ScratchBits(EngineAArea& a) {
    return BitGridView{a.scratchBits, kEngineACoarseWords, a.innerWidth, a.innerHeight};
}

void BuildMaskTable(EngineState& state) {
    EngineStateHead& head = state.head;
    std::memset(head.baseline, 0, static_cast<std::size_t>(head.nX + head.nY) * 2);
    for (int side = 0; side < 2; ++side) {
        const int n = side == 0 ? head.nX : head.nY;
        const int first = side == 0 ? 0 : head.nX;
        for (int w = 0; w < n; ++w) {
            const SideWord word = WordOfSide(w, n);
            std::uint16_t mask = 0;
            for (int j = 0; j < 16; ++j) {
                if (ReceiverOf(word, n, j) >= 0) {
                    mask |= state.family.a.bitMasks[j];
                }
            }
            StoreWord(head.baseline, first + w, mask);
        }
    }
}

CellRect CroppedCells(const EngineAArea& a) {
    return CellRect{a.bx, a.by, a.bx + a.innerWidth - 1, a.by + a.innerHeight - 1};
}

// The cells of the carve grid's corner blocks that the crop keeps (the inner image's last cell
// of its last row) are cleared before the beams are carved.
void ClearCornerBlocks(EngineAArea& a) {
    const BitGridView image = InnerBits(a);
    const int bx = a.bx, by = a.by;
    const CellRect blocks[4] = {CellRect{0, 0, bx - 1, by - 1},
                                CellRect{kW - bx - 1, 0, kW - 1, by - 1},
                                CellRect{0, kH - by - 1, bx - 1, kH - 1},
                                CellRect{kW - bx - 1, kH - by - 1, kW - 1, kH - 1}};
    const CellRect crop = CroppedCells(a);
    for (const CellRect& b : blocks) {
        for (int row = std::max(b.row0, crop.row0); row <= std::min(b.row1, crop.row1); ++row) {
            for (int col = std::max(b.col0, crop.col0); col <= std::min(b.col1, crop.col1); ++col) {
                image.Row(row - by)[(col - bx) / kBitsPerWord] &=
                    ~(std::uint64_t{1} << ((col - bx) % kBitsPerWord));
            }
        }
    }
}

void CarveBeams(EngineState& state) {
    EngineStateHead& head = state.head;
    EngineAArea& a = state.family.a;
    // Beams are carved straight into the inner image: the crop is a shift by (bx, by), and the
    // walk of a line does not change when both its ends shift.
    const BitGridView image = InnerBits(a);
    const CellRect all{0, 0, a.innerWidth - 1, a.innerHeight - 1};
    const double mX = head.invalidLeft / head.pitchX;
    const double mY = head.invalidTop / head.pitchY;
    const int bottomRow = GridCell((2 * mY + head.nY - 1) * a.sY, kH);
    const int rightColumn = GridCell((2 * mX + head.nX - 1) * a.sX, kW);
    for (int side = 0; side < 2; ++side) {
        const int n = side == 0 ? head.nX : head.nY;
        const int first = side == 0 ? 0 : head.nX;
        for (int w = 0; w < n; ++w) {
            const std::uint16_t received =
                LoadWord(head.baseline, first + w) & LoadWord(head.frame, first + w);
            if (received == 0) {
                continue;
            }
            const SideWord word = WordOfSide(w, n);
            for (int j = 0; j < 16; ++j) {
                if ((received & a.bitMasks[j]) == 0) {
                    continue;
                }
                const int r = ReceiverOf(word, n, j);
                if (r < 0) {
                    continue;
                }
                if (side == 0) {
                    ClearBitLineWithin(image, GridCell((word.emitter + mX) * a.sX, kW) - a.bx,
                                       bottomRow - a.by, GridCell((r + mX) * a.sX, kW) - a.bx,
                                       -a.by, all);
                } else {
                    ClearBitLineWithin(
                        image, -a.bx, GridCell((word.emitter + mY) * a.sY, kH) - a.by,
                        rightColumn - a.bx, GridCell((r + mY) * a.sY, kH) - a.by, all);
                }
            }
        }
    }
}

void Morphology(EngineAArea& a) {
    const BitGridView image = InnerBits(a);
    const BitGridView scratch = ScratchBits(a);
    auto erode = [&] { ErodeBitsCrossWhole(image, scratch); };
    auto dilate = [&] { DilateBitsCrossWhole(image, scratch); };
    for (int i = 0; i < 3; ++i) {
        erode();
        dilate();
    }
    for (int i = 0; i < 3; ++i) {
        erode();
    }
    for (int i = 0; i < 3; ++i) {
        dilate();
    }
    KeepBitOutlineWhole(image, scratch);
}

}  // namespace

std::size_t EngineAFrameBytes(const EngineStateHead& head) {
    if (head.nX < 2 || head.nY < 2) {
        return 0;
    }
    const std::size_t words = static_cast<std::size_t>(head.nX) + static_cast<std::size_t>(head.nY);
    return (head.modelL ? words + 736 : words) * 2;
}

bool TouchEngineA_Init(EngineState& state) {
    EngineStateHead& head = state.head;
    EngineAArea& a = state.family.a;
    detail::ResetEngineA(state);
    const bool pitchesUsable = std::isfinite(head.pitchX) && head.pitchX > 0 &&
                               std::isfinite(head.pitchY) && head.pitchY > 0;
    if (head.modelL || !pitchesUsable || !detail::ValidateHeadA(head, EngineAFrameBytes(head))) {
        return false;
    }
    // A negative or unusable margin would push the crop outside the grid.
    if (!(std::isfinite(head.invalidLeft) && head.invalidLeft >= 0)) {
        head.invalidLeft = 0;
    }
    if (!(std::isfinite(head.invalidTop) && head.invalidTop >= 0)) {
        head.invalidTop = 0;
    }
    const double mX = head.invalidLeft / head.pitchX;
    const double mY = head.invalidTop / head.pitchY;
    a.gridWidth = kW;
    a.gridHeight = kH;
    a.sX = kW / (2 * mX + head.nX - 1);
    a.sY = kH / (2 * mY + head.nY - 1);
    a.bx = Trunc(mX * kW / (head.nX + 2 * mX - 1));
    a.by = Trunc(mY * kH / (head.nY + 2 * mY - 1));
    a.innerWidth = kW - 2 * a.bx;
    a.innerHeight = kH - 2 * a.by;

    std::memset(a.innerBits, 0, sizeof(a.innerBits));
    std::memset(a.scratchBits, 0, sizeof(a.scratchBits));
    BuildMaskTable(state);
    a.ready = 1;
    return true;
}

void TouchEngineA_ProcessFrame(EngineState& state) {
    EngineAArea& a = state.family.a;
    if (!a.ready || state.head.modelL) {
        return;
    }
    FillBits(InnerBits(a), true);
    ClearCornerBlocks(a);
    CarveBeams(state);
    Morphology(a);

    FillBits(ScratchBits(a), false);
    a.blobCount = TraceBitOutlines(InnerBits(a), ScratchBits(a),
                                   CellRect{1, 1, a.innerWidth - 1, a.innerHeight - 1}, a.blobs, 0);
    SortBlobsByArea(std::span<BlobRecord>(a.blobs, static_cast<std::size_t>(a.blobCount)));

    int n = detail::AcceptBlobs(state, 31, a.innerWidth, a.innerHeight);
    n = detail::RemoveNearEdgeArtefacts(state, n);
    n = detail::RemoveCrossArtefacts(state, n, false, a.constants.crossWindowA,
                                     a.constants.crossWindowB);
    a.candidateCount = n;
    TrackTouchesA(state, n);
}

}  // namespace yolusb::engines
