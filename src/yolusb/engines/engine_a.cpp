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

GridView CarveView(EngineAArea& a) {
    return GridView{a.carve, kEngineAGridStride, kW, kH};
}
GridView InnerView(EngineAArea& a) {
    return GridView{a.inner, kW, a.innerWidth, a.innerHeight};
}
GridView InnerScratch(EngineAArea& a) {
    return GridView{a.scratch, kW, a.innerWidth, a.innerHeight};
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

void ClearCornerBlocks(EngineAArea& a) {
    const GridView grid = CarveView(a);
    const int bx = a.bx, by = a.by;
    FillRect(grid, CellRect{0, 0, bx - 1, by - 1}, 0);
    FillRect(grid, CellRect{kW - bx - 1, 0, kW - 1, by - 1}, 0);
    FillRect(grid, CellRect{0, kH - by - 1, bx - 1, kH - 1}, 0);
    FillRect(grid, CellRect{kW - bx - 1, kH - by - 1, kW - 1, kH - 1}, 0);
}

CellRect CroppedCells(const EngineAArea& a) {
    return CellRect{a.bx, a.by, a.bx + a.innerWidth - 1, a.by + a.innerHeight - 1};
}

void CarveBeams(EngineState& state) {
    EngineStateHead& head = state.head;
    EngineAArea& a = state.family.a;
    const GridView grid = CarveView(a);
    const double mX = head.invalidLeft / head.pitchX;
    const double mY = head.invalidTop / head.pitchY;
    const int bottomRow = GridCell((2 * mY + head.nY - 1) * a.sY, kH);
    const int rightColumn = GridCell((2 * mX + head.nX - 1) * a.sX, kW);
    // Only the cells the crop copies are ever read again.
    const CellRect cropped = CroppedCells(a);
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
                    ClearLineWithin(grid, GridCell((word.emitter + mX) * a.sX, kW), bottomRow,
                                    GridCell((r + mX) * a.sX, kW), 0, cropped);
                } else {
                    ClearLineWithin(grid, 0, GridCell((word.emitter + mY) * a.sY, kH), rightColumn,
                                    GridCell((r + mY) * a.sY, kH), cropped);
                }
            }
        }
    }
}

void CropInner(EngineAArea& a) {
    for (int row = 0; row < a.innerHeight; ++row) {
        std::memcpy(&a.inner[row * kW], &a.carve[(row + a.by) * kEngineAGridStride + a.bx],
                    static_cast<std::size_t>(a.innerWidth));
    }
}

void ClearInnerScratch(EngineAArea& a) {
    FillRect(InnerScratch(a), WholeView(InnerScratch(a)), 0);
}

void Morphology(EngineAArea& a) {
    const GridView image = InnerView(a);
    const GridView scratch = InnerScratch(a);
    const CellRect all = WholeView(image);
    const CellRect interior = Shrunk(all);
    auto erode = [&] { ErodeCrossWhole(image, scratch); };
    auto dilate = [&] { DilateCrossWhole(image, scratch); };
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
    ClearInnerScratch(a);
    KeepOutline(image, scratch, interior, all);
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

    std::memset(a.inner, 0, sizeof(a.inner));
    for (int row = 0; row < kH; ++row) {
        std::memset(&a.carve[row * kEngineAGridStride], 1, kW);
    }
    ClearInnerScratch(a);
    BuildMaskTable(state);
    a.ready = 1;
    return true;
}

void TouchEngineA_ProcessFrame(EngineState& state) {
    EngineAArea& a = state.family.a;
    if (!a.ready || state.head.modelL) {
        return;
    }
    // The crop reads nothing else, so the rest of the grid need not be refilled.
    FillRect(CarveView(a), CroppedCells(a), 1);
    ClearCornerBlocks(a);
    CarveBeams(state);
    CropInner(a);
    Morphology(a);

    ClearInnerScratch(a);
    const GridView image = InnerView(a);
    a.blobCount = TraceOutlines(image, InnerScratch(a),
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
