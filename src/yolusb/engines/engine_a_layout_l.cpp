// Engine A, second frame layout: the grid starts empty, the crossings of the straight shadows
// of both sides are filled in, and received oblique and corner beams carve them down. The grid
// is mirrored on both axes against the light indices, and positions are read from it as they are.
// How many received beams cover each cell is kept from frame to frame, so a frame walks only the
// beams that changed and takes the crossings' uncovered cells from the counts.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "yolusb/engines/beam_cover.h"
#include "yolusb/engines/engine_a.h"
#include "yolusb/engines/engine_a_internal.h"

namespace yolusb::engines {

using detail::GridCell;
using detail::LoadWord;
using detail::StoreWord;

namespace {

constexpr int kW = kEngineAGridStride;
constexpr int kH = kEngineAGridRows;
constexpr std::uint16_t kStraightMask = 0x0800;
constexpr int kVerticalObliqueStart = 320;  // words after the straight ones
constexpr int kCornerFirstWord = 924;
constexpr int kCornerWords = 64;
constexpr int kHorizontalGroups = 20;
constexpr int kMaxVerticalEmitter = 88;

BitGridView CarveBits(EngineAArea& a) {
    return BitGridView{a.layoutL->carve, kEngineAGridWords, kW, kH};
}

int FrameWords(const EngineStateHead& head) {
    return head.nX + head.nY + 736;
}
int Base(const EngineStateHead& head) {
    return head.nX + head.nY;
}
bool HasCornerWords(const EngineStateHead& head) {
    return FrameWords(head) >= kCornerFirstWord + kCornerWords;
}

// Oblique words stop where the corner words begin, so the two never share a word.
bool ObliqueWordUsable(const EngineStateHead& head, int word) {
    const int limit = HasCornerWords(head) ? kCornerFirstWord : FrameWords(head);
    return word >= 0 && word < limit;
}

// Target light of bit (15 - 4F - a) of an oblique word aimed at block offset `blockShift`.
int ObliqueTarget(int group, int blockShift, int bit) {
    const int f = (15 - bit) / 4;
    const int a = (15 - bit) % 4;
    return 8 * (group + blockShift + f) + 2 * a;
}

std::uint16_t ObliqueMask(int group, int blockShift, int targetLimit) {
    std::uint16_t mask = 0;
    for (int bit = 0; bit < 16; ++bit) {
        const int target = ObliqueTarget(group, blockShift, bit);
        if (target >= 0 && target < targetLimit) {
            mask |= static_cast<std::uint16_t>(1u << bit);
        }
    }
    return mask;
}

void BuildMaskTableL(EngineState& state) {
    EngineStateHead& head = state.head;
    const int base = Base(head);
    std::memset(head.baseline, 0, static_cast<std::size_t>(FrameWords(head)) * 2);
    for (int w = 0; w < base; ++w) {
        StoreWord(head.baseline, w, kStraightMask);
    }
    for (int e = 0; e < kHorizontalGroups && 8 * e + 7 < head.nX; ++e) {
        const std::uint16_t left = e < 2 ? 0 : ObliqueMask(e, -5, head.nX - 1);
        const std::uint16_t right = e + 3 < kHorizontalGroups ? ObliqueMask(e, 3, head.nX - 1) : 0;
        StoreWord(head.baseline, base + 16 * e + 4, left);
        StoreWord(head.baseline, base + 16 * e + 12, left);
        StoreWord(head.baseline, base + 16 * e + 6, right);
        StoreWord(head.baseline, base + 16 * e + 14, right);
    }
    for (int i = 1; i <= kMaxVerticalEmitter && i < head.nY; i += 2) {
        const int g = i / 8;
        const int first = base + kVerticalObliqueStart + 4 * i;
        if (ObliqueWordUsable(head, first)) {
            StoreWord(head.baseline, first, g < 2 ? 0 : ObliqueMask(g, -5, head.nY - 3));
        }
        if (ObliqueWordUsable(head, first + 2)) {
            StoreWord(head.baseline, first + 2, g + 3 < 11 ? ObliqueMask(g, 3, head.nY - 3) : 0);
        }
    }
    if (HasCornerWords(head)) {
        for (int w = kCornerFirstWord; w < kCornerFirstWord + kCornerWords; ++w) {
            StoreWord(head.baseline, w, 0xFFFF);
        }
    }
}

std::uint16_t Received(const EngineStateHead& head, int word) {
    return LoadWord(head.baseline, word) & LoadWord(head.frame, word);
}

int FindRuns(const EngineStateHead& head, int firstWord, int lights, LightRun* runs) {
    int count = 0;
    int start = -1;
    for (int i = 0; i <= lights; ++i) {
        const bool blocked = i < lights &&
                             (LoadWord(head.baseline, firstWord + i) & kStraightMask) &&
                             !(LoadWord(head.frame, firstWord + i) & kStraightMask);
        if (blocked && start < 0) {
            start = i;
        } else if (!blocked && start >= 0) {
            if (count < kEngineAMaxRuns) {
                runs[count++] = LightRun{static_cast<std::uint16_t>(std::max(start - 1, 0)),
                                         static_cast<std::uint16_t>(std::min(i, lights - 1))};
            }
            start = -1;
        }
    }
    return count;
}

// A beam cleared pair by pair takes the spans of one axis in turn: beyond this many spans on
// both axes (hundreds of small crossings, as random bits give) that costs more than walking it
// across the crossings' bounding box.
constexpr int kMaxClippedSpans = 64;

struct Frame {
    double t;  // grid columns per light
    double u;  // grid rows per light
    // Bounding box of the crossings: every cell outside the crossings stays clear whatever the
    // beams say, so carving needs to touch nothing beyond it.
    CellRect crossings;
    const CellSpan* cols;  // merged spans of the crossings, ascending
    const CellSpan* rows;
    int colCount;
    int rowCount;
    SpanPairs pairs;
    bool perPair;  // clip to each pair of spans rather than to the box
};

// The rectangle of cells of one crossing of a horizontal and a vertical run.
CellRect CrossingRect(const Frame& f, const LightRun& x, const LightRun& y) {
    const int xa = GridCell(x.first * f.t, kW);
    const int xb = GridCell(x.last * f.t, kW);
    const int ya = GridCell(y.first * f.u, kH);
    const int yb = GridCell(y.last * f.u, kH);
    return CellRect{kW - 1 - xb, kH - 1 - yb, kW - 1 - xa, kH - 1 - ya};
}

// Calls visit(rect) on the rects that together hold every crossing cell: each pair of spans,
// or the box around them all.
template <class Visit>
void ForEachCrossingRect(const Frame& f, Visit visit) {
    if (!f.perPair) {
        visit(f.crossings);
        return;
    }
    for (int r = 0; r < f.rowCount; ++r) {
        for (int c = 0; c < f.colCount; ++c) {
            visit(CellRect{f.cols[c].first, f.rows[r].first, f.cols[c].last, f.rows[r].last});
        }
    }
}

// Sets every crossing cell of `grid` to `value`.
void FillCrossings(const BitGridView& grid, const Frame& f, bool value) {
    ForEachCrossingRect(f, [&](CellRect rect) { FillBitRect(grid, rect, value); });
}

// Merges the cell spans of the runs (in either order) into ascending, disjoint spans.
int MergeSpans(const LightRun* runs, int count, double scale, int cells, CellSpan* out) {
    int n = 0;
    for (int k = 0; k < count; ++k) {
        // Grid mirrored: the last run gives the lowest cells.
        const LightRun& run = runs[count - 1 - k];
        const CellSpan span{cells - 1 - GridCell(run.last * scale, cells),
                            cells - 1 - GridCell(run.first * scale, cells)};
        if (n > 0 && span.first <= out[n - 1].last + 1) {
            out[n - 1].last = std::max(out[n - 1].last, span.last);
        } else {
            out[n++] = span;
        }
    }
    return n;
}

// Clears the received beams of one word, all from one light.
void ClearFanInCrossings(const BitGridView& grid, const Frame& f, const BeamFan& fan) {
    if (f.perPair) {
        ClearBitFanInPairs(grid, f.pairs, fan);
        return;
    }
    for (int k = 0; k < fan.count; ++k) {
        ClearBitLineWithin(grid, fan.nearCol, fan.nearRow, fan.farCol[k], fan.farRow[k],
                           f.crossings);
    }
}

// The grid cell of light `light` of a side: its column on the horizontal side, its row on the
// vertical side (mirrored), from the table the initialisation keeps.
int LightCell(const EngineAArea& a, double t, double u, bool horizontal, int light, int lights) {
    if (light < 0 || light >= lights) {
        return horizontal ? GridCell((lights - 1 - light) * t, kW)
                          : GridCell((lights - 1 - light) * u, kH);
    }
    return horizontal ? a.lightColumns[light] : a.lightRows[light];
}

// A frame word of oblique or corner beams, all from one light, and where its beams run.
enum class FanKind : std::uint8_t { Horizontal, Vertical, Corner };
struct FanWord {
    int word;
    FanKind kind;
    int emitter;     // oblique words: the light the beams start from
    int group;       // oblique words
    int blockShift;  // oblique words
    int block;       // corner words: 1..4
    int j;           // corner words: 0..15
};

// Calls visit(fanWord) for every word a frame carves beams of. The horizontal emitters are the
// odd lights the carve windows reach, the vertical ones every light up to the last they reach.
template <class Visit>
void ForEachFanWord(const EngineStateHead& head, Visit visit) {
    const int base = Base(head);
    for (int m = 1; m < head.nX && m < 8 * kHorizontalGroups && m < kEngineAMaxLightsL; m += 2) {
        const int group = m / 8;
        const int firstWord = base + 2 * (m - 1);
        if (group >= 2 && ObliqueWordUsable(head, firstWord)) {
            visit(FanWord{firstWord, FanKind::Horizontal, m, group, -5, 0, 0});
        }
        if (group < 17 && ObliqueWordUsable(head, firstWord + 2)) {
            visit(FanWord{firstWord + 2, FanKind::Horizontal, m, group, 3, 0, 0});
        }
    }
    for (int i = 0; i <= head.nY - 4 && i <= kMaxVerticalEmitter; ++i) {
        const int group = i / 8;
        const int firstWord = base + kVerticalObliqueStart + 4 * i;
        if (group >= 2 && ObliqueWordUsable(head, firstWord)) {
            visit(FanWord{firstWord, FanKind::Vertical, i, group, -5, 0, 0});
        }
        if (group < 8 && ObliqueWordUsable(head, firstWord + 2)) {
            visit(FanWord{firstWord + 2, FanKind::Vertical, i, group, 3, 0, 0});
        }
    }
    if (!HasCornerWords(head)) {
        return;
    }
    for (int block = 1; block <= 4; ++block) {
        for (int j = 0; j < 16; ++j) {
            const bool late = j >= 8;
            int word;
            switch (block) {
                case 1:
                    word = 924 + 2 * j;
                    break;
                case 2:
                    word = 925 + 2 * j;
                    break;
                case 3:
                    word = (late ? 957 : 956) + 2 * j;
                    break;
                default:
                    word = (late ? 956 : 957) + 2 * j;
                    break;
            }
            visit(FanWord{word, FanKind::Corner, 0, 0, 0, block, j});
        }
    }
}

// The beams of `bits` (received beams of the word) as a fan from their light.
BeamFan ObliqueFan(const EngineState& state, double t, double u, const FanWord& fw, unsigned bits) {
    const EngineStateHead& head = state.head;
    const EngineAArea& a = *state.family.a;
    const bool horizontal = fw.kind == FanKind::Horizontal;
    const int lights = horizontal ? head.nX : head.nY;
    BeamFan fan{};
    fan.nearCol = horizontal ? LightCell(a, t, u, true, fw.emitter, lights) : 0;
    fan.nearRow = horizontal ? kH - 1 : LightCell(a, t, u, false, fw.emitter, lights);
    // Bit b of the word is its beam b (the mask table holds 1 << b at 15 - b).
    for (unsigned received = bits; received != 0; received &= received - 1) {
        const int bit = std::countr_zero(received);
        const int cell =
            LightCell(a, t, u, horizontal, ObliqueTarget(fw.group, fw.blockShift, bit), lights);
        fan.farCol[fan.count] = horizontal ? cell : kW - 1;
        fan.farRow[fan.count] = horizontal ? 0 : cell;
        ++fan.count;
    }
    return fan;
}

BeamFan CornerFan(const EngineStateHead& head, double t, double u, const FanWord& fw,
                  unsigned bits) {
    const bool late = fw.j >= 8;
    int emitter, targetShift, targetBase;
    switch (fw.block) {
        case 1:
            emitter = -2 * fw.j - (late ? 128 : 0);
            targetBase = 0;
            targetShift = late ? 128 : 0;
            break;
        case 2:
            emitter = -1 - 2 * fw.j - (late ? 128 : 0);
            targetBase = -1;
            targetShift = late ? 128 : 0;
            break;
        case 3:
            emitter = -2 * fw.j - (late ? 60 : 0);
            targetBase = 0;
            targetShift = late ? 57 : 0;
            break;
        default:
            emitter = -1 - 2 * fw.j - (late ? 58 : 0);
            targetBase = 0;
            targetShift = late ? 56 : 0;
            break;
    }
    BeamFan fan{};
    if (fw.block <= 2) {
        fan.nearCol = GridCell((head.nX - 1 + emitter) * t, kW);
        fan.nearRow = kH - 1;
    } else {
        fan.nearCol = 0;
        fan.nearRow = GridCell((head.nY - 1 + emitter) * u, kH);
    }
    for (int k = 0; k < 16; ++k) {
        if ((bits & (1u << (15 - k))) == 0) {
            continue;
        }
        const int target = targetBase - 2 * k - targetShift;
        if (fw.block <= 2) {
            fan.farCol[fan.count] = GridCell((head.nX - 1 + target) * t, kW);
            fan.farRow[fan.count] = 0;
        } else {
            fan.farCol[fan.count] = kW - 1;
            fan.farRow[fan.count] = GridCell((head.nY - 1 + target) * u, kH);
        }
        ++fan.count;
    }
    return fan;
}

BeamFan FanOf(const EngineState& state, double t, double u, const FanWord& fw, unsigned bits) {
    return fw.kind == FanKind::Corner ? CornerFan(state.head, t, u, fw, bits)
                                      : ObliqueFan(state, t, u, fw, bits);
}

// Corner beams are carved every frame; oblique ones only from the emitters some crossing's
// window reaches.
bool FanCarved(const EngineAArea& a, const FanWord& fw) {
    switch (fw.kind) {
        case FanKind::Horizontal:
            return a.visitedX[fw.emitter] != 0;
        case FanKind::Vertical:
            return a.visitedY[fw.emitter] != 0;
        default:
            return true;
    }
}

// The horizontal emitters sit at vertical light 0 (the grid's last row), where every carve
// line starts; a beam strays from its emitter's column in proportion to how far down it has
// come, so the window grows with the crossing's far row.
void MarkHorizontalWindow(EngineState& state, const LightRun& x, const LightRun& y) {
    const EngineStateHead& head = state.head;
    EngineAArea& a = *state.family.a;
    const double reach = y.last / static_cast<double>(head.nY - 1);
    int last = 1 + static_cast<int>(x.last + 46 * reach) + 1;
    last = last - (last & 1) - 1;
    if (last >= head.nX) {
        last = head.nX - 2;
    }
    int first = 1 + static_cast<int>(x.first - 48 * reach);
    if (first % 2 != 0) {
        ++first;
    }
    int m = first - 1;
    if (m < 0) {
        m = 1;
    }
    for (; m <= last && m < 8 * kHorizontalGroups && m < kEngineAMaxLightsL; m += 2) {
        a.visitedX[m] = 1;
    }
}

// The vertical emitters sit at the last horizontal light (the grid's first column), where every
// carve line starts: the window grows with the crossing's distance from there.
void MarkVerticalWindow(EngineState& state, const LightRun& x, const LightRun& y) {
    const EngineStateHead& head = state.head;
    EngineAArea& a = *state.family.a;
    const double reach = (head.nX - 1 - x.first) / static_cast<double>(head.nX - 1);
    const int last = std::min(1 + static_cast<int>(y.last + 46 * reach), head.nY - 4);
    const int first = std::max(static_cast<int>(y.first - 48 * reach), 0);
    for (int i = first; i <= last && i <= kMaxVerticalEmitter; ++i) {
        a.visitedY[i] = 1;
    }
}

// The crossings as the state holds them.
Frame CrossingsFrame(const EngineAArea& a, double t, double u) {
    Frame f{t,
            u,
            CellRect{0, 0, -1, -1},
            a.crossingCols,
            a.crossingRows,
            a.crossingColCount,
            a.crossingRowCount,
            SpanPairs{a.crossingCols, a.crossingRows, a.nextCrossingCol, a.nextCrossingRow,
                      a.crossingColCount, a.crossingRowCount},
            false};
    if (f.colCount > 0 && f.rowCount > 0) {
        f.crossings = CellRect{f.cols[0].first, f.rows[0].first, f.cols[f.colCount - 1].last,
                               f.rows[f.rowCount - 1].last};
        f.perPair = std::min(f.colCount, f.rowCount) <= kMaxClippedSpans;
    }
    return f;
}

template <class Fn>
void ForEachCrossing(EngineAArea& a, const Frame& f, Fn&& fn) {
    for (int ix = 0; ix < a.runCountX; ++ix) {
        for (int iy = 0; iy < a.runCountY; ++iy) {
            fn(a.runsX[ix], a.runsY[iy], CrossingRect(f, a.runsX[ix], a.runsY[iy]));
        }
    }
}

// The passes after the carve only ever clear cells, so a crossing with no set cell stays so
// and every pass may pass it by. Each crossing's mark, in the order ForEachCrossing takes them.
bool CrossingsMarkable(const EngineAArea& a) {
    return a.runCountX * a.runCountY <= kEngineAMaxCrossings;
}
bool CrossingEmpty(const EngineAArea& a, int index) {
    return CrossingsMarkable(a) && (a.emptyCrossings[index / 64] >> (index % 64) & 1u) != 0;
}
// Marks the crossings that hold no set cell now.
void MarkEmptyCrossings(EngineAArea& a, const Frame& f, const BitGridView& grid) {
    if (!CrossingsMarkable(a)) {
        return;
    }
    int index = 0;
    ForEachCrossing(a, f, [&](const LightRun&, const LightRun&, CellRect rect) {
        if (!CrossingEmpty(a, index) && !AnyBitIn(grid, rect)) {
            a.emptyCrossings[index / 64] |= std::uint64_t{1} << (index % 64);
        }
        ++index;
    });
}

void MarkCrossing(std::uint64_t* marks, int index) {
    marks[index / 64] |= std::uint64_t{1} << (index % 64);
}
bool CrossingMarked(const std::uint64_t* marks, int index) {
    return (marks[index / 64] >> (index % 64) & 1u) != 0;
}

// ForEachCrossing over the crossings not marked empty, nor in `skip` when given; `fn` returns
// whether the crossing still holds a set cell, and one that does not is marked.
template <class Fn>
void ForEachHeldCrossing(EngineAArea& a, const Frame& f, const std::uint64_t* skip, Fn&& fn) {
    const bool markable = CrossingsMarkable(a);
    int index = 0;
    ForEachCrossing(a, f, [&](const LightRun&, const LightRun&, CellRect rect) {
        if (!CrossingEmpty(a, index) && !(skip != nullptr && CrossingMarked(skip, index)) &&
            !fn(rect) && markable) {
            MarkCrossing(a.emptyCrossings, index);
        }
        ++index;
    });
}

// Marks each run whose cells no other run of its axis shares (their cells go to `spans`). Runs
// come in light order and their cells follow their lights, so only a run's neighbours can share
// its cells.
void MarkLoneRuns(const LightRun* runs, int count, double scale, int cells, CellSpan* spans,
                  bool* lone) {
    for (int i = 0; i < count; ++i) {
        spans[i] =
            CellSpan{GridCell(runs[i].first * scale, cells), GridCell(runs[i].last * scale, cells)};
    }
    MarkLoneSpans(spans, count, lone);
}

// Crossings that share no cell with another, of a frame of few crossings, and the rows each one's
// passes left set cells on (`lists`, in the device's grids).
constexpr int kMaxLoneCrossings = kEngineALoneCrossings;
struct LoneCrossings {
    EngineALoneCrossingLists& lists;
    bool taken;  // the frame has few enough crossings: `passed` holds them
    bool all;    // every held crossing was passed as a lone one
    bool left;   // some held crossing is left for the passes one crossing at a time
};

// Takes the held crossings that share cells with others through their passes a group at a time:
// a group (crossings linked by shared cells) that fits is held in words and taken pass by pass
// over its crossings in order, as the passes over every crossing would take it. Returns whether
// some crossing's group did not fit.
bool PassCrossingGroups(EngineAArea& a, const BitGridView& grid, const int* indices,
                        const CellRect* rects, int count, int erosions, LoneCrossings& lone) {
    EngineALoneCrossingLists& lists = lone.lists;
    // Each crossing's place in the list, or -1.
    int* const place = lists.place;
    std::fill_n(place, a.runCountX * a.runCountY, -1);
    for (int i = 0; i < count; ++i) {
        place[indices[i]] = i;
    }
    // Each crossing's group, as a crossing of the group it was linked to, earlier in the list.
    int* const group = lists.group;
    const auto root = [&](int i) {
        while (group[i] != i) {
            i = group[i];
        }
        return i;
    };
    const int ny = a.runCountY;
    for (int i = 0; i < count; ++i) {
        group[i] = i;
        // Only crossings of neighbouring runs on both sides can share cells: those before it are
        // the one below it in its column and three in the column before.
        const int ix = indices[i] / ny;
        const int iy = indices[i] % ny;
        const int before[4][2] = {{ix, iy - 1}, {ix - 1, iy - 1}, {ix - 1, iy}, {ix - 1, iy + 1}};
        for (const auto& [jx, jy] : before) {
            if (jx < 0 || jy < 0 || jy >= ny) {
                continue;
            }
            const int j = place[jx * ny + jy];
            if (j < 0) {
                continue;
            }
            if (Overlap(rects[i], rects[j])) {
                const int ri = root(i);
                const int rj = root(j);
                group[std::max(ri, rj)] = std::min(ri, rj);
            }
        }
    }
    bool unfit = false;
    CellRect* const members = lists.members;
    int* const memberIndex = lists.memberIndex;
    bool* const held = lists.held;
    for (int g = 0; g < count; ++g) {
        if (root(g) != g) {
            continue;
        }
        int n = 0;
        for (int i = g; i < count; ++i) {
            if (root(i) == g) {
                members[n] = rects[i];
                memberIndex[n] = indices[i];
                held[n] = true;
                ++n;
            }
        }
        const std::span<const CellRect> groupRects(members, static_cast<std::size_t>(n));
        if (!HeldRectsFit(grid, groupRects)) {
            unfit = true;
            continue;
        }
        ErodeThenKeepOutlineInEach(grid, groupRects,
                                   std::span<bool>(held, static_cast<std::size_t>(n)), erosions,
                                   a.layoutL->held);
        for (int m = 0; m < n; ++m) {
            MarkCrossing(lists.passed, memberIndex[m]);
            lists.rows[memberIndex[m]] = BitRows{members[m].row0 + 1, members[m].row1 - 1};
            if (!held[m]) {
                MarkCrossing(a.emptyCrossings, memberIndex[m]);
            }
        }
    }
    return unfit;
}

// Marks the crossings that hold no set cell now, and takes each crossing whose rect no other
// crossing's shares a cell with through its erosions and its outline: every pass reads and
// writes only the cells of its crossing's rect, so such a crossing may take all its passes
// before the others take theirs, its rect's rows read and written once (a clear one found so
// on the way). Those crossings are marked in `lone`.
void PassLoneCrossings(EngineAArea& a, const Frame& f, const BitGridView& grid, int erosions,
                       LoneCrossings& lone) {
    const int crossings = a.runCountX * a.runCountY;
    lone.taken = crossings <= kMaxLoneCrossings && CrossingsMarkable(a);
    lone.all = false;
    lone.left = true;
    if (!lone.taken) {
        MarkEmptyCrossings(a, f, grid);
        return;
    }
    EngineALoneCrossingLists& lists = lone.lists;
    const bool* const loneX = lists.loneX;
    const bool* const loneY = lists.loneY;
    MarkLoneRuns(a.runsX, a.runCountX, f.t, kW, lists.runCells, lists.loneX);
    MarkLoneRuns(a.runsY, a.runCountY, f.u, kH, lists.runCells, lists.loneY);
    std::fill_n(lists.passed, (crossings + 63) / 64, std::uint64_t{0});
    // The held crossings that share cells, in order.
    int* const sharing = lists.sharing;
    CellRect* const sharingRects = lists.sharingRects;
    int sharingCount = 0;
    int index = 0;
    for (int ix = 0; ix < a.runCountX; ++ix) {
        for (int iy = 0; iy < a.runCountY; ++iy, ++index) {
            if (CrossingEmpty(a, index)) {
                continue;
            }
            const CellRect rect = CrossingRect(f, a.runsX[ix], a.runsY[iy]);
            if (!loneX[ix] || !loneY[iy] || !HeldRectFits(grid, rect)) {
                if (AnyBitIn(grid, rect)) {
                    sharing[sharingCount] = index;
                    sharingRects[sharingCount] = rect;
                    ++sharingCount;
                } else {
                    MarkCrossing(a.emptyCrossings, index);
                }
                continue;
            }
            MarkCrossing(lists.passed, index);
            lists.rows[index] = ErodeThenKeepOutlineIn(grid, rect, erosions, a.layoutL->held);
            if (lists.rows[index].first > lists.rows[index].last) {
                MarkCrossing(a.emptyCrossings, index);
            }
        }
    }
    lone.all = sharingCount == 0;
    lone.left = sharingCount > 0 &&
                PassCrossingGroups(a, grid, sharing, sharingRects, sharingCount, erosions, lone);
}

// TraceBitOutlines over every held crossing, in order. A lone crossing's cells lie on the rows
// its passes gave: its scan takes those rows alone, and when every held crossing is a lone one
// the visited marks are cleared on those rows alone, not over every crossing.
int TraceCrossings(EngineAArea& a, const Frame& f, const BitGridView& grid,
                   const BitGridView& visited, const LoneCrossings& lone) {
    if (!lone.all) {
        FillCrossings(visited, f, false);
    }
    int blobs = 0;
    int index = 0;
    ForEachCrossing(a, f, [&](const LightRun&, const LightRun&, CellRect rect) {
        if (!CrossingEmpty(a, index)) {
            CellRect scan = Shrunk(rect);
            if (lone.taken && CrossingMarked(lone.lists.passed, index)) {
                scan.row0 = lone.lists.rows[index].first;
                scan.row1 = lone.lists.rows[index].last;
                if (lone.all) {
                    FillBitRect(visited, CellRect{rect.col0, scan.row0, rect.col1, scan.row1},
                                false);
                }
            }
            blobs = TraceBitOutlines(grid, visited, scan, a.blobs, blobs);
        }
        ++index;
    });
    return blobs;
}

// The carve as it always was: the crossings filled, then every carved beam received cleared
// across them.
void CarveFrame(EngineState& state, const Frame& f) {
    EngineAArea& a = *state.family.a;
    // Only the clears span by span look the spans up.
    IndexSpans(a.crossingCols, a.crossingColCount, kW, a.nextCrossingCol);
    IndexSpans(a.crossingRows, a.crossingRowCount, kH, a.nextCrossingRow);
    const BitGridView grid = CarveBits(a);
    FillCrossings(grid, f, true);
    ForEachFanWord(state.head, [&](const FanWord& fw) {
        if (FanCarved(*state.family.a, fw)) {
            ClearFanInCrossings(grid, f, FanOf(state, f.t, f.u, fw, Received(state.head, fw.word)));
        }
    });
}

// The counts of the oblique and corner beams, kept from frame to frame: a frame of moving fingers
// changes a few dozen of some thousands, so walking just those across the grid costs less than
// carving every beam into the crossings afresh. Oblique beams of emitters no crossing's window
// reaches are counted but not carved, so the cells only they cover are set back.
// The layout keeps no uncovered bits: the carve reads the counts inside the crossings instead,
// and the view's bits give only the grid's size.
BeamCoverView CoverViewL(EngineAArea& a) {
    return BeamCoverView{a.layoutL->counts, kW, BitGridView{nullptr, kEngineAGridWords, kW, kH}};
}

// Where the beams of a fan of the word can run: their far ends share the grid's first row, or
// its last column.
BeamSpread SpreadOfFan(const FanWord& fw, const BeamFan& fan) {
    const bool onColumn =
        fw.kind == FanKind::Vertical || (fw.kind == FanKind::Corner && fw.block >= 3);
    const int* far = onColumn ? fan.farRow : fan.farCol;
    const auto [lo, hi] = std::minmax_element(far, far + fan.count);
    return BeamSpread{fan.nearCol, fan.nearRow, onColumn ? kW - 1 : 0, *lo, *hi, onColumn};
}

template <class Visit>
void ForEachBeamOf(const EngineState& state, double t, double u, const FanWord& fw, unsigned bits,
                   Visit visit) {
    const BeamFan fan = FanOf(state, t, u, fw, bits);
    for (int k = 0; k < fan.count; ++k) {
        visit(fan.nearCol, fan.nearRow, fan.farCol[k], fan.farRow[k]);
    }
}

void PrepareCoverL(EngineState& state, double t, double u) {
    EngineALayoutLGrids& l = *state.family.a->layoutL;
    const BeamCoverView view = CoverViewL(*state.family.a);
    // Counts are bytes: the counts are kept only when even every beam of the mask table together
    // covers no cell more than 255 times.
    const BeamCensus census = TakeBeamCensus(view, [&](auto visit) {
        ForEachFanWord(state.head, [&](const FanWord& fw) {
            ForEachBeamOf(state, t, u, fw, LoadWord(state.head.baseline, fw.word), visit);
        });
    });
    l.beams = census.beams;
    l.usable = census.fits ? 1 : 0;
    l.valid = 0;
}

// Counts from nothing: no beam counted yet, every cell uncovered.
void StartCountingL(EngineAArea& a) {
    EngineALayoutLGrids& l = *a.layoutL;
    const BeamCoverView view = CoverViewL(a);
    ClearBeamCounts(view);
    std::memset(l.received, 0, sizeof(l.received));
    l.valid = 1;
    l.catchingUp = 1;
}

// Walks the beams that changed since they were last counted, a word at a time, until `budget`
// beams are walked. Returns whether the counts hold the frame.
// The words whose received beams differ from the counted ones, in ForEachFanWord's order, when
// a frame has few: the walks then visit those alone.
struct ChangedWords {
    static constexpr int kCapacity = 64;
    FanWord words[kCapacity];
    int count = 0;

    void Add(const FanWord& fw) {
        words[std::min(count, kCapacity - 1)] = fw;
        ++count;
    }
    bool Complete() const { return count <= kCapacity; }
};

// Beams whose state differs between the frame and `words`, which then take the frame's; the
// words whose received beams differ from the counted ones are listed in `changed`.
int TakeChangedBeamsL(const EngineStateHead& head, const EngineALayoutLGrids& l,
                      std::uint16_t* words, ChangedWords& changed) {
    int beams = 0;
    ForEachFanWord(head, [&](const FanWord& fw) {
        const unsigned now = Received(head, fw.word);
        // Most words hold no change, and a count of bits may be a call.
        if (const unsigned differ = words[fw.word] ^ now; differ != 0) {
            beams += std::popcount(differ);
        }
        words[fw.word] = static_cast<std::uint16_t>(now);
        if (now != l.received[fw.word]) {
            changed.Add(fw);
        }
    });
    return beams;
}

bool CoverChangedBeamsL(EngineState& state, double t, double u, int budget,
                        const ChangedWords* changed) {
    EngineALayoutLGrids& l = *state.family.a->layoutL;
    const BeamCoverView view = CoverViewL(*state.family.a);
    int walked = 0;
    bool caughtUp = true;
    const auto walk = [&](const FanWord& fw) {
        const unsigned now = Received(state.head, fw.word);
        const unsigned before = l.received[fw.word];
        if (now == before) {
            return;
        }
        if (walked >= budget) {
            caughtUp = false;
            return;
        }
        walked += std::popcount(now ^ before);
        ForEachBeamOf(state, t, u, fw, now & ~before,
                      [&](int c0, int r0, int c1, int r1) { CountBeam(view, c0, r0, c1, r1); });
        ForEachBeamOf(state, t, u, fw, before & ~now, [&](int c0, int r0, int c1, int r1) {
            UncountBeamWithin(view, c0, r0, c1, r1, view.Cells());
        });
        l.received[fw.word] = static_cast<std::uint16_t>(now);
    };
    if (changed != nullptr && changed->Complete()) {
        std::for_each(changed->words, changed->words + changed->count, walk);
    } else {
        ForEachFanWord(state.head, walk);
    }
    return caughtUp;
}

// How many beams the counts walk this frame: every one that changed, a scene that jumps too. A
// jump changes some hundreds of beams, which cost less to walk at once than a whole carve and the
// same walks spread over the frames after it. Only counting started afresh walks a share of
// every received beam a frame, those frames carved whole.
int WalkBudgetL(const EngineALayoutLGrids& l) {
    return l.catchingUp ? std::max(l.beams / 8, 64) : l.beams;
}

// Calls visit(rect, i0, i1) for each crossing rect the prepared line meets, with the steps
// i0..i1 that lie along it within the rect: the line is taken span by span along its major
// axis, and only across the spans of the other axis that it reaches there.
template <class Visit>
void ForEachLinePartInCrossings(const Frame& f, const detail::CountedLine& line, Visit visit) {
    const bool along = line.alongColumns;
    const CellSpan* majors = along ? f.cols : f.rows;
    const CellSpan* minors = along ? f.rows : f.cols;
    const int majorCount = along ? f.colCount : f.rowCount;
    const int minorCount = along ? f.rowCount : f.colCount;
    for (int s = 0; s < majorCount; ++s) {
        const int i0 = std::max(majors[s].first - line.majorStart, 0);
        const int i1 = std::min(majors[s].last - line.majorStart, line.major);
        if (i0 > i1) {
            continue;
        }
        const CellSpan across = line.Across(i0, i1);
        for (int m = 0; m < minorCount && minors[m].first <= across.last; ++m) {
            if (minors[m].last < across.first) {
                continue;
            }
            visit(along
                      ? CellRect{majors[s].first, minors[m].first, majors[s].last, minors[m].last}
                      : CellRect{minors[m].first, majors[s].first, minors[m].last, majors[s].last},
                  i0, i1);
        }
    }
}

// step(count) on the counts of the line's cells that the crossings hold (within their box when
// they are taken as one): a line is prepared once for all the rects it meets.
template <class Step>
void WalkBeamInCrossings(const BeamCoverView& view, const Frame& f, int c0, int r0, int c1, int r1,
                         Step step) {
    const auto noFlip = [](int, int) {};
    detail::CountedLine line(c0, r0, c1, r1);
    if (!f.perPair || !line.Countable()) {
        WalkBeamCounts(view, c0, r0, c1, r1, f.crossings, step, noFlip);
        return;
    }
    line.PrepareCounting();
    ForEachLinePartInCrossings(f, line, [&](CellRect rect, int i0, int i1) {
        WalkPreparedCounts(view, line, rect, i0, i1, step, noFlip);
    });
}

// The carve from the counts; false, touching the grid not at all, when carving the frame afresh
// costs less.
bool CarveFromCover(EngineState& state, const Frame& f) {
    EngineAArea& a = *state.family.a;
    EngineALayoutLGrids& l = *a.layoutL;
    if (!l.usable) {
        return false;
    }
    // Walking a beam in or out of the counts costs some eight times what carving it into the
    // crossings does, but a frame of moving fingers changes a few dozen of thousands. When much
    // of the scene changes at every frame (noise) the counts are given up, to be started afresh
    // once the scene settles: every received beam is then counted over the next frames, a share
    // each, and those frames are carved whole.
    ChangedWords changed;
    const int frameChanged = TakeChangedBeamsL(state.head, l, l.lastFrame, changed);
    if (20 * frameChanged > 9 * l.beams) {
        l.valid = 0;
        return false;
    }
    if (!l.valid) {
        if (16 * frameChanged > l.beams) {
            return false;
        }
        StartCountingL(a);
    }
    // Counting started afresh counts every received beam: the list holds the changes since
    // the counts as they were.
    if (!CoverChangedBeamsL(state, f.t, f.u, WalkBudgetL(l), l.catchingUp ? nullptr : &changed)) {
        return false;
    }
    l.catchingUp = 0;
    const BitGridView grid = CarveBits(a);
    const BeamCoverView view = CoverViewL(a);
    // The cells FillCrossings would set that no carved beam covers: those no counted beam
    // covers but the received ones of fans this frame does not carve. Those beams are taken
    // down from the counts within the crossings, the cells left at 0 set, and the beams put back.
    // The fans found on the way down are put back from a list, when it holds them all.
    constexpr int kListedFans = 64;
    FanWord listed[kListedFans];
    int listedCount = 0;
    const auto forEachUncarvedFan = [&](auto visit) {
        ForEachFanWord(state.head, [&](const FanWord& fw) {
            const unsigned bits = Received(state.head, fw.word);
            if (bits == 0 || FanCarved(a, fw)) {
                return;
            }
            const BeamFan fan = FanOf(state, f.t, f.u, fw, bits);
            if (SpreadMayMeet(SpreadOfFan(fw, fan), f.crossings)) {
                visit(fw, fan);
            }
        });
    };
    const auto walkFan = [&](const BeamFan& fan, auto step) {
        for (int k = 0; k < fan.count; ++k) {
            WalkBeamInCrossings(view, f, fan.nearCol, fan.nearRow, fan.farCol[k], fan.farRow[k],
                                step);
        }
    };
    const auto takeDown = [](std::uint8_t& count) {
        --count;
        return false;
    };
    const auto putBack = [](std::uint8_t& count) {
        ++count;
        return false;
    };
    forEachUncarvedFan([&](const FanWord& fw, const BeamFan& fan) {
        listed[std::min(listedCount, kListedFans - 1)] = fw;
        ++listedCount;
        walkFan(fan, takeDown);
    });
    ForEachCrossingRect(
        f, [&](CellRect rect) { OrBitsOfZeroBytesIn(view.counts, view.countStride, grid, rect); });
    if (listedCount <= kListedFans) {
        for (int i = 0; i < listedCount; ++i) {
            walkFan(FanOf(state, f.t, f.u, listed[i], Received(state.head, listed[i].word)),
                    putBack);
        }
    } else {
        forEachUncarvedFan([&](const FanWord&, const BeamFan& fan) { walkFan(fan, putBack); });
    }
    return true;
}

}  // namespace

bool TouchEngineA_InitL(EngineState& state) {
    EngineStateHead& head = state.head;
    EngineAArea& a = *state.family.a;
    detail::ResetEngineA(state);
    // The layout's grids come from bring-up, on the devices that run it only.
    if (a.layoutL == nullptr || !head.modelL || head.nX > kEngineAMaxLightsL ||
        head.nY > kEngineAMaxLightsL || !detail::ValidateHeadA(head, EngineAFrameBytes(head))) {
        return false;
    }
    a.gridWidth = kW;
    a.gridHeight = kH;
    std::memset(a.layoutL, 0, sizeof(*a.layoutL));
    a.crossingColCount = 0;
    a.crossingRowCount = 0;
    const double t = static_cast<double>(kW) / (head.nX - 1);
    const double u = static_cast<double>(kH) / (head.nY - 1);
    for (int i = 0; i < head.nX; ++i) {
        a.lightColumns[i] = static_cast<std::int16_t>(GridCell((head.nX - 1 - i) * t, kW));
    }
    for (int i = 0; i < head.nY; ++i) {
        a.lightRows[i] = static_cast<std::int16_t>(GridCell((head.nY - 1 - i) * u, kH));
    }
    BuildMaskTableL(state);
    PrepareCoverL(state, t, u);
    a.ready = 1;
    return true;
}

void TouchEngineA_ProcessFrameL(EngineState& state) {
    EngineStateHead& head = state.head;
    EngineAArea& a = *state.family.a;
    if (!a.ready || !head.modelL) {
        return;
    }
    const double t = static_cast<double>(kW) / (head.nX - 1);
    const double u = static_cast<double>(kH) / (head.nY - 1);
    const BitGridView grid = CarveBits(a);
    const BitGridView scratch{a.layoutL->scratch, kEngineAGridWords, kW, kH};

    // Only last frame's crossings were ever set: clearing them clears the whole grid.
    FillCrossings(grid, CrossingsFrame(a, t, u), false);
    a.crossingColCount = 0;
    a.crossingRowCount = 0;

    a.runCountX = FindRuns(head, 0, head.nX, a.runsX);
    a.runCountY = FindRuns(head, head.nX, head.nY, a.runsY);
    head.runCountX = static_cast<std::uint8_t>(std::min(a.runCountX, 255));
    head.runCountY = static_cast<std::uint8_t>(std::min(a.runCountY, 255));
    if (a.runCountX == 0 || a.runCountY == 0) {
        // No crossing: the grid stays empty whatever the other beams say.
        a.blobCount = 0;
        a.candidateCount = 0;
        TrackTouchesA(state, 0);
        return;
    }
    a.crossingColCount = MergeSpans(a.runsX, a.runCountX, t, kW, a.crossingCols);
    a.crossingRowCount = MergeSpans(a.runsY, a.runCountY, u, kH, a.crossingRows);
    const Frame f = CrossingsFrame(a, t, u);
    std::memset(a.visitedX, 0, sizeof(a.visitedX));
    std::memset(a.visitedY, 0, sizeof(a.visitedY));
    ForEachCrossing(a, f, [&](const LightRun& x, const LightRun& y, CellRect) {
        MarkHorizontalWindow(state, x, y);
        MarkVerticalWindow(state, x, y);
    });
    if (!CarveFromCover(state, f)) {
        CarveFrame(state, f);
    }

    // The border bands are cleared; only their cells inside the crossings can be set.
    constexpr int kEdge = 10;
    const CellRect& c = f.crossings;
    FillBitRect(grid, CellRect{c.col0, c.row0, c.col1, std::min(c.row1, kEdge - 1)}, false);
    FillBitRect(grid, CellRect{c.col0, std::max(c.row0, kH - kEdge), c.col1, c.row1}, false);
    FillBitRect(grid, CellRect{c.col0, c.row0, std::min(c.col1, kEdge - 1), c.row1}, false);
    FillBitRect(grid, CellRect{std::max(c.col0, kW - kEdge), c.row0, c.col1, c.row1}, false);

    if (CrossingsMarkable(a)) {
        std::fill_n(a.emptyCrossings, (a.runCountX * a.runCountY + 63) / 64, std::uint64_t{0});
    }
    constexpr int kErosions = 3;
    LoneCrossings lone{a.layoutL->lone, false, false, false};
    PassLoneCrossings(a, f, grid, kErosions, lone);
    if (lone.left) {
        // The scratch grid is read only inside the crossings: clearing them is enough.
        const std::uint64_t* skip = lone.taken ? lone.lists.passed : nullptr;
        for (int pass = 0; pass < kErosions; ++pass) {
            FillCrossings(scratch, f, false);
            ForEachHeldCrossing(a, f, skip, [&](CellRect rect) {
                return ErodeBitsCrossIn(grid, scratch, Shrunk(rect), rect, true);
            });
        }
        FillCrossings(scratch, f, false);
        ForEachHeldCrossing(a, f, skip, [&](CellRect rect) {
            return KeepBitOutlineIn(grid, scratch, Shrunk(rect), rect);
        });
    }

    a.blobCount = TraceCrossings(a, f, grid, scratch, lone);
    SortBlobsByArea(std::span<BlobRecord>(a.blobs, static_cast<std::size_t>(a.blobCount)));

    int n = detail::AcceptBlobs(state, 26, kW, kH);
    n = detail::RemoveNearArtefactsL(state, n);
    n = detail::RemoveCrossArtefacts(state, n, true, 1.5, 8.0);
    a.candidateCount = n;
    TrackTouchesA(state, n);
}

}  // namespace yolusb::engines
