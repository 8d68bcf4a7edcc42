// Engine E's candidates: blobs become candidate contacts, and two support filters drop the
// ghosts that no blocked beam needs (a real touch alone explains some of the dark beams).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>

#include "yolusb/engines/engine_e_internal.h"
#include "yolusb/engines/near_lines.h"

namespace yolusb::engines::detail {

namespace {

// Beyond any pixel a candidate or a line can reach.
constexpr int kFarPixels = 1 << 24;

int MinimumArea(int layout) {
    switch (layout) {
        case 1:
        case 2:
            return 4;
        case 4:
            return 3;
        case 6:
            return 5;
        case 7:
            return 10;
        default:
            return 20;  // 0, 3 and 5
    }
}

enum class Verdict { Accept, Skip, End };

Verdict StraightOrderVerdict(int layout, int dx, int dy, int& area) {
    const int ax = std::max(std::abs(dx), 1);
    const int ay = std::max(std::abs(dy), 1);
    if (ay > 7 * ax || ax > 7 * ay)
        return Verdict::Skip;
    area = std::max(dx, 1) * std::max(dy, 1);
    return area < MinimumArea(layout) ? Verdict::End : Verdict::Accept;
}

Verdict BankedVerdict(const EngineStateHead& head, const EngineEArea& e, const BlobRecord& b,
                      int& area) {
    const int dx = b.maxX - b.minX;
    const int dy = b.maxY - b.minY;
    const bool central =
        b.minX > 0.2 * e.W && b.maxX <= 0.8 * e.W && b.minY >= 0.2 * e.H && b.maxY <= 0.8 * e.H;
    if (!central && (std::abs(dy) > 4 * std::abs(dx) || std::abs(dx) > 4 * std::abs(dy)))
        return Verdict::Skip;
    area = dx * dy;
    switch (e.frameLayout) {
        case 1:
            if (b.maxY < 0.2 * e.H)
                return area > 50 ? Verdict::Accept : Verdict::Skip;
            return area < 7 ? Verdict::End : Verdict::Accept;
        case 0:
        case 2:
        case 5: {
            const int t = e.frameLayout == 5 ? 40 : 30;
            const int t2 = e.frameLayout == 5 ? 40 : 25;
            const int minimum = e.frameLayout == 0 ? 6 : 8;
            const bool strip =
                b.maxY < t && b.minX > 15 &&
                (b.maxX < t2 || (b.minX > 2 * head.nX / 5 && b.maxX < 4 * head.nX / 5));
            if (strip)
                return area > 12 ? Verdict::Accept : Verdict::Skip;
            return area < minimum ? Verdict::End : Verdict::Accept;
        }
        default:
            return Verdict::Accept;
    }
}

// Pixels the shadow erosion takes off each side of a shadow.
constexpr int kErosionReach = 2;

// The light field ends at the border bands, so a touch on an edge light casts only the inner
// part of its shadow into the image, and the centroid of that part lies inward of the touch.
// When the blob's shadow reaches the field's edge on one side of an axis (not on both), the
// touch is placed its radius from the shadow's inner side, the radius taken from the
// shadow's extent across the other axis: a fingertip is round. At a corner that extent is cut
// too, and the touch moves less than its due, but never past the light field.
void PlaceOnEdgeLight(const EngineStateHead& head, const EngineEArea& e, const BlobRecord& b,
                      double& x, double& y) {
    const int extra = e.frameLayout == 7 ? 3 : 0;
    const int shadowMinX = b.minX - kErosionReach;
    const int shadowMaxX = b.maxX + kErosionReach;
    const int shadowMinY = b.minY - kErosionReach;
    const int shadowMaxY = b.maxY + kErosionReach;
    // The field's outermost pixels: those of its outermost lights, or the band's edge where the
    // band reaches further in (layout 7's fixed bands). Light positions are truncated to pixels,
    // so a shadow that comes within a pixel of them has lost its outer side.
    const int fieldLeft = std::max(PixelColumn(head, e, 0), e.marginLeft);
    const int fieldRight =
        std::min(PixelColumn(head, e, head.nX - 1), e.W - e.marginRight - extra - 1);
    const int fieldTop = std::max(PixelRow(head, e, 0), e.marginTop + extra);
    const int fieldBottom = std::min(PixelRow(head, e, head.nY - 1), e.H - e.marginBottom - 1);
    const bool left = shadowMinX <= fieldLeft + 1;
    const bool right = shadowMaxX >= fieldRight - 1;
    const bool top = shadowMinY <= fieldTop + 1;
    const bool bottom = shadowMaxY >= fieldBottom - 1;
    const double mmPerColumn = head.pitchX / e.pixScaleX;
    const double mmPerRow = head.pitchY / e.pixScaleY;
    if (!std::isfinite(mmPerColumn) || !std::isfinite(mmPerRow) || mmPerColumn <= 0 ||
        mmPerRow <= 0)
        return;
    if (left != right) {
        const double radius = (shadowMaxY - shadowMinY) * 0.5 * mmPerRow / mmPerColumn;
        x = left ? std::min(x, shadowMaxX - radius) : std::max(x, shadowMinX + radius);
    }
    if (top != bottom) {
        const double radius = (shadowMaxX - shadowMinX) * 0.5 * mmPerColumn / mmPerRow;
        y = top ? std::min(y, shadowMaxY - radius) : std::max(y, shadowMinY + radius);
    }
}

TouchCandidate CandidateOf(const EngineStateHead& head, const EngineEArea& e, const BlobRecord& b,
                           int area) {
    const int dx = b.maxX - b.minX;
    const int dy = b.maxY - b.minY;
    TouchCandidate c{};
    double x = static_cast<double>(b.sumX) / b.count;
    double y = static_cast<double>(b.sumY) / b.count;
    PlaceOnEdgeLight(head, e, b, x, y);
    const double halfX = std::max(std::abs(dx), 1) * 0.5;
    const double halfY = std::max(std::abs(dy), 1) * 0.5;
    const int right = e.W - e.marginRight - 1;
    const int bottom = e.H - e.marginBottom - 1;
    if (halfX <= 7) {
        if (b.minX <= e.marginLeft - 2)
            x = e.marginLeft;
        if (b.maxX >= e.W - e.marginRight + 1)
            x = right;
    }
    if (halfY <= 7) {
        if (b.minY <= e.marginTop + 1)
            y = e.marginTop;
        if (b.maxY >= e.H - e.marginBottom - 2)
            y = bottom;
    }
    c.x = std::clamp(x, static_cast<double>(e.marginLeft), static_cast<double>(right));
    c.y = std::clamp(y, static_cast<double>(e.marginTop), static_cast<double>(bottom));
    SetField(c, kRight, halfX);
    SetField(c, kLeft, halfX);
    SetField(c, kDown, halfY);
    SetField(c, kUp, halfY);
    SetField(c, kArea, area);
    c.flag = kKept;
    return c;
}

double Distance(double ax, double ay, double bx, double by) {
    return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
}

// Candidate numbers k (0-based) of table entry k + 1.
TouchCandidate& Candidate(EngineEArea& e, int k) {
    return e.candidates[k + 1];
}

int SupportThreshold(const EngineEArea& e) {
    return e.bankOrder == 1 ? 3 : 2;
}

// Pixels to a cell of the reach index: a line is judged against the candidates of its ends'
// cells, a few more than of its ends' pixels, for an eighth of the index.
constexpr int kReachCell = 8;

// The cell of the reach index that holds a pixel (pixels from 0).
int ReachCell(int pixel) {
    return pixel / kReachCell;
}

// The candidates whose span along an axis (position minus and plus radius, widened by two
// pixels past any rounding) reaches a cell of pixels: reachFrom[c] those starting at or before
// its last pixel, reachTo[c] those ending at or after its first. A line whose ends lie at a and
// b (a <= b) can be near only the candidates of reachFrom[cell of b] & reachTo[cell of a].
void IndexReach(EngineEArea& e, const double* along, const double* radius, int n, int pixels) {
    const int cells = ReachCell(pixels - 1) + 1;
    std::fill_n(e.reachFrom, cells, 0u);
    std::fill_n(e.reachTo, cells, 0u);
    for (int k = 0; k < n; ++k) {
        const std::uint32_t bit = 1u << k;
        const double lo = along[k] - radius[k];
        const double hi = along[k] + radius[k];
        // A span that is not a number reaches every pixel: the exact test decides.
        const int first = lo > -kFarPixels && lo < kFarPixels ? static_cast<int>(std::floor(lo)) - 2
                                                              : -kFarPixels;
        const int last =
            hi > -kFarPixels && hi < kFarPixels ? static_cast<int>(std::ceil(hi)) + 2 : kFarPixels;
        if (first < pixels)
            e.reachFrom[ReachCell(std::max(first, 0))] |= bit;
        if (last >= 0)
            e.reachTo[ReachCell(std::min(last, pixels - 1))] |= bit;
    }
    // The running sets kept in registers: the area's arrays could alias nothing else, but the
    // compiler cannot know.
    std::uint32_t from = 0;
    for (int c = 0; c < cells; ++c)
        e.reachFrom[c] = from |= e.reachFrom[c];
    std::uint32_t to = 0;
    for (int c = cells - 1; c >= 0; --c)
        e.reachTo[c] = to |= e.reachTo[c];
}

// Candidate `from` moved to number `to`, with the number it had when support was collected.
void MoveCandidate(EngineEArea& e, int to, int from) {
    Candidate(e, to) = Candidate(e, from);
    e.supportOrigin[to] = e.supportOrigin[from];
}

// The candidates the support lists now stand for, numbered as they stand.
void RecordCollected(EngineEArea& e, int n, const double* xs, const double* ys,
                     const double* radius) {
    for (int k = 0; k < n; ++k) {
        e.supportOrigin[k] = static_cast<std::uint8_t>(k);
        e.collectedX[k] = xs[k];
        e.collectedY[k] = ys[k];
        e.collectedRadius[k] = radius[k];
    }
    e.collectedCount = n;
}

// Whether exactly one bit is set. std::has_single_bit is a library call where the build has no
// population count instruction, and the support filters ask it of every blocked line.
constexpr bool OneBitSet(std::uint32_t bits) {
    return bits != 0 && (bits & (bits - 1)) == 0;
}

// Each candidate's lines, and the lines it alone is near, counted as the lists are made.
struct SupportTally {
    // Room for a bit of every candidate, and spare slots.
    int total[32] = {};
    int exclusive[32] = {};
    // Line `line`'s candidates, whose totals are counted apart. A line not of one candidate
    // counts in a spare slot that changes from line to line: a count of one slot line after
    // line would wait for the last line's each time.
    void AddAlone(std::uint32_t members, int line) {
        ++exclusive[OneBitSet(members) ? std::countr_zero(members) : kSpare + line % (32 - kSpare)];
    }
    static constexpr int kSpare = 24;
};
// A line's set has a bit for every candidate, and the tally's spare slots are none of them.
static_assert(kEngineEMaxCandidates <= SupportTally::kSpare);

// The support lists of the frame's lines for n candidates (at xs, ys, of reach `radius`) that
// were all among those the lists were last collected for, at the same places and reaches:
// each list keeps the candidates still there, under their new numbers. False, and nothing
// changed, when some candidate was not among them.
bool NarrowSupport(EngineEArea& e, int n, const double* xs, const double* ys, const double* radius,
                   SupportTally& tally) {
    // Every collected candidate still there under its own number: the lists stand as they are,
    // and so do the counts made with them, kept in bytes as they were then.
    bool same = n == e.collectedCount;
    for (int k = 0; k < n && same; ++k)
        same = e.supportOrigin[k] == k && xs[k] == e.collectedX[k] && ys[k] == e.collectedY[k] &&
               radius[k] == e.collectedRadius[k];
    if (same) {
        for (int k = 0; k < n; ++k) {
            tally.total[k] = e.total[k];
            tally.exclusive[k] = e.exclusive[k];
        }
        return true;
    }
    // The bit and number each collected candidate now has; none, and the spare count, when it
    // is gone.
    std::uint32_t now[kEngineEMaxCandidates] = {};
    int number[kEngineEMaxCandidates];
    std::fill_n(number, kEngineEMaxCandidates, 31);
    for (int k = 0; k < n; ++k) {
        const int origin = e.supportOrigin[k];
        if (origin >= e.collectedCount || now[origin] != 0 || xs[k] != e.collectedX[origin] ||
            ys[k] != e.collectedY[origin] || radius[k] != e.collectedRadius[origin])
            return false;
        now[origin] = 1u << k;
        number[origin] = k;
    }
    const int lines[2][2] = {{0, e.xLineCount}, {e.yLineBase, e.yLineCount}};
    for (const auto& family : lines) {
        for (int l = family[0]; l < family[0] + family[1]; ++l) {
            LineSupport& s = e.support[l];
            std::uint32_t kept = 0;
            for (std::uint32_t left = s.members; left != 0; left &= left - 1) {
                const int origin = std::countr_zero(left);
                kept |= now[origin];
                ++tally.total[number[origin]];
            }
            s.members = kept;
            tally.AddAlone(kept, l);
        }
    }
    RecordCollected(e, n, xs, ys, radius);
    return true;
}

// Lines of a block taken together when telling which candidates its lines can reach: as many
// as a vector of AVX-512 judges at once.
constexpr int kStretchLines = 8;
constexpr int kStretches = NearLineBlock::kLines / kStretchLines;
static_assert(NearLineBlock::kLines % kStretchLines == 0);

// Support lists of every blocked line, and each candidate's exclusive and total support. Every
// candidate starts at flag 1; those with `threshold` lines of their own get flag 0. With
// `narrow` set the candidates are some of those the lists were last collected for.
void CollectSupport(EngineEArea& e, int n, int threshold, bool narrow) {
    const int lineCount[2] = {e.xLineCount, e.yLineCount};
    const int base[2] = {0, e.yLineBase};
    double xs[kEngineEMaxCandidates];
    double ys[kEngineEMaxCandidates];
    double radius[kEngineEMaxCandidates];
    n = std::min(n, kEngineEMaxCandidates);
    for (int k = 0; k < n; ++k) {
        TouchCandidate& c = Candidate(e, k);
        c.flag = kSuppressed;
        xs[k] = c.x;
        ys[k] = c.y;
        radius[k] = Field(c, kLeft) + 1 + Field(c, kUp);
    }
    const std::uint32_t everyone = n == 0 ? 0u : ~0u >> (32 - n);
    std::uint32_t sized = 0;  // the candidates the lines can judge by cross products
    for (int k = 0; k < n; ++k)
        sized |= static_cast<std::uint32_t>(LineDistance::PointSized(xs[k], ys[k], radius[k])) << k;
    SupportTally tally;
    const bool narrowed = narrow && NarrowSupport(e, n, xs, ys, radius, tally);
    const VectorWidth vectors = WidestVectors();
    // A block of lines at a time, each line's terms worked out once: each candidate that some
    // line of the block can reach is judged against the stretches of lines that can, a vector
    // of lines at once.
    for (int f = 0; f < 2 && !narrowed; ++f) {
        LineSupport* const support = e.support + base[f];
        if (n == 0) {
            std::fill_n(support, lineCount[f], LineSupport{0});
            continue;
        }
        const double* along = f == 0 ? xs : ys;
        const int pixels = f == 0 ? e.W : e.H;
        IndexReach(e, along, radius, n, pixels);
        for (int first = 0; first < lineCount[f]; first += NearLineBlock::kLines) {
            const int count = std::min(lineCount[f] - first, NearLineBlock::kLines);
            const BeamLine* const lines = e.lines + base[f] + first;
            NearLineBlock block;
            LoadNearLineBlock(block, lines, count, f == 0, vectors);
            // The candidates each stretch of the block's lines can reach, told from the span of
            // all their ends: a candidate is judged against the lines from the first stretch
            // that reaches it to the last. A span not inside the image (or not a number)
            // reaches every candidate.
            std::uint32_t reached = 0;
            std::uint32_t reachedIn[kStretches] = {};
            for (int at = 0, s = 0; at < count; at += kStretchLines, ++s) {
                double low = block.low[at];
                double high = block.high[at];
                bool inside = true;
                for (int l = at; l < std::min(at + kStretchLines, count); ++l) {
                    inside = inside & (block.low[l] >= 0) & (block.high[l] < pixels);
                    low = std::min(low, block.low[l]);
                    high = std::max(high, block.high[l]);
                }
                reachedIn[s] = inside ? e.reachFrom[ReachCell(static_cast<int>(high))] &
                                            e.reachTo[ReachCell(static_cast<int>(low))]
                                      : everyone;
                reached |= reachedIn[s];
            }
            for (std::uint32_t left = reached; left != 0; left &= left - 1) {
                const int k = std::countr_zero(left);
                int from = 0;
                while (((reachedIn[from] >> k) & 1u) == 0)
                    ++from;
                int to = kStretches - 1;
                while (((reachedIn[to] >> k) & 1u) == 0)
                    --to;
                tally.total[k] += MarkNearLines(
                    block, from * kStretchLines,
                    std::min(to * kStretchLines + kStretchLines, count) - 1, xs[k], ys[k], along[k],
                    radius[k], ((sized >> k) & 1u) != 0, std::uint64_t{1} << k, vectors);
            }
            for (int l = 0; l < count; ++l) {
                auto members = static_cast<std::uint32_t>(block.near[l]);
                // Only the exact distance tells these, rarely.
                for (std::uint64_t doubt = block.doubt[l]; doubt != 0; doubt &= doubt - 1) {
                    const int k = std::countr_zero(doubt);
                    if (LineDistance(lines[l]).To(xs[k], ys[k]) < radius[k]) {
                        members |= 1u << k;
                        ++tally.total[k];
                    }
                }
                support[first + l].members = members;
                tally.AddAlone(members, l);
            }
        }
    }
    if (!narrowed)
        RecordCollected(e, n, xs, ys, radius);
    for (int k = 0; k < n; ++k) {
        // The counts are kept in bytes.
        e.total[k] = static_cast<std::uint8_t>(tally.total[k]);
        e.exclusive[k] = static_cast<std::uint8_t>(tally.exclusive[k]);
        if (e.exclusive[k] >= threshold)
            Candidate(e, k).flag = kKept;
    }
}

// Four lines' support sets at a time, and the lanes of a question asked of them (all bits set
// where the answer is yes).
typedef std::uint32_t LineLanes __attribute__((vector_size(16)));
typedef std::int32_t LaneAnswers __attribute__((vector_size(16)));
constexpr int kLinesAtOnce = 4;
static_assert(sizeof(LineSupport) == sizeof(std::uint32_t), "support sets lie side by side");

// Whether `ask` (of a set, or of a vector of sets) is yes for some of `count` lines, asked of a
// vector of lines at a time with no branch on each.
template <typename Ask>
bool AnyLine(const LineSupport* lines, int count, Ask ask) {
    LaneAnswers any{};
    int l = 0;
    for (; l + kLinesAtOnce <= count; l += kLinesAtOnce) {
        LineLanes members;
        std::memcpy(&members, lines + l, sizeof members);
        any |= ask(members);
    }
    bool found = (any[0] | any[1] | any[2] | any[3]) != 0;
    for (; l < count; ++l)
        found = found || ask(lines[l].members);
    return found;
}

// Whether a line lists more than one candidate and exactly one of `standing` (of a set, or of a
// vector of sets as AnyLine asks).
template <typename Sets>
auto ListsOneStandingOfMany(Sets members, std::uint32_t standing) {
    const auto left = members & standing;
    return ((members & (members - 1)) != 0) & (left != 0) & ((left & (left - 1)) == 0);
}

// Whether some line lists more than one candidate and exactly one of `standing`. Most frames
// have none, and the lines need not be passed one by one.
bool AnyLoneStanding(const LineSupport* lines, int count, std::uint32_t standing) {
    return AnyLine(lines, count,
                   [standing](auto members) { return ListsOneStandingOfMany(members, standing); });
}

// Whether some line lists none of `kept` and some of `suppressed`, asked as AnyLoneStanding.
bool AnyUnexplained(const LineSupport* lines, int count, std::uint32_t kept,
                    std::uint32_t suppressed) {
    return AnyLine(lines, count, [kept, suppressed](auto members) {
        return ((members & kept) == 0) & ((members & suppressed) != 0);
    });
}

void DeleteThin(EngineEArea& e, int n, double s) {
    for (int k = 0; k < n; ++k) {
        TouchCandidate& c = Candidate(e, k);
        if (c.flag == kSuppressed && (Field(c, kUp) < s || Field(c, kLeft) < s))
            c.flag = kDeleted;
    }
}

void SortByArea(EngineEArea& e, int n) {
    for (int i = 1; i < n; ++i) {
        const TouchCandidate item = Candidate(e, i);
        const std::uint8_t origin = e.supportOrigin[i];
        const double area = Field(item, kArea);
        int j = i;
        while (j > 0 && Field(Candidate(e, j - 1), kArea) < area) {
            MoveCandidate(e, j, j - 1);
            --j;
        }
        Candidate(e, j) = item;
        e.supportOrigin[j] = origin;
    }
}

double MergeDistance(const EngineEArea& e, const TouchCandidate& c) {
    if (e.bankOrder == 1) {
        if (e.frameLayout != 0 && e.frameLayout != 1)
            return 0;
        const double x = c.x;
        const double y = c.y;
        return x <= 60 || x >= 500 || y <= 60 || y >= 300 ? 20 : 10;
    }
    return e.frameLayout == 4 ? 20 : 6;
}

bool Kept(const TouchCandidate& c) {
    return c.flag == kKept || c.flag == kAlone;
}

}  // namespace

int ExtractCandidates(EngineState& state, int blobCount) {
    const EngineStateHead& head = state.head;
    EngineEArea& e = *state.family.e;
    blobCount = std::clamp(blobCount, 0, kEngineEBlobs);
    // Only the first 40 of the order are visited.
    SortLargestBlobs(std::span<BlobRecord>(e.blobs, static_cast<std::size_t>(blobCount)),
                     kEngineEBlobsVisited);
    int n = 0;
    const int visit = std::min(blobCount, kEngineEBlobsVisited);
    for (int i = 0; i < visit && n < kEngineEMaxCandidates; ++i) {
        const BlobRecord b = e.blobs[i];
        int area = 0;
        const Verdict v = e.bankOrder == 1 ? BankedVerdict(head, e, b, area)
                                           : StraightOrderVerdict(e.frameLayout, b.maxX - b.minX,
                                                                  b.maxY - b.minY, area);
        if (v == Verdict::End)
            break;
        if (v == Verdict::Skip || b.count <= 0)
            continue;
        Candidate(e, n++) = CandidateOf(head, e, b, area);
    }
    return n;
}

int CompactCandidates(EngineState& state, int& n, int suppressedStart) {
    EngineEArea& e = *state.family.e;
    int suppressed = std::clamp(suppressedStart, 0, kEngineEMaxCandidates);
    for (int k = 0; k < n;) {
        TouchCandidate& c = Candidate(e, k);
        if (c.flag == kSuppressed || c.flag == kDeleted) {
            if (c.flag == kSuppressed && suppressed < kEngineEMaxCandidates)
                e.suppressed[suppressed++] = c;
            MoveCandidate(e, k, n - 1);
            --n;
            continue;
        }
        ++k;
    }
    return suppressed;
}

int PruneCandidatesByBeams(EngineState& state, int n) {
    EngineEArea& e = *state.family.e;
    CollectSupport(e, n, SupportThreshold(e), false);
    DeleteThin(e, n, e.frameLayout == 4 ? 1.8 : 2.0);
    for (int k = 0; k < n; ++k)
        if (e.total[k] == 0)
            Candidate(e, k).flag = kDeleted;
    for (int k = 0; k < n;) {
        TouchCandidate& c = Candidate(e, k);
        if (c.flag == kDeleted) {
            MoveCandidate(e, k, n - 1);
            --n;
            continue;
        }
        if (c.flag == kSuppressed)
            c.flag = kKept;
        ++k;
    }
    return n;
}

int MergeNearCandidates(EngineState& state, int n) {
    EngineEArea& e = *state.family.e;
    SortByArea(e, n);
    for (int i = 0; i < n; ++i) {
        const TouchCandidate& a = Candidate(e, i);
        if (a.flag != kKept)
            continue;
        const double d = MergeDistance(e, a);
        for (int j = i + 1; j < n && d > 0; ++j) {
            TouchCandidate& b = Candidate(e, j);
            if (b.flag == kKept && Distance(a.x, a.y, b.x, b.y) < d)
                b.flag = kSuppressed;
        }
    }
    e.suppressedCount = CompactCandidates(state, n, 0);
    return n;
}

int ConfirmCandidatesByBeams(EngineState& state, int n) {
    EngineEArea& e = *state.family.e;
    constexpr int kThreshold = 3;
    CollectSupport(e, n, kThreshold, true);
    DeleteThin(e, n, e.frameLayout == 4 ? 1.8 : 3.0);
    const int lineCount[2] = {e.xLineCount, e.yLineCount};
    const int base[2] = {0, e.yLineBase};
    // The candidates of each flag, bit k for candidate k.
    const auto flagged = [&](auto has) {
        std::uint32_t set = 0;
        for (int k = 0; k < n; ++k)
            set |= has(Candidate(e, k)) ? 1u << k : 0u;
        return set;
    };
    const std::uint32_t standing =
        flagged([](const TouchCandidate& c) { return c.flag != kDeleted; });
    for (int k = 0; k < n; ++k)
        e.second[k] = 0;
    for (int f = 0; f < 2; ++f) {
        if (!AnyLoneStanding(e.support + base[f], lineCount[f], standing))
            continue;
        for (int l = 0; l < lineCount[f]; ++l) {
            const std::uint32_t members = e.support[base[f] + l].members;
            if (ListsOneStandingOfMany(members, standing))
                ++e.second[std::countr_zero(members & standing)];
        }
    }
    for (int k = 0; k < n; ++k) {
        TouchCandidate& c = Candidate(e, k);
        if (c.flag != kKept && c.flag != kDeleted && e.second[k] >= kThreshold)
            c.flag = kKept;
    }
    // A line with a kept candidate is explained; otherwise its suppressed candidate of the
    // largest area (the first of equals) is kept alone, and explains the lines after it.
    std::uint32_t kept = flagged([](const TouchCandidate& c) { return Kept(c); });
    std::uint32_t suppressed =
        flagged([](const TouchCandidate& c) { return c.flag == kSuppressed; });
    // Along the lines the kept candidates only grow and the suppressed only shrink: with no line
    // that lists none of the one and some of the other, or no suppressed candidate left, no line
    // has one to keep.
    for (int f = 0; f < 2 && suppressed != 0; ++f) {
        if (!AnyUnexplained(e.support + base[f], lineCount[f], kept, suppressed))
            continue;
        for (int l = 0; l < lineCount[f] && suppressed != 0; ++l) {
            const std::uint32_t members = e.support[base[f] + l].members;
            if ((members & kept) != 0)
                continue;
            int best = -1;
            double bestArea = 0;
            for (std::uint32_t left = members & suppressed; left != 0; left &= left - 1) {
                const int k = std::countr_zero(left);
                const double area = Field(Candidate(e, k), kArea);
                if (area > bestArea) {
                    bestArea = area;
                    best = k;
                }
            }
            if (best >= 0) {
                Candidate(e, best).flag = kAlone;
                kept |= 1u << best;
                suppressed &= ~(1u << best);
            }
        }
    }
    ResolveEdgeGhosts(state, n);
    e.suppressedCount = CompactCandidates(state, n, e.suppressedCount);
    return n;
}

void ResolveEdgeGhosts(EngineState& state, int n) {
    EngineEArea& e = *state.family.e;
    int m = 0;
    int z = 0;
    double leftmost = 1e300, rightmost = -1e300, topmost = 1e300, bottommost = -1e300;
    for (int k = 0; k < n; ++k) {
        const TouchCandidate& c = Candidate(e, k);
        if (!Kept(c))
            continue;
        ++m;
        z += c.flag == kKept;
        leftmost = std::min(leftmost, c.x - Field(c, kLeft));
        rightmost = std::max(rightmost, c.x + Field(c, kRight));
        topmost = std::min(topmost, c.y - Field(c, kUp));
        bottommost = std::max(bottommost, c.y + Field(c, kDown));
    }
    const auto atEdge = [&](const TouchCandidate& c) {
        return c.x - Field(c, kLeft) > e.W - 30 || c.x + Field(c, kRight) < 30 ||
               c.y - Field(c, kUp) > e.H - 30 || c.y + Field(c, kDown) < 30;
    };
    if (m > 1) {
        int edges = 0;
        for (int k = 0; k < n; ++k)
            edges += Kept(Candidate(e, k)) && atEdge(Candidate(e, k));
        if (edges < m) {
            // Decided on the flags as they stood: a member set aside here still counts as a
            // neighbour of the others.
            std::uint8_t demote[kEngineEMaxCandidates] = {};
            for (int k = 0; k < n; ++k) {
                const TouchCandidate& c = Candidate(e, k);
                if (!Kept(c) || !atEdge(c) || !(Field(c, kLeft) < 4 || Field(c, kUp) < 4))
                    continue;
                bool spared = false;
                for (int o = 0; o < n && !spared; ++o) {
                    const TouchCandidate& other = Candidate(e, o);
                    if (o == k || !Kept(other))
                        continue;
                    const double d = Distance(c.x, c.y, other.x, other.y);
                    spared = d < 70 || d > 200;
                }
                demote[k] = !spared;
            }
            for (int k = 0; k < n; ++k)
                if (demote[k])
                    Candidate(e, k).flag = kSuppressed;
        }
    }
    if (m != 3 || !(std::fabs(rightmost - leftmost) < 40) ||
        !(std::fabs(bottommost - topmost) < 40)) {
        return;
    }
    const auto farthestFrom = [&](const TouchCandidate& from) {
        int best = -1;
        double bestDistance = 0;
        for (int k = 0; k < n; ++k) {
            const TouchCandidate& c = Candidate(e, k);
            if (c.flag != kSuppressed && c.flag != kAlone)
                continue;
            const double d = Distance(c.x, c.y, from.x, from.y);
            if (d > bestDistance) {
                bestDistance = d;
                best = k;
            }
        }
        return best;
    };
    if (z == 2) {
        for (int k = 0; k < n; ++k)
            if (Candidate(e, k).flag == kAlone)
                Candidate(e, k).flag = kSuppressed;
    } else if (z == 1) {
        int zero = 0;
        for (int k = 0; k < n; ++k)
            if (Candidate(e, k).flag == kKept)
                zero = k;
        const int b = farthestFrom(Candidate(e, zero));
        if (b >= 0) {
            for (int k = 0; k < n; ++k)
                if (Candidate(e, k).flag != kKept)
                    Candidate(e, k).flag = kSuppressed;
            Candidate(e, b).flag = kAlone;
        }
    } else if (z == 0) {
        int a = -1;
        double bestArea = 0;
        for (int k = 0; k < n; ++k) {
            const TouchCandidate& c = Candidate(e, k);
            if (Kept(c) && Field(c, kArea) > bestArea) {
                bestArea = Field(c, kArea);
                a = k;
            }
        }
        if (a >= 0) {
            const int b = farthestFrom(Candidate(e, a));
            if (b >= 0) {
                for (int k = 0; k < n; ++k) {
                    const std::int32_t flag = Candidate(e, k).flag;
                    if (flag != kKept && flag != kDeleted)
                        Candidate(e, k).flag = kSuppressed;
                }
                Candidate(e, b).flag = kAlone;
            }
            Candidate(e, a).flag = kAlone;
        }
    }
}

void SuppressFarFromCoarse(EngineState& state, int n) {
    EngineEArea& e = *state.family.e;
    const int coarse = std::clamp(e.coarseCount, 0, kEngineECoarse);
    for (int k = 0; k < n; ++k) {
        TouchCandidate& c = Candidate(e, k);
        int best = -1;
        double bestSquare = 10000;
        for (int q = 0; q < coarse; ++q) {
            const TouchCandidate& g = e.coarse[q];
            if (g.flag == 0)
                continue;
            const double square = (c.x - g.x) * (c.x - g.x) + (c.y - g.y) * (c.y - g.y);
            if (square <= bestSquare) {
                bestSquare = square;
                best = q;
            }
        }
        if (best >= 0 && bestSquare > 400) {
            c.flag = kSuppressed;
            e.coarse[best].flag = 0;
        }
    }
}

int SingleTouchFromIntersections(EngineState& state, TouchCandidate& out) {
    const EngineEArea& e = *state.family.e;
    const int k0 = e.bankOrder == 1 ? 6 : 1;
    out = TouchCandidate{};
    if (!(e.xLineCount > k0 || e.yLineCount > k0))
        return 0;
    constexpr double kSpread = 150;
    double sumX = 0, sumY = 0, minX = 0, maxX = 0, minY = 0, maxY = 0;
    long points = 0;
    for (int a = 0; a < e.xLineCount; ++a) {
        for (int b = 0; b < e.yLineCount; ++b) {
            BeamPoint p{};
            IntersectLines(&e.lines[a], &e.lines[e.yLineBase + b], &p);
            const double x = p.x;
            const double y = p.y;
            if (!(x >= 0 && x <= e.W && y >= 0 && y <= e.H))
                continue;
            if (points == 0) {
                minX = maxX = x;
                minY = maxY = y;
            } else {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
            sumX += x;
            sumY += y;
            ++points;
            // Spans only grow: once one reaches the limit no single touch can come of it.
            if (maxX - minX >= kSpread || maxY - minY >= kSpread)
                return 0;
        }
    }
    if (points == 0)
        return 0;
    const double spanX = std::fabs(maxX - minX);
    const double spanY = std::fabs(maxY - minY);
    if (!(std::max(std::max(spanX, 1.0), std::max(spanY, 1.0)) < kSpread))
        return 0;
    out.x = sumX / points;
    out.y = sumY / points;
    SetField(out, kRight, spanX / 2);
    SetField(out, kLeft, spanX / 2);
    SetField(out, kDown, spanY / 2);
    SetField(out, kUp, spanY / 2);
    SetField(out, kArea, std::max(spanX, 1.0) * std::max(spanY, 1.0));
    return 1;
}

namespace {

void ToLight(const EngineStateHead& head, const EngineEArea& e, TouchCandidate& c, bool fixed) {
    const double x = c.x;
    const double y = c.y;
    const double innerW = e.W - e.marginLeft - e.marginRight - 1;
    const double innerH = e.H - e.marginTop - e.marginBottom - 1;
    double xl = 0;
    double yl = 0;
    if (fixed) {
        const float gl = static_cast<float>((e.edgeLeft - e.bandLeft) / head.pitchX);
        const float gr = static_cast<float>((e.edgeRight - e.bandRight) / head.pitchX);
        const float gt = static_cast<float>((head.invalidTop - e.bandTop) / head.pitchY);
        const float gb = static_cast<float>((e.edgeBottom - e.bandBottom) / head.pitchY);
        const float spanX = static_cast<float>(head.nX - 1) + gl + gr;
        const float spanY = static_cast<float>(head.nY - 1) + gt + gb;
        xl = spanX * (x - static_cast<int>(e.edgeLeft / head.pitchX * e.pixScaleX)) / innerW;
        yl = spanY * (y - static_cast<int>(head.invalidTop / head.pitchY * e.pixScaleY)) / innerH;
    } else {
        xl =
            x < e.W - e.marginRight - 1 ? (x - e.marginLeft) * (head.nX - 1) / innerW : head.nX - 1;
        yl =
            y < e.H - e.marginBottom - 1 ? (y - e.marginTop) * (head.nY - 1) / innerH : head.nY - 1;
    }
    const double w = (head.nX - 1) * Field(c, kRight) / e.W * head.pitchX;
    const double h = (head.nY - 1) * Field(c, kDown) / e.H * head.pitchY;
    SetField(c, kRight, w);
    SetField(c, kLeft, w);
    SetField(c, kDown, h);
    SetField(c, kUp, h);
    // Not carried over.
    SetField(c, kReserved, 0);
    SetField(c, kArea, 0);
    c.x = std::isfinite(xl) ? std::clamp(xl, 0.0, head.nX - 1.0) : 0.0;
    c.y = std::isfinite(yl) ? std::clamp(yl, 0.0, head.nY - 1.0) : 0.0;
}

}  // namespace

void ToLightUnits(EngineState& state, int n) {
    const EngineStateHead& head = state.head;
    EngineEArea& e = *state.family.e;
    for (int k = 0; k < n; ++k) {
        TouchCandidate& c = Candidate(e, k);
        ToLight(head, e, c, e.frameLayout == 7);
        c.flag = c.flag == kAlone ? kAlone : kKept;
    }
    const int s = std::clamp(e.suppressedCount, 0, kEngineEMaxCandidates);
    for (int k = 0; k < s; ++k) {
        ToLight(head, e, e.suppressed[k], false);
        e.suppressed[k].flag = kSuppressed;
    }
}

}  // namespace yolusb::engines::detail
