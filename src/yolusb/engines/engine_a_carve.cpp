// Engine A, standard layout: the beams of the frame words and their carve into the cropped
// image. A frame changes few beams when fingers move, so the carve keeps how many received
// beams cover each cell and walks only the beams whose state changed since the last frame;
// the first frame, and a frame where much of the scene changed at once, are carved whole.
#include <algorithm>
#include <bit>
#include <cstring>

#include "yolusb/engines/beam_cover.h"
#include "yolusb/engines/engine_a_internal.h"

namespace yolusb::engines::detail {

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

BitGridView InnerBits(EngineAArea& a) {
    return BitGridView{a.standard->innerBits, kEngineACoarseWords, a.innerWidth, a.innerHeight};
}
BitGridView UncoveredBits(EngineAArea& a) {
    return BitGridView{a.standard->cover.uncovered, kEngineACoarseWords, a.innerWidth,
                       a.innerHeight};
}

// Calls visit(col0, row0, col1, row1) with the cells, in the inner image, of each beam of word
// `first + w` (of a side of n lights) among `bits`. Beams are carved straight into the inner
// image: the crop is a shift by (bx, by), and the walk of a line does not change when both its
// ends shift.
template <typename Visit>
void ForEachBeam(const EngineState& state, int side, int w, std::uint16_t bits, Visit visit) {
    const EngineStateHead& head = state.head;
    const EngineAArea& a = *state.family.a;
    const int n = side == 0 ? head.nX : head.nY;
    const double mX = head.invalidLeft / head.pitchX;
    const double mY = head.invalidTop / head.pitchY;
    const SideWord word = WordOfSide(w, n);
    for (int j = 0; j < 16; ++j) {
        if ((bits & a.bitMasks[j]) == 0) {
            continue;
        }
        const int r = ReceiverOf(word, n, j);
        if (r < 0) {
            continue;
        }
        if (side == 0) {
            const int bottomRow = GridCell((2 * mY + head.nY - 1) * a.sY, kH);
            visit(GridCell((word.emitter + mX) * a.sX, kW) - a.bx, bottomRow - a.by,
                  GridCell((r + mX) * a.sX, kW) - a.bx, -a.by);
        } else {
            const int rightColumn = GridCell((2 * mX + head.nX - 1) * a.sX, kW);
            visit(-a.bx, GridCell((word.emitter + mY) * a.sY, kH) - a.by, rightColumn - a.bx,
                  GridCell((r + mY) * a.sY, kH) - a.by);
        }
    }
}

// Calls visit(side, w, first + w) for every frame word that carries beams.
template <typename Visit>
void ForEachWord(const EngineStateHead& head, Visit visit) {
    for (int side = 0; side < 2; ++side) {
        const int n = side == 0 ? head.nX : head.nY;
        const int first = side == 0 ? 0 : head.nX;
        for (int w = 0; w < n; ++w) {
            visit(side, w, first + w);
        }
    }
}

std::uint16_t ReceivedBeams(const EngineStateHead& head, int word) {
    return LoadWord(head.baseline, word) & LoadWord(head.frame, word);
}

CellRect InnerCells(const EngineAArea& a) {
    return CellRect{0, 0, a.innerWidth - 1, a.innerHeight - 1};
}

BeamCoverView CoverView(EngineAArea& a) {
    return BeamCoverView{a.standard->cover.counts, kW, UncoveredBits(a)};
}

// Counts every received beam afresh.
void CoverWhole(EngineState& state) {
    EngineAArea& a = *state.family.a;
    EngineACoverState& cover = a.standard->cover;
    const BeamCoverView view = CoverView(a);
    std::memset(cover.counts, 0, sizeof(cover.counts));
    ForEachWord(state.head, [&](int side, int w, int word) {
        cover.received[word] = ReceivedBeams(state.head, word);
        ForEachBeam(state, side, w, cover.received[word],
                    [&](int c0, int r0, int c1, int r1) { CountBeam(view, c0, r0, c1, r1); });
    });
    UncoveredFromCounts(view);
    cover.valid = 1;
}

// The old carve: every received beam cleared from a full image.
void CarveWhole(EngineState& state) {
    EngineAArea& a = *state.family.a;
    const BitGridView image = InnerBits(a);
    FillBits(image, true);
    ForEachWord(state.head, [&](int side, int w, int word) {
        ForEachBeam(state, side, w, ReceivedBeams(state.head, word),
                    [&](int c0, int r0, int c1, int r1) {
                        ClearBitLineWithin(image, c0, r0, c1, r1, InnerCells(a));
                    });
    });
}

}  // namespace

void BuildMaskTableA(EngineState& state) {
    EngineStateHead& head = state.head;
    std::memset(head.baseline, 0, static_cast<std::size_t>(head.nX + head.nY) * 2);
    ForEachWord(head, [&](int side, int w, int word) {
        const int n = side == 0 ? head.nX : head.nY;
        const SideWord sideWord = WordOfSide(w, n);
        std::uint16_t mask = 0;
        for (int j = 0; j < 16; ++j) {
            if (ReceiverOf(sideWord, n, j) >= 0) {
                mask |= state.family.a->bitMasks[j];
            }
        }
        StoreWord(head.baseline, word, mask);
    });
}

void PrepareCoverA(EngineState& state) {
    EngineAArea& a = *state.family.a;
    EngineACoverState& cover = a.standard->cover;
    std::memset(&cover, 0, sizeof(cover));
    // Counts are bytes: carving is incremental only when even every beam of the mask table
    // together covers no cell more than 255 times.
    const BeamCensus census = TakeBeamCensus(CoverView(a), [&](auto visit) {
        ForEachWord(state.head, [&](int side, int w, int word) {
            ForEachBeam(state, side, w, LoadWord(state.head.baseline, word), visit);
        });
    });
    cover.beams = census.beams;
    cover.usable = census.fits ? 1 : 0;
    cover.valid = 0;
}

namespace {

int ChangedBeams(const EngineStateHead& head, const EngineACoverState& cover) {
    int changed = 0;
    ForEachWord(head, [&](int, int, int word) {
        changed +=
            std::popcount(static_cast<unsigned>(cover.received[word] ^ ReceivedBeams(head, word)));
    });
    return changed;
}

void RecordReceived(const EngineStateHead& head, EngineACoverState& cover) {
    ForEachWord(head,
                [&](int, int, int word) { cover.received[word] = ReceivedBeams(head, word); });
}

void CoverChangedBeams(EngineState& state) {
    const EngineStateHead& head = state.head;
    EngineAArea& a = *state.family.a;
    EngineACoverState& cover = a.standard->cover;
    ForEachWord(head, [&](int side, int w, int word) {
        const std::uint16_t now = ReceivedBeams(head, word);
        const std::uint16_t before = cover.received[word];
        if (now == before) {
            return;
        }
        const BeamCoverView view = CoverView(a);
        ForEachBeam(state, side, w, now & ~before,
                    [&](int c0, int r0, int c1, int r1) { CoverBeam(view, c0, r0, c1, r1); });
        ForEachBeam(state, side, w, before & ~now,
                    [&](int c0, int r0, int c1, int r1) { UncoverBeam(view, c0, r0, c1, r1); });
        cover.received[word] = now;
    });
}

}  // namespace

bool CarveStandardLayout(EngineState& state) {
    EngineAArea& a = *state.family.a;
    EngineACoverState& cover = a.standard->cover;
    const EngineStateHead& head = state.head;
    if (!cover.usable) {
        CarveWhole(state);
        return true;
    }
    const int changed = ChangedBeams(head, cover);
    if (cover.valid && changed == 0) {
        return false;
    }
    // Walking a beam out or in costs about what it costs in the whole carve. When much of the
    // scene changed (a jump, noise) the frame is carved whole without counts, which is cheaper
    // than counting; the counts are built again once the scene settles.
    if (2 * changed > cover.beams) {
        CarveWhole(state);
        RecordReceived(head, cover);
        cover.valid = 0;
        return true;
    }
    if (cover.valid) {
        CoverChangedBeams(state);
    } else {
        CoverWhole(state);
    }
    const std::size_t rowBytes = sizeof(std::uint64_t) * kEngineACoarseWords;
    std::memcpy(a.standard->innerBits, cover.uncovered,
                rowBytes * static_cast<std::size_t>(a.innerHeight));
    return true;
}

}  // namespace yolusb::engines::detail
