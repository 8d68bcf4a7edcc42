// Engine D (layout 2 of product id 0x86): the rectangles where the straight shadows of the two
// axes cross are filled in a grid over the touch area, every received beam is carved out of
// them, and what is left is cleaned, traced into blobs and tracked.
#include <algorithm>
#include <cmath>
#include <cstring>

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

// Clears, inside the rectangles, every received beam of light `led` of a side: from the grid
// point of the light to that of each opposite light it reached.
template <typename Ends>
void CarveLight(const EngineStateHead& head, const EngineDArea& d, const BitGridView& grid,
                const RectCells& clip, const Side& side, int led, Ends ends) {
    const int lightByte = kEngineDBytesPerLight * (side.firstLed + led);
    const int last = BitmapBytes(side.n) - 1;
    for (int j = 0; j < kEngineDBytesPerLight; ++j) {
        const int b = led / 8 - 2 + j;
        if (b < 0 || b > last) {
            continue;
        }
        const std::uint8_t received = d.beamTable[lightByte + j] & head.frame[lightByte + j];
        for (int bit = 7; bit >= 0; --bit) {
            if ((received >> bit & 1) == 0) {
                continue;
            }
            const int r = 8 * b + (7 - bit);
            int c0, r0, c1, r1;
            ends(led, r, c0, r0, c1, r1);
            ClearBeam(grid, clip, c0, r0, c1, r1);
        }
    }
}

void Carve(EngineState& state, const GridScale& g, const RectCells& clip) {
    const EngineStateHead& head = state.head;
    EngineDArea& d = state.family.cd->d;
    const BitGridView grid = GridOf(d.gridA);
    const Side xSide{0, head.nX};
    const Side ySide{head.nX, head.nY};
    const double lastX = head.nX - 1;
    const double lastY = head.nY - 1;
    auto xEnds = [&](int m, int r, int& c0, int& r0, int& c1, int& r1) {
        c0 = g.Col(m);
        r0 = g.Row(lastY);
        c1 = g.Col(r);
        r1 = g.Row(0);
    };
    auto yEnds = [&](int m, int r, int& c0, int& r0, int& c1, int& r1) {
        c0 = g.Col(0);
        r0 = g.Row(m);
        c1 = g.Col(lastX);
        r1 = g.Row(r);
    };
    for (int i = 0; i < d.runCountX; ++i) {
        for (int j = 0; j < d.runCountY; ++j) {
            const LedRun x = d.runsX[i];
            const LedRun y = d.runsY[j];
            const double leanX = kReach * (lastY - y.start) / lastY;
            const int x0 = std::clamp(TruncToInt(x.start - leanX), 0, head.nX - 1);
            const int x1 = std::clamp(TruncToInt(x.end + leanX) + 1, 0, head.nX - 1);
            for (int m = x0; m <= x1; ++m) {
                if (!d.processed[m]) {
                    CarveLight(head, d, grid, clip, xSide, m, xEnds);
                    d.processed[m] = 1;
                }
            }
            const double leanY = kReach * x.end / lastX;
            const int y0 = std::clamp(TruncToInt(y.start - leanY), 0, head.nY - 1);
            const int y1 = std::clamp(TruncToInt(y.end + leanY) + 1, 0, head.nY - 1);
            for (int m = y0; m <= y1; ++m) {
                if (!d.processed[head.nX + m]) {
                    CarveLight(head, d, grid, clip, ySide, m, yEnds);
                    d.processed[head.nX + m] = 1;
                }
            }
        }
    }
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
    const GridScale g{static_cast<double>(kW) / (head.nX - 1),
                      static_cast<double>(kH) / (head.nY - 1)};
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
        std::memset(d.processed, 0, sizeof d.processed);
        ForEachRect(d, g, [&](const CellRect& r) { FillBitRect(a, r, true); });
        RectCells cells{};
        cells.box = box;
        for (int i = 0; i < d.runCountX; ++i) {
            cells.cols[i] = CellSpan{g.Col(d.runsX[i].start), g.Col(d.runsX[i].end)};
        }
        for (int j = 0; j < d.runCountY; ++j) {
            cells.rows[j] = CellSpan{g.Row(d.runsY[j].start), g.Row(d.runsY[j].end)};
        }
        cells.colCount = MergeSpans(cells.cols, d.runCountX);
        cells.rowCount = MergeSpans(cells.rows, d.runCountY);
        cells.perPair = cells.colCount * cells.rowCount <= kMaxClippedPairs;
        if (cells.perPair) {
            IndexSpans(cells.cols, cells.colCount, kW, cells.nextCol);
            IndexSpans(cells.rows, cells.rowCount, kH, cells.nextRow);
        }
        Carve(state, g, cells);
        for (int pass = 0; pass < 3; ++pass) {
            ClearRect(d.gridB, box);
            ForEachRect(d, g,
                        [&](const CellRect& r) { ErodeBitsCrossIn(a, b, Shrunk(r), r, true); });
        }
        ClearRect(d.gridB, box);
        ForEachRect(d, g, [&](const CellRect& r) { KeepBitOutlineIn(a, b, Shrunk(r), r); });
        ClearRect(d.gridB, box);
        ForEachRect(d, g, [&](const CellRect& r) {
            d.blobCount = TraceBitOutlines(a, b, Shrunk(r), d.blobs, d.blobCount);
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
