// Engine D (layout 2 of product id 0x86): the rectangles where the straight shadows of the two
// axes cross are filled in a grid over the touch area, every received beam is carved out of
// them, and what is left is cleaned, traced into blobs and tracked.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "yolusb/engines/beam_cover.h"
#include "yolusb/engines/engine_c.h"
#include "yolusb/engines/engine_c_internal.h"

namespace yolusb::engines {

namespace {

constexpr int kW = kEngineDGridWidth;
constexpr int kH = kEngineDGridHeight;
constexpr int kMaxBlobCandidates = 10;
// How far (in lights, at the far side) a slanted beam of the window of 40 can lean.
constexpr double kReach = 23.0;

BitGridView GridOf(std::uint64_t* cells) {
    return BitGridView{cells, kEngineDGridWords, kW, kH};
}

int GridCell(double value, int cells) {
    if (!(value > 0)) {
        return 0;
    }
    return value >= cells ? cells - 1 : static_cast<int>(value);
}

int TruncToInt(double v) {
    if (!(v == v)) {
        return 0;
    }
    return static_cast<int>(std::clamp(v, -1.0e6, 1.0e6));
}

// Bitmap bytes of one side.
int BitmapBytes(int n) {
    return (n + 7) / 8;
}

// Bits of the last bitmap byte that stand for lights.
std::uint8_t LastByteMask(int n) {
    const int lights = n - 8 * (BitmapBytes(n) - 1);
    return static_cast<std::uint8_t>(0xFF << (8 - lights));
}

struct Side {
    int firstLed;  // light bytes of this side start at 5 * firstLed
    int n;
};

void BuildBeamTable(EngineDArea& d, const Side& side) {
    const int last = BitmapBytes(side.n) - 1;
    for (int i = 0; i < side.n; ++i) {
        std::uint8_t* bytes = d.beamTable + kEngineDBytesPerLight * (side.firstLed + i);
        const bool inner = i >= 8 && i <= side.n - 9;
        for (int j = 0; j < kEngineDBytesPerLight; ++j) {
            const int b = i / 8 - 2 + j;
            std::uint8_t mask = 0;
            if (b >= 0 && b <= last) {
                mask = b == last ? LastByteMask(side.n) : 0xFF;
                if (inner) {
                    mask = j == 2 ? static_cast<std::uint8_t>(0x80 >> (i % 8))
                                  : static_cast<std::uint8_t>(mask & 0xAA);
                }
            }
            bytes[j] = mask;
        }
    }
}

// Widened runs of blocked straight beams of one side; returns the count.
int FindRunsD(const EngineStateHead& head, EngineDArea& d, const Side& side, LedRun* runs) {
    int count = 0;
    bool open = false;
    const int room = kEngineCRunCapacity - 1;
    for (int i = 0; i < side.n; ++i) {
        const int byte = kEngineDBytesPerLight * (side.firstLed + i) + 2;
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (i % 8));
        const bool blocked = (d.beamTable[byte] & bit) != 0 && (head.frame[byte] & bit) == 0;
        if (blocked) {
            if (!open && count < room) {
                runs[count++] = LedRun{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)};
                open = true;
            }
            if (open) {
                runs[count - 1].end = static_cast<std::uint8_t>(i);
            }
        } else {
            open = false;
        }
    }
    for (int r = 0; r < count; ++r) {
        runs[r].start = static_cast<std::uint8_t>(std::max(runs[r].start - 1, 0));
        runs[r].end = static_cast<std::uint8_t>(std::min(runs[r].end + 1, side.n - 1));
    }
    runs[count] =
        LedRun{static_cast<std::uint8_t>(side.n + 1), static_cast<std::uint8_t>(side.n + 1)};
    return count;
}

struct GridScale {
    double gx;
    double gy;
    int Col(double u) const { return GridCell(u * gx, kW); }
    int Row(double v) const { return GridCell(v * gy, kH); }
};

GridScale GridScaleOf(const EngineStateHead& head) {
    return GridScale{static_cast<double>(kW) / (head.nX - 1),
                     static_cast<double>(kH) / (head.nY - 1)};
}

CellRect RectOf(const GridScale& g, const LedRun& x, const LedRun& y) {
    return CellRect{g.Col(x.start), g.Row(y.start), g.Col(x.end), g.Row(y.end)};
}

// Where the rectangles lie: every rectangle is a column span of an X run by a row span of a Y
// run, so the set cells are the pairs of the merged spans. Only those cells are ever set, so a
// beam is cleared only across the pairs it meets; with hundreds of pairs (random bits) walking
// it across their bounding box costs less.
struct RectCells {
    CellRect box;
    CellSpan cols[kEngineCRunCapacity];
    CellSpan rows[kEngineCRunCapacity];
    std::uint16_t nextCol[kW];  // see SpanPairs
    std::uint16_t nextRow[kH];
    int colCount;
    int rowCount;
    bool perPair;
};

constexpr int kMaxClippedPairs = 64;

// Merges ascending, possibly overlapping spans in place; returns how many are left.
int MergeSpans(CellSpan* spans, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (n > 0 && spans[i].first <= spans[n - 1].last + 1) {
            spans[n - 1].last = std::max(spans[n - 1].last, spans[i].last);
        } else {
            spans[n++] = spans[i];
        }
    }
    return n;
}

void ClearBeam(const BitGridView& grid, const RectCells& cells, int c0, int r0, int c1, int r1) {
    if (cells.perPair) {
        ClearBitLineInPairs(grid,
                            SpanPairs{cells.cols, cells.rows, cells.nextCol, cells.nextRow,
                                      cells.colCount, cells.rowCount},
                            c0, r0, c1, r1);
    } else {
        ClearBitLineWithin(grid, c0, r0, c1, r1, cells.box);
    }
}

// Calls visit(c0, r0, c1, r1) with the grid cells of each beam of light `led` of a side whose bit
// is set in bits(byte), `byte` being each of the light's frame bytes in turn: from the grid point
// of the light to that of the opposite light it aims at.
template <typename Bits, typename Visit>
void ForEachBeamOfLight(const EngineStateHead& head, const GridScale& g, const Side& side, int led,
                        Bits bits, Visit visit) {
    const bool xSide = side.firstLed == 0;
    const int lightByte = kEngineDBytesPerLight * (side.firstLed + led);
    const int last = BitmapBytes(side.n) - 1;
    for (int j = 0; j < kEngineDBytesPerLight; ++j) {
        const int b = led / 8 - 2 + j;
        if (b < 0 || b > last) {
            continue;
        }
        const unsigned received = bits(lightByte + j);
        for (int bit = 7; bit >= 0; --bit) {
            if ((received >> bit & 1) == 0) {
                continue;
            }
            const int r = 8 * b + (7 - bit);
            if (xSide) {
                visit(g.Col(led), g.Row(head.nY - 1), g.Col(r), g.Row(0));
            } else {
                visit(g.Col(0), g.Row(led), g.Col(head.nX - 1), g.Row(r));
            }
        }
    }
}

// Calls visit(side, led) for every light of both sides; the Y side's lights follow the X side's.
template <typename Visit>
void ForEachLight(const EngineStateHead& head, Visit visit) {
    for (const Side side : {Side{0, head.nX}, Side{head.nX, head.nY}}) {
        for (int led = 0; led < side.n; ++led) {
            visit(side, led);
        }
    }
}

// Calls visit(byte) for each frame byte of light `led` of a side that holds beams.
template <typename Visit>
void ForEachByteOfLight(const Side& side, int led, Visit visit) {
    const int last = BitmapBytes(side.n) - 1;
    for (int j = 0; j < kEngineDBytesPerLight; ++j) {
        const int b = led / 8 - 2 + j;
        if (b >= 0 && b <= last) {
            visit(kEngineDBytesPerLight * (side.firstLed + led) + j);
        }
    }
}

// Where the beams of light `led` of a side can run.
BeamSpread SpreadOfLight(const EngineStateHead& head, const GridScale& g, const Side& side,
                         int led) {
    const int first = 8 * std::max(led / 8 - 2, 0);
    const int last = 8 * std::min(led / 8 + 2, BitmapBytes(side.n) - 1) + 7;
    if (side.firstLed == 0) {
        return BeamSpread{g.Col(led),   g.Row(head.nY - 1), g.Row(0),
                          g.Col(first), g.Col(last),        false};
    }
    return BeamSpread{g.Col(0), g.Row(led), g.Col(head.nX - 1), g.Row(first), g.Row(last), true};
}

unsigned ReceivedByte(const EngineStateHead& head, const EngineDArea& d, int byte) {
    return d.beamTable[byte] & head.frame[byte];
}

// The lights whose beams a frame carves: those some rectangle's window reaches, a slanted beam
// leaning at most kReach lights across the panel.
void MarkCarvedLights(const EngineStateHead& head, EngineDArea& d) {
    std::memset(d.processed, 0, sizeof d.processed);
    const double lastX = head.nX - 1;
    const double lastY = head.nY - 1;
    for (int i = 0; i < d.runCountX; ++i) {
        for (int j = 0; j < d.runCountY; ++j) {
            const LedRun x = d.runsX[i];
            const LedRun y = d.runsY[j];
            const double leanX = kReach * (lastY - y.start) / lastY;
            const int x0 = std::clamp(TruncToInt(x.start - leanX), 0, head.nX - 1);
            const int x1 = std::clamp(TruncToInt(x.end + leanX) + 1, 0, head.nX - 1);
            std::fill(d.processed + x0, d.processed + x1 + 1, std::uint8_t{1});
            const double leanY = kReach * x.end / lastX;
            const int y0 = std::clamp(TruncToInt(y.start - leanY), 0, head.nY - 1);
            const int y1 = std::clamp(TruncToInt(y.end + leanY) + 1, 0, head.nY - 1);
            std::fill(d.processed + head.nX + y0, d.processed + head.nX + y1 + 1, std::uint8_t{1});
        }
    }
}

// The carve as it always was: every received beam of the marked lights cleared inside the
// rectangles.
void Carve(EngineState& state, const GridScale& g, const RectCells& clip) {
    const EngineStateHead& head = state.head;
    const EngineDArea& d = state.family.cd->d;
    const BitGridView grid = GridOf(state.family.cd->d.gridA);
    ForEachLight(head, [&](const Side& side, int led) {
        if (!d.processed[side.firstLed + led]) {
            return;
        }
        ForEachBeamOfLight(
            head, g, side, led, [&](int byte) { return ReceivedByte(head, d, byte); },
            [&](int c0, int r0, int c1, int r1) { ClearBeam(grid, clip, c0, r0, c1, r1); });
    });
}

// The counts of the beams, kept from frame to frame: a frame of moving fingers changes a few
// dozen of some thousands, so walking just those across the grid costs less than carving every
// beam into the rectangles afresh. Beams of lights no rectangle's window reaches are counted but
// not carved, so the cells only they cover are set back.
BeamCoverView CoverViewD(EngineDArea& d) {
    return BeamCoverView{d.counts, kW, GridOf(d.uncovered)};
}

void PrepareCoverD(const EngineStateHead& head, EngineDArea& d, const GridScale& g) {
    const BeamCoverView view = CoverViewD(d);
    // Counts are bytes: the counts are kept only when even every beam of the table together
    // covers no cell more than 255 times.
    const BeamCensus census = TakeBeamCensus(view, [&](auto visit) {
        ForEachLight(head, [&](const Side& side, int led) {
            ForEachBeamOfLight(
                head, g, side, led, [&](int byte) { return d.beamTable[byte]; }, visit);
        });
    });
    d.beams = census.beams;
    d.usable = census.fits ? 1 : 0;
    d.valid = 0;
}

// Beams whose state differs between the frame and the last one, which then takes the frame's.
// Bytes the beam table leaves clear hold no beam, so every byte of the lights is compared alike,
// eight at a time: most hold no change (a count of bits may be a call).
int TakeChangedBeamsD(const EngineStateHead& head, EngineDArea& d) {
    const std::uint8_t* const frame = head.frame;
    const std::uint8_t* const table = d.beamTable;
    std::uint8_t* const last = d.lastFrame;
    const int bytes = d.frameBytes;
    int changed = 0;
    int byte = 0;
    for (; byte + 8 <= bytes; byte += 8) {
        std::uint64_t received;
        std::uint64_t mask;
        std::uint64_t before;
        std::memcpy(&received, frame + byte, sizeof received);
        std::memcpy(&mask, table + byte, sizeof mask);
        std::memcpy(&before, last + byte, sizeof before);
        received &= mask;
        if (const std::uint64_t differ = before ^ received; differ != 0) {
            changed += std::popcount(differ);
        }
        std::memcpy(last + byte, &received, sizeof received);
    }
    for (; byte < bytes; ++byte) {
        const auto received = static_cast<std::uint8_t>(frame[byte] & table[byte]);
        changed += std::popcount(static_cast<unsigned>(last[byte] ^ received));
        last[byte] = received;
    }
    return changed;
}

// Counts from nothing: no beam counted yet, every cell uncovered.
void StartCountingD(EngineDArea& d) {
    const BeamCoverView view = CoverViewD(d);
    ClearBeamCounts(view);
    FillBits(view.uncovered, true);
    std::memset(d.received, 0, sizeof d.received);
    d.valid = 1;
    d.catchingUp = 1;
}

// Walks the beams that changed since they were last counted, a light at a time, until `budget`
// beams are walked. Returns whether the counts hold the frame.
bool CoverChangedBeamsD(const EngineStateHead& head, EngineDArea& d, const GridScale& g,
                        int budget) {
    const BeamCoverView view = CoverViewD(d);
    int walked = 0;
    bool caughtUp = true;
    ForEachLight(head, [&](const Side& side, int led) {
        int changed = 0;
        ForEachByteOfLight(side, led, [&](int byte) {
            const unsigned differ = d.received[byte] ^ ReceivedByte(head, d, byte);
            if (differ != 0) {
                changed += std::popcount(differ);
            }
        });
        if (changed == 0) {
            return;
        }
        if (walked >= budget) {
            caughtUp = false;
            return;
        }
        walked += changed;
        ForEachBeamOfLight(
            head, g, side, led,
            [&](int byte) { return ReceivedByte(head, d, byte) & ~unsigned{d.received[byte]}; },
            [&](int c0, int r0, int c1, int r1) { CoverBeam(view, c0, r0, c1, r1); });
        ForEachBeamOfLight(
            head, g, side, led,
            [&](int byte) { return d.received[byte] & ~ReceivedByte(head, d, byte); },
            [&](int c0, int r0, int c1, int r1) { UncoverBeam(view, c0, r0, c1, r1); });
        ForEachByteOfLight(side, led, [&](int byte) {
            d.received[byte] = static_cast<std::uint8_t>(ReceivedByte(head, d, byte));
        });
    });
    return caughtUp;
}

bool InRectangles(const RectCells& cells, int col, int row) {
    const int c = cells.nextCol[col];
    const int r = cells.nextRow[row];
    return c < cells.colCount && cells.cols[c].first <= col && r < cells.rowCount &&
           cells.rows[r].first <= row;
}

// The carve from the counts, into a clear grid; false, touching the grid not at all, when
// carving the frame afresh costs less.
bool CarveFromCover(EngineState& state, const GridScale& g, const RectCells& cells) {
    const EngineStateHead& head = state.head;
    EngineDArea& d = state.family.cd->d;
    if (!d.usable) {
        return false;
    }
    // Walking a beam in or out of the counts costs some twenty times what carving it into the
    // rectangles does. When much of the scene changes at every frame (noise) the counts are given
    // up, to be started afresh once the scene settles: every received beam is then counted over
    // the next frames, a share each, and those frames are carved whole.
    const int frameChanged = TakeChangedBeamsD(head, d);
    if (20 * frameChanged > 9 * d.beams) {
        d.valid = 0;
        return false;
    }
    if (!d.valid) {
        if (16 * frameChanged > d.beams) {
            return false;
        }
        StartCountingD(d);
    }
    const int budget = d.catchingUp ? std::max(d.beams / 8, 64) : d.beams;
    if (!CoverChangedBeamsD(head, d, g, budget)) {
        return false;
    }
    d.catchingUp = 0;
    const BitGridView grid = GridOf(d.gridA);
    const BeamCoverView view = CoverViewD(d);
    for (int r = 0; r < cells.rowCount; ++r) {
        for (int c = 0; c < cells.colCount; ++c) {
            OrBitRect(view.uncovered, grid,
                      CellRect{cells.cols[c].first, cells.rows[r].first, cells.cols[c].last,
                               cells.rows[r].last});
        }
    }
    SetCellsCoveredOnlyBy(
        view, grid, cells.box,
        [&](auto visit) {
            ForEachLight(head, [&](const Side& side, int led) {
                if (!d.processed[side.firstLed + led] &&
                    SpreadMayMeet(SpreadOfLight(head, g, side, led), cells.box)) {
                    ForEachBeamOfLight(
                        head, g, side, led, [&](int byte) { return ReceivedByte(head, d, byte); },
                        visit);
                }
            });
        },
        [&](int col, int row) { return InRectangles(cells, col, row); });
    return true;
}

template <typename Visit>
void ForEachRect(const EngineDArea& d, const GridScale& g, Visit visit) {
    for (int i = 0; i < d.runCountX; ++i) {
        for (int j = 0; j < d.runCountY; ++j) {
            visit(RectOf(g, d.runsX[i], d.runsY[j]));
        }
    }
}

void ClearRect(std::uint64_t* cells, const CellRect& box) {
    FillBitRect(GridOf(cells), box, false);
}

// Largest bounding-box area first for the first `keep` places; equal areas keep their order.
void SortLargestBlobs(BlobRecord* blobs, int count, int keep) {
    for (int i = 0; i < std::min(count, keep); ++i) {
        int best = i;
        for (int j = i + 1; j < count; ++j) {
            if (blobs[j].Area() > blobs[best].Area()) {
                best = j;
            }
        }
        std::rotate(blobs + i, blobs + best, blobs + best + 1);
    }
}

int Compact(EngineDArea& d, int count) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if (d.candidates[i].flag == 0) {
            d.compaction[kept] = d.candidates[i];
            d.area[kept] = d.area[i];
            ++kept;
        }
    }
    for (int i = 0; i < kept; ++i) {
        d.candidates[i] = d.compaction[i];
        d.candidates[i].flag = 0;
    }
    return kept;
}

}  // namespace

namespace detail {

int RemoveNeighbourCandidates(const EngineStateHead& head, EngineDArea& d, int count) {
    TouchCandidate* c = d.candidates;
    auto bounds = [](double v, int n, double& low, double& high) {
        low = v - 2;
        high = v + 2;
        if (low < 0) {
            low = 0;
        } else if (high >= n) {
            high = n - 1;
        }
    };
    for (int j = 0; j < count; ++j) {
        if (c[j].flag) {
            continue;
        }
        double x0, x1, y0, y1;
        bounds(c[j].x, head.nX, x0, x1);
        bounds(c[j].y, head.nY, y0, y1);
        for (int k = j + 1; k < count; ++k) {
            if (!c[k].flag && c[k].x > x0 && c[k].x < x1 && c[k].y > y0 && c[k].y < y1) {
                c[k].flag = 1;
            }
        }
    }
    return Compact(d, count);
}

int RemoveCornerCandidates(EngineDArea& d, int count) {
    if (count < 3) {
        return count;
    }
    TouchCandidate* c = d.candidates;
    for (int k = count - 1; k >= 0; --k) {
        if (c[k].flag) {
            continue;
        }
        bool column = false;
        bool row = false;
        for (int l = 0; l < count && !(column && row); ++l) {
            if (l == k || c[l].flag) {
                continue;
            }
            for (int m = 0; m < count; ++m) {
                if (m == k || m == l || c[m].flag) {
                    continue;
                }
                if (std::fabs(c[k].x - c[l].x) < 1.5 && std::fabs(c[k].y - c[l].y) < 8.0 &&
                    std::fabs(c[k].y - c[m].y) < 1.5 && std::fabs(c[k].x - c[m].x) < 8.0) {
                    column = row = true;
                    break;
                }
            }
        }
        if (column && row) {
            c[k].flag = 1;
        }
    }
    return Compact(d, count);
}

int CandidatesFromBlobs(const EngineStateHead& head, EngineDArea& d) {
    SortLargestBlobs(d.blobs, d.blobCount, kMaxBlobCandidates);
    const int count = std::min(d.blobCount, kMaxBlobCandidates);
    for (int i = 0; i < count; ++i) {
        const BlobRecord& blob = d.blobs[i];
        const int cx = blob.count > 0 ? blob.sumX / blob.count : 0;
        const int cy = blob.count > 0 ? blob.sumY / blob.count : 0;
        TouchCandidate& c = d.candidates[i];
        c = TouchCandidate{};
        c.x = static_cast<double>(cx) * (head.nX - 1) / kW;
        c.y = static_cast<double>(cy) * (head.nY - 1) / kH;
        c.x = c.x < 0 ? 0 : (c.x >= head.nX ? head.nX - 1 : c.x);
        c.y = c.y < 0 ? 0 : (c.y >= head.nY ? head.nY - 1 : c.y);
        d.area[i] = blob.Area();
    }
    return count;
}

}  // namespace detail

std::size_t EngineDFrameBytes(int nX, int nY) {
    if (nX < 1 || nY < 1) {
        return 0;
    }
    return static_cast<std::size_t>(kEngineDBytesPerLight) * static_cast<std::size_t>(nX + nY);
}

namespace detail {

bool InitEngineD(EngineState& state) {
    const EngineStateHead& head = state.head;
    EngineDArea& d = state.family.cd->d;
    d.width = kW;
    d.height = kH;
    d.frameBytes = static_cast<std::int32_t>(EngineDFrameBytes(head.nX, head.nY));
    std::memset(d.beamTable, 0, sizeof d.beamTable);
    BuildBeamTable(d, Side{0, head.nX});
    BuildBeamTable(d, Side{head.nX, head.nY});
    std::memset(d.gridA, 0, sizeof d.gridA);
    std::memset(d.gridB, 0, sizeof d.gridB);
    PrepareCoverD(head, d, GridScaleOf(head));
    return true;
}

}  // namespace detail

void TouchEngineD_PrepareFrame(EngineState& state) {
    EngineDArea& d = state.family.cd->d;
    d.width = kW;
    d.height = kH;
    for (int i = 0; i < 8; ++i) {
        d.masks[i] = static_cast<std::uint8_t>(0x80 >> i);
    }
}

std::uint8_t TouchEngineD_ProcessFrame(EngineState& state) {
    EngineStateHead& head = state.head;
    EngineDArea& d = state.family.cd->d;
    if (!state.family.cd->c.ready || static_cast<std::uint32_t>(d.frameBytes) > head.bufferBytes) {
        return 0;
    }
    const GridScale g = GridScaleOf(head);
    d.runCountX = FindRunsD(head, d, Side{0, head.nX}, d.runsX);
    d.runCountY = FindRunsD(head, d, Side{head.nX, head.nY}, d.runsY);
    head.runCountX = static_cast<std::uint8_t>(std::min(d.runCountX, 255));
    head.runCountY = static_cast<std::uint8_t>(std::min(d.runCountY, 255));

    // Only the rectangles are ever set; their bounding box is all the later stages touch.
    CellRect box{kW, kH, -1, -1};
    ForEachRect(d, g, [&](const CellRect& r) {
        box = CellRect{std::min(box.col0, r.col0), std::min(box.row0, r.row0),
                       std::max(box.col1, r.col1), std::max(box.row1, r.row1)};
    });
    const BitGridView a = GridOf(d.gridA);
    const BitGridView b = GridOf(d.gridB);
    d.blobCount = 0;
    if (box.col1 >= 0) {
        RectCells cells{};
        cells.box = box;
        for (int i = 0; i < d.runCountX; ++i) {
            cells.cols[i] = CellSpan{g.Col(d.runsX[i].start), g.Col(d.runsX[i].end)};
        }
        for (int j = 0; j < d.runCountY; ++j) {
            cells.rows[j] = CellSpan{g.Row(d.runsY[j].start), g.Row(d.runsY[j].end)};
        }
        // A rect whose cells no other rect shares reads and writes only its own cells in every
        // pass: it may take all its passes at once, its rows held a word each.
        bool loneX[kEngineCRunCapacity];
        bool loneY[kEngineCRunCapacity];
        MarkLoneSpans(cells.cols, d.runCountX, loneX);
        MarkLoneSpans(cells.rows, d.runCountY, loneY);
        cells.colCount = MergeSpans(cells.cols, d.runCountX);
        cells.rowCount = MergeSpans(cells.rows, d.runCountY);
        cells.perPair = cells.colCount * cells.rowCount <= kMaxClippedPairs;
        IndexSpans(cells.cols, cells.colCount, kW, cells.nextCol);
        IndexSpans(cells.rows, cells.rowCount, kH, cells.nextRow);
        MarkCarvedLights(head, d);
        if (!CarveFromCover(state, g, cells)) {
            ForEachRect(d, g, [&](const CellRect& r) { FillBitRect(a, r, true); });
            Carve(state, g, cells);
        }
        constexpr int kErosions = 3;
        bool othersLeft = false;
        // The rects that share cells with another (or are too large to hold), in order.
        const auto forEachOtherRect = [&](auto visit) {
            for (int i = 0; i < d.runCountX; ++i) {
                for (int j = 0; j < d.runCountY; ++j) {
                    const CellRect r = RectOf(g, d.runsX[i], d.runsY[j]);
                    if (!loneX[i] || !loneY[j] || !HeldRectFits(a, r)) {
                        visit(r);
                    }
                }
            }
        };
        // The rows each lone rect's passes left set cells on, for a frame of few rects: the
        // trace scans those alone.
        constexpr int kNotedRects = 256;
        BitRows noted[kNotedRects];
        const bool noting = d.runCountX * d.runCountY <= kNotedRects;
        int index = 0;
        for (int i = 0; i < d.runCountX; ++i) {
            for (int j = 0; j < d.runCountY; ++j, ++index) {
                const CellRect r = RectOf(g, d.runsX[i], d.runsY[j]);
                const bool lone = loneX[i] && loneY[j] && HeldRectFits(a, r);
                const BitRows rows = lone ? ErodeThenKeepOutlineIn(a, r, kErosions, d.held)
                                          : BitRows{r.row0 + 1, r.row1 - 1};
                othersLeft = othersLeft || !lone;
                if (noting) {
                    noted[index] = rows;
                }
            }
        }
        if (othersLeft) {
            for (int pass = 0; pass < kErosions; ++pass) {
                ClearRect(d.gridB, box);
                forEachOtherRect(
                    [&](const CellRect& r) { ErodeBitsCrossIn(a, b, Shrunk(r), r, true); });
            }
            ClearRect(d.gridB, box);
            forEachOtherRect([&](const CellRect& r) { KeepBitOutlineIn(a, b, Shrunk(r), r); });
        }
        // The visited marks are cleared over the box, or, when every rect is a lone one, on each
        // one's rows as it is traced.
        const bool clearEach = noting && !othersLeft;
        if (!clearEach) {
            ClearRect(d.gridB, box);
        }
        index = 0;
        ForEachRect(d, g, [&](const CellRect& r) {
            const BitRows rows = noting ? noted[index] : BitRows{r.row0 + 1, r.row1 - 1};
            ++index;
            if (rows.first > rows.last) {
                return;
            }
            if (clearEach) {
                FillBitRect(b, CellRect{r.col0, rows.first, r.col1, rows.last}, false);
            }
            d.blobCount =
                TraceBitOutlines(a, b, CellRect{r.col0 + 1, rows.first, r.col1 - 1, rows.last},
                                 d.blobs, d.blobCount);
        });
        // The grid is left clear for the next frame.
        ClearRect(d.gridA, box);
    }

    const int count = detail::CandidatesFromBlobs(head, d);
    int kept = detail::RemoveNeighbourCandidates(head, d, count);
    kept = detail::RemoveCornerCandidates(d, kept);
    const std::uint8_t reported = TouchEngineD_Track(state, d.candidates, kept);
    head.pointCount = reported;
    return reported;
}

}  // namespace yolusb::engines
