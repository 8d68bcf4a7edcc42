// Engine A, standard frame layout: one 16-bit word per light, in three passes per side.
#include "yolusb/engines/engine_a.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "yolusb/engines/engine_a_internal.h"

namespace yolusb::engines {

namespace {

constexpr int kW = kEngineACoarseWidth;
constexpr int kH = kEngineACoarseHeight;

int Trunc(double value) {
    return static_cast<int>(value);
}

BitGridView InnerBits(EngineAArea& a) {
    return BitGridView{a.standard->innerBits, kEngineACoarseWords, a.innerWidth, a.innerHeight};
}
BitGridView ScratchBits(EngineAArea& a) {
    return BitGridView{a.standard->scratchBits, kEngineACoarseWords, a.innerWidth, a.innerHeight};
}

CellRect CroppedCells(const EngineAArea& a) {
    return CellRect{a.bx, a.by, a.bx + a.innerWidth - 1, a.by + a.innerHeight - 1};
}

// The cells of the carve grid's corner blocks that the crop keeps (the inner image's last cell
// of its last row) are cleared along with the carved cells.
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

void Morphology(EngineAArea& a) {
    const BitGridView image = InnerBits(a);
    const BitGridView scratch = ScratchBits(a);
    // Touches leave set cells in few rows: the passes skip the clear ones.
    BitRows rows = SetBitRows(image);
    for (int i = 0; i < 3; ++i) {
        rows = ErodeBitsCross(image, scratch, rows);
        rows = DilateBitsCross(image, scratch, rows);
    }
    for (int i = 0; i < 3; ++i) {
        rows = ErodeBitsCross(image, scratch, rows);
    }
    for (int i = 0; i < 3; ++i) {
        rows = DilateBitsCross(image, scratch, rows);
    }
    KeepBitOutline(image, scratch, rows);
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
    EngineAArea& a = *state.family.a;
    detail::ResetEngineA(state);
    const bool pitchesUsable = std::isfinite(head.pitchX) && head.pitchX > 0 &&
                               std::isfinite(head.pitchY) && head.pitchY > 0;
    // The layout's grids come from bring-up, on the devices that run it only.
    if (a.standard == nullptr || head.modelL || !pitchesUsable ||
        !detail::ValidateHeadA(head, EngineAFrameBytes(head))) {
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

    std::memset(a.standard->innerBits, 0, sizeof(a.standard->innerBits));
    std::memset(a.standard->scratchBits, 0, sizeof(a.standard->scratchBits));
    detail::BuildMaskTableA(state);
    detail::PrepareCoverA(state);
    a.ready = 1;
    return true;
}

void TouchEngineA_ProcessFrame(EngineState& state) {
    EngineAArea& a = *state.family.a;
    if (!a.ready || state.head.modelL) {
        return;
    }
    // With no beam changed the image is last frame's, and so are its blobs.
    if (detail::CarveStandardLayout(state)) {
        ClearCornerBlocks(a);
        Morphology(a);
        FillBits(ScratchBits(a), false);
        a.blobCount =
            TraceBitOutlines(InnerBits(a), ScratchBits(a),
                             CellRect{1, 1, a.innerWidth - 1, a.innerHeight - 1}, a.blobs, 0);
        SortBlobsByArea(std::span<BlobRecord>(a.blobs, static_cast<std::size_t>(a.blobCount)));
    }

    int n = detail::AcceptBlobs(state, 31, a.innerWidth, a.innerHeight);
    n = detail::RemoveNearEdgeArtefacts(state, n);
    n = detail::RemoveCrossArtefacts(state, n, false, a.constants.crossWindowA,
                                     a.constants.crossWindowB);
    a.candidateCount = n;
    TrackTouchesA(state, n);
}

}  // namespace yolusb::engines
