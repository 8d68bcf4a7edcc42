// Engine E's carve: the frame's shadows as one bit per pixel, eroded and traced into blobs.
// The lit image (the coverage minus the blocked beams) is kept from frame to frame, and only the
// beams whose state changed since the last frame are walked in it; when much of the scene
// changed at once (a jump, noise) and every count fits a byte, the shadows are drawn afresh as
// the pixels that no lit beam crosses, and the lit image is built again once the scene settles.
// Layout 4 takes each region's shadows from these, with the few pixels its region rules count
// otherwise; regions the bits cannot stand for are carved in bytes.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numeric>
#include <span>
#include <utility>

#include "yolusb/engines/beam_cover.h"
#include "yolusb/engines/engine_e_internal.h"
#include "yolusb/engines/line_walk.h"

// Walks along the lit image's rows a run of bytes at a time where the processor masks bytes.
#if YOL_WIDE_VECTORS
#include <immintrin.h>
#endif

namespace yolusb::engines::detail {

namespace {

// Walking a beam in or out of the lit image costs about this many times what clearing it from
// bits does.
constexpr int kLitWalkCost = 3;
// Fewer beams than this many times the image's longer side: a walk meets the edges of shadows
// at every few dozen pixels.
constexpr int kSparseBeamsPerSide = 5;

GridView Bytes(EngineEArea& e, std::uint8_t* cells) {
    return GridView{cells, e.stride, e.W, e.H};
}

BitGridView Bits(const EngineEArea& e, std::uint64_t* words) {
    return BitGridView{words, BitWordsFor(e.W), e.W, e.H};
}

CellRect WholeImage(const EngineEArea& e) {
    return CellRect{0, 0, e.W - 1, e.H - 1};
}

std::uint16_t WordAt(const std::uint8_t* bytes, int i) {
    return static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

// The beams of word i drawn into the coverage, and those of them the frame has blocked.
std::uint16_t CoveredBits(const EngineStateHead& head, const EngineEArea& e, int i) {
    const bool table = IsTableLayout(e.frameLayout, e.bankOrder);
    return static_cast<std::uint16_t>((table ? 0xFFFF : WordAt(head.baseline, i)) & e.beamBits[i]);
}

std::uint16_t BlockedBits(const EngineStateHead& head, const EngineEArea& e, int i) {
    return static_cast<std::uint16_t>(CoveredBits(head, e, i) & ~WordAt(head.frame, i));
}

// Whether four words from word i can be taken in one read: the frame's words lie as the
// processor's 16-bit words do.
bool FourWordsAt(const EngineEArea& e, int i) {
    return std::endian::native == std::endian::little && i + 4 <= e.words;
}

std::uint64_t FourWordsOf(const void* words, int i) {
    std::uint64_t four = 0;
    std::memcpy(&four, static_cast<const std::uint8_t*>(words) + 2 * i, sizeof four);
    return four;
}

// BlockedBits of words i..i+3, word i in the low bits (FourWordsAt).
std::uint64_t FourBlockedBits(const EngineStateHead& head, const EngineEArea& e, int i) {
    const bool table = IsTableLayout(e.frameLayout, e.bankOrder);
    const std::uint64_t baseline = table ? ~std::uint64_t{0} : FourWordsOf(head.baseline, i);
    return baseline & FourWordsOf(e.beamBits, i) & ~FourWordsOf(head.frame, i);
}

// The multipliers of the shapes' counted-line divisions (layout 4).
std::uint64_t* ShapeDivisions(const EngineEArea& e) {
    return reinterpret_cast<std::uint64_t*>(e.memory + e.shapeDivisionsAt);
}

// Prepares the counted line of the beam in slot j of word i with its shape's divisions, worked
// out at initialisation where the layout keeps them (4); false, leaving it unprepared, when the
// beam has no shape or its line is not counted.
bool PrepareWithShape(const EngineEArea& e, int i, int j, CountedLine& line) {
    const int g = e.frameLayout == 4 && e.shapeCount > 0 ? e.beamShape[i][j] : kNoShape;
    if (g == kNoShape || !line.Countable())
        return false;
    const std::uint64_t* const divisions = ShapeDivisions(e);
    line.PrepareCounting(Divider::WithMultiplier(divisions[g]),
                         Divider::WithMultiplier(divisions[kEngineEShapes + g]));
    return true;
}

// A beam's line as its walks are planned: by its shape's divisions (PrepareWithShape), by
// division otherwise.
class BeamWalks {
  public:
    BeamWalks(const EngineEArea& e, bool yFamily, int i, int j)
        : cells_(BeamCellsOf(e, yFamily, e.beams[i][j])),
          line_(cells_.c0, cells_.r0, cells_.c1, cells_.r1),
          prepared_(PrepareWithShape(e, i, j, line_)) {}

    const BeamCells& Cells() const { return cells_; }
    // The line's walk inside `clip` (PlanClippedWalk).
    ClippedWalk Within(CellRect clip) const {
        return prepared_ ? line_.WalkWithin(clip)
                         : PlanClippedWalk(cells_.c0, cells_.r0, cells_.c1, cells_.r1, clip);
    }

  private:
    BeamCells cells_;
    CountedLine line_;
    bool prepared_;
};

// Calls visit(walks) with the BeamWalks of each beam of word i among `bits`.
template <typename Visit>
void ForEachBeamWalks(const EngineStateHead& head, const EngineEArea& e, int i, std::uint16_t bits,
                      Visit visit) {
    const bool y = i >= head.nX;
    for (unsigned left = bits; left != 0;) {
        const int j = std::countl_zero(static_cast<std::uint16_t>(left));
        left &= ~(0x8000u >> j);
        visit(BeamWalks(e, y, i, j));
    }
}

// Calls visit(col0, row0, col1, row1) with the pixel line of each beam of word i among `bits`.
template <typename Visit>
void ForEachBeamLine(const EngineStateHead& head, const EngineEArea& e, int i, std::uint16_t bits,
                     Visit visit) {
    const bool y = i >= head.nX;
    for (int j = 0; j < kEngineESlots; ++j) {
        if ((bits & (0x8000u >> j)) == 0)
            continue;
        const BeamCells b = BeamCellsOf(e, y, e.beams[i][j]);
        visit(b.c0, b.r0, b.c1, b.r1);
    }
}

// One pixel's shadow bit flipped (at its offset in the lit image, whose rows `byStride`
// divides by), and its row noted.
void FlipShadow(EngineEArea& e, const BitGridView& shadow, std::ptrdiff_t at,
                const Divider& byStride) {
    const auto row = static_cast<int>(byStride.Of(static_cast<std::uint64_t>(at)));
    const auto col = static_cast<int>(at - row * static_cast<std::ptrdiff_t>(e.stride));
    shadow.Row(row)[col / kBitsPerWord] ^= std::uint64_t{1} << (col % kBitsPerWord);
    e.shadowRowsChanged[row / kBitsPerWord] |= std::uint64_t{1} << (row % kBitsPerWord);
}

// Rows of a band, and columns of a block, of the lit image kept exact or marked stale together
// (EngineEArea::litStale): a block's columns are a word of the shadows' rows. A region's window
// is some tens of rows high: the fewer rows a band, the fewer a walk passes on them.
constexpr int kLitBand = 32;
constexpr int kLitBlock = kBitsPerWord;

// Every band of the lit image: no band is left stale.
constexpr std::uint64_t kEveryBand = ~std::uint64_t{0};
static_assert(kEngineEMaxImageSide <= kBitsPerWord * kLitBand &&
                  kEngineEMaxImageSide <= kBitsPerWord * kLitBlock,
              "a word holds a bit of every band, and a bit of every block of a band");

// Blocks first..last of a band, as its bits.
std::uint64_t BlocksOf(int first, int last) {
    return (~std::uint64_t{0} >> (kBitsPerWord - 1 - last)) & (~std::uint64_t{0} << first);
}

// Steps ahead of a walk down the lit image's rows that its pixels are fetched.
constexpr std::uintptr_t kLitAhead = 64;
// Lit images up to this many pixels stay in a core's second-level cache from frame to frame:
// their walks fetch nothing ahead, which costs them more than it saves.
constexpr long kLitCachedPixels = 1L << 20;

// Pixels of a walk listed at a time.
constexpr int kWalkChunk = 1024;

// The runs of a walk through the lit image, one after another: a run ends at the first pixel
// whose error term is not negative, the walk moving across after it. A run's pixels lie `along`
// bytes apart (1 along the rows, the stride down them); after its last one the walk moves
// `along` and `across` bytes more. After a
// move the error term lies below errorStay by less than errorStay, so a run stays `fewest`
// steps or one more: which is told by the term `fewest` stays on (`u_`), moved on from run to
// run by a constant, with no division or multiply between runs.
class RowRuns {
  public:
    RowRuns(const ClippedWalk& w, std::uint8_t* first, std::ptrdiff_t along, std::ptrdiff_t across)
        : at_(first),
          along_(along),
          across_(across),
          left_(w.steps + 1),
          errorStay_(w.errorStay),
          fewest_(w.errorStay > 0 ? std::max(-w.errorMove / w.errorStay, 0) : 0),
          between_(w.errorMove + fewest_ * w.errorStay),
          u_(w.error + fewest_ * w.errorStay),
          shortMove_((fewest_ + 1) * along + across),
          withinLeft_(fewest_ + 1) {}

    bool Done() const { return left_ <= 0; }
    std::uint8_t* At() const { return at_; }

    // The pixels of the next run; the cursor moves past them.
    int Next() {
        const int more = u_ < 0 ? 1 : 0;
        int stays = fewest_ + more;
        // The first run, and any after a start past the line's own error terms, counted.
        if ((more != 0 && u_ + errorStay_ < 0) || (more == 0 && fewest_ > 0 && u_ >= errorStay_) ||
            errorStay_ == 0) [[unlikely]] {
            stays = StaysFrom(u_ - fewest_ * errorStay_);
        }
        const int run = std::min(stays + 1, left_);
        left_ -= run;
        at_ += run * along_ + across_;
        u_ += between_ + (stays - fewest_) * errorStay_;
        return run;
    }

    // Whether the next run is neither the first nor the last: its pixels and the row or column
    // after them lie on the walk.
    bool WithinNext() const { return left_ > withinLeft_; }
    int Fewest() const { return fewest_; }

    // Next() of a run WithinNext() allows: 1 when it has one pixel more than the fewest. The
    // moves of the fewest pixels are worked out beforehand, and the one more added by a mask
    // with no multiply: a branch on it, which the compiler may choose for a condition, would
    // guess wrong at every few runs.
    int NextWithin() {
        const int more = static_cast<int>(static_cast<unsigned>(u_) >> 31);
        left_ -= withinLeft_ + more;
        at_ += shortMove_ + (along_ & -static_cast<std::ptrdiff_t>(more));
        u_ += between_ + (errorStay_ & -more);
        return more;
    }

  private:
    int StaysFrom(int err) const {
        if (err >= 0)
            return 0;
        return errorStay_ == 0 ? left_ : (-err + errorStay_ - 1) / errorStay_;
    }

    std::uint8_t* at_;
    std::ptrdiff_t along_;
    std::ptrdiff_t across_;
    int left_;
    int errorStay_;
    int fewest_;
    int between_;
    int u_;
    // The cursor's move past a run of the fewest pixels, and their count.
    std::ptrdiff_t shortMove_;
    int withinLeft_;
};

// Adds `delta` to each pixel of a walk (inside the grid), a run along its way at a time. The
// runs between the first and the last have the fewest pixels or one more, as in WalkLitDownAs:
// the fewest are added, and the pixel after them, which lies on the walk's rows and columns
// either way, takes `delta` or nothing, with no branch on which.
void AddWalk(const GridView& grid, const ClippedWalk& w, std::uint8_t delta) {
    if (w.steps < 0)
        return;
    const std::ptrdiff_t along = w.alongColumns ? 1 : grid.stride;
    const std::ptrdiff_t across = w.alongColumns ? grid.stride * w.minorStep : w.minorStep;
    const auto addRun = [&](std::uint8_t* at, int run) {
        for (int k = 0; k < run; ++k)
            at[k * along] = static_cast<std::uint8_t>(at[k * along] + delta);
    };
    RowRuns runs(w, &grid.At(w.col, w.row), along, across);
    if (!runs.Done()) {
        std::uint8_t* const at = runs.At();
        addRun(at, runs.Next());
    }
    const int fewest = runs.Fewest() + 1;
    while (runs.WithinNext()) {
        std::uint8_t* const at = runs.At();
        const int more = runs.NextWithin();
        addRun(at, fewest);
        std::uint8_t& after = at[fewest * along];
        after = static_cast<std::uint8_t>(after + (delta & -more));
    }
    while (!runs.Done()) {
        std::uint8_t* const at = runs.At();
        addRun(at, runs.Next());
    }
}

// Adds 1 (`lighting`) or takes 1 away along one line of the lit image, flipping the shadow bit
// of every pixel that reaches 0 or leaves it. Where few beams cross each pixel, a walk meets the
// edges of shadows too often for a branch to guess them: every pixel is then listed as it is
// walked, the list moving on past the flipped ones only, and the flips are made after
// (`listFlips`). Elsewhere a flip is rare and made at once.
template <bool listFlips, bool fetchAhead>
void WalkLit(EngineEArea& e, const BitGridView& shadow, const ClippedWalk& w, bool lighting) {
    const std::ptrdiff_t stride = e.stride;
    // The walk's terms in locals: the loop keeps them in registers.
    const std::ptrdiff_t stay = w.alongColumns ? 1 : stride;
    const std::ptrdiff_t move = stay + (w.alongColumns ? stride : 1) * w.minorStep;
    const int errorStay = w.errorStay;
    const int errorMove = w.errorMove;
    const std::uint8_t delta = lighting ? 1 : 255;
    std::uint8_t* const lit = e.work;
    // The pixel may pass the image after the last one, which is never read.
    std::uint8_t* at = lit + static_cast<std::ptrdiff_t>(w.row) * stride + w.col;
    // A walk down the rows meets a new cache line at every step, too far apart for the
    // processor to fetch ahead: the pixel kLitAhead steps on is asked for early, its place
    // across the rows taken from the line's slope (the error terms are twice the steps across
    // and twice those across minus those along).
    const std::ptrdiff_t across =
        w.errorStay == w.errorMove
            ? 0
            : static_cast<std::ptrdiff_t>(kLitAhead) * w.errorStay / (w.errorStay - w.errorMove);
    const std::uintptr_t ahead =
        w.alongColumns
            ? 0
            : static_cast<std::uintptr_t>(static_cast<std::ptrdiff_t>(kLitAhead) * stride +
                                          across * w.minorStep);
    int err = w.error;
    // A flip's row by a multiply: offsets stay below 2^26 and strides below 2^13.
    static_assert(kEngineEMaxImageSide < (1 << 13) &&
                      static_cast<long>(kEngineEMaxImageSide) * kEngineEMaxImageSide < (1L << 26),
                  "a pixel's offset divides exactly");
    const Divider byStride(static_cast<std::uint64_t>(stride));
    static_assert(kWalkChunk <= kEngineEMaxImageSide, "a chunk's pixels can be listed");
    std::uint8_t** const listed = e.litFlips;
    for (int left = w.steps + 1; left > 0;) {
        const int chunk = listFlips ? std::min(left, kWalkChunk) : left;
        left -= chunk;
        int flips = 0;
        for (int k = 0; k < chunk; ++k) {
            if constexpr (fetchAhead) {
                // Only a hint: one past the image's end is asked for to no harm, and never
                // faults.
                __builtin_prefetch(
                    reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(at) + ahead), 1);
            }
            const std::uint8_t before = *at;
            const auto after = static_cast<std::uint8_t>(before + delta);
            *at = after;
            // A pixel reaches 0 or leaves it: adding 1, it was 0 or 255 (it is now 1 or 0);
            // taking 1 away, it was 0 or 1.
            const bool flip = (lighting ? after : before) <= 1;
            if constexpr (listFlips) {
                listed[flips] = at;
                flips += flip ? 1 : 0;
            } else if (flip) [[unlikely]] {
                FlipShadow(e, shadow, at - lit, byStride);
            }
            const bool across = err >= 0;
            at += across ? move : stay;
            err += across ? errorMove : errorStay;
        }
        for (int f = 0; f < flips; ++f)
            FlipShadow(e, shadow, listed[f] - lit, byStride);
    }
}

// WalkLit of a line that steps down the rows, a run of pixels of one column at a time: the
// pixels of a run lie a stride apart, with no error term stepped between them.
template <bool listFlips, bool fetchAhead, bool lighting>
void WalkLitDownAs(EngineEArea& e, const BitGridView& shadow, const ClippedWalk& w) {
    const std::ptrdiff_t stride = e.stride;
    constexpr std::uint8_t delta = lighting ? 1 : 255;
    std::uint8_t* const lit = e.work;
    // The pixel kLitAhead steps on asked for early, as in WalkLit.
    const std::ptrdiff_t across =
        w.errorStay == w.errorMove
            ? 0
            : static_cast<std::ptrdiff_t>(kLitAhead) * w.errorStay / (w.errorStay - w.errorMove);
    const auto ahead = static_cast<std::uintptr_t>(static_cast<std::ptrdiff_t>(kLitAhead) * stride +
                                                   across * w.minorStep);
    const Divider byStride(static_cast<std::uint64_t>(stride));
    // A walk down the rows meets each row once.
    std::uint8_t** const listed = e.litFlips;
    std::uint8_t** flipped = listed;
    // A pixel moved on by `by`; only one that `counts` may flip.
    const auto visit = [&](std::uint8_t* at, std::uint8_t by, bool counts) {
        if constexpr (fetchAhead) {
            // Only a hint, as in WalkLit: it never faults.
            __builtin_prefetch(
                reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(at) + ahead), 1);
        }
        const std::uint8_t before = *at;
        const auto after = static_cast<std::uint8_t>(before + by);
        *at = after;
        const bool flip = counts && (lighting ? after : before) <= 1;
        if constexpr (listFlips) {
            *flipped = at;
            flipped += flip ? 1 : 0;
        } else if (flip) [[unlikely]] {
            FlipShadow(e, shadow, at - lit, byStride);
        }
    };
    const auto walkRun = [&](std::uint8_t* at, int run) {
        for (std::uint8_t* const end = at + run * stride; at != end; at += stride)
            visit(at, delta, true);
    };
    RowRuns runs(w, lit + static_cast<std::ptrdiff_t>(w.row) * stride + w.col, stride, w.minorStep);
    // The run's first pixel is taken before Next() moves past it.
    const auto walkNext = [&] {
        std::uint8_t* const at = runs.At();
        walkRun(at, runs.Next());
    };
    if (!runs.Done())
        walkNext();
    // The runs between the first and the last: the fewest pixels a run has, as many each time,
    // and the pixel after them, which is on the walk's next row, moved on only when the run has
    // it. Whether a run is the longer follows no pattern a branch could guess.
    const int fewest = runs.Fewest() + 1;
    while (runs.WithinNext()) {
        std::uint8_t* const at = runs.At();
        const int more = runs.NextWithin();
        walkRun(at, fewest);
        visit(at + fewest * stride, more != 0 ? delta : std::uint8_t{0}, more != 0);
    }
    while (!runs.Done())
        walkNext();
    for (std::uint8_t** f = listed; f != flipped; ++f)
        FlipShadow(e, shadow, *f - lit, byStride);
}

// WalkLitDownAs with whether it lights held in its code rather than tested at every pixel.
template <bool listFlips, bool fetchAhead>
void WalkLitDown(EngineEArea& e, const BitGridView& shadow, const ClippedWalk& w, bool lighting) {
    if (lighting)
        WalkLitDownAs<listFlips, fetchAhead, true>(e, shadow, w);
    else
        WalkLitDownAs<listFlips, fetchAhead, false>(e, shadow, w);
}

#if YOL_WIDE_VECTORS
bool ByteMasksRun() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
}

// The shadow bits of `flips` (bit i for the pixel i columns on from `col` in row `row`) flipped,
// and the row noted when any is, with no branch on them: a run of a sparse cover flips a pixel
// more often than not, at places no branch could guess.
void FlipShadowRun(EngineEArea& e, const BitGridView& shadow, int row, int col,
                   std::uint64_t flips) {
    const int k = col / kBitsPerWord;
    const int shift = col % kBitsPerWord;
    std::uint64_t* const words = shadow.Row(row);
    words[k] ^= flips << shift;
    // The flips past the word lie on the row's next word, which then exists; without any, the
    // word is left as it was.
    const std::uint64_t past = (flips >> 1) >> (kBitsPerWord - 1 - shift);
    words[std::min(k + 1, BitWordsFor(e.W) - 1)] ^= past;
    e.shadowRowsChanged[row / kBitsPerWord] |= std::uint64_t{flips != 0 ? 1u : 0u}
                                               << (row % kBitsPerWord);
}

// A run of 1 to 16 bytes at `at` moved by `by`, and the same bytes of `other`, where given, the
// other way; returns those of `at` that reach 0 or leave it (from below when `up`). A line that
// steps along the rows but is nearly as steep as it is flat has runs of a few pixels: the
// narrowest masked access serves them best, a wider one costing more though its mask holds as
// few bytes.
[[gnu::target("avx512f,avx512bw,avx512vl")]] inline std::uint64_t MoveShortRun(
    std::uint8_t* at, std::uint8_t* other, int run, std::int8_t by, bool up) {
    const auto m = static_cast<__mmask16>((1u << run) - 1);
    const __m128i step = _mm_set1_epi8(by);
    const __m128i before = _mm_maskz_loadu_epi8(m, at);
    const __m128i after = _mm_add_epi8(before, step);
    _mm_mask_storeu_epi8(at, m, after);
    if (other != nullptr)
        _mm_mask_storeu_epi8(other, m, _mm_sub_epi8(_mm_maskz_loadu_epi8(m, other), step));
    return _mm_mask_cmple_epu8_mask(m, up ? after : before, _mm_set1_epi8(1));
}

// MoveShortRun of 1 to 64 bytes.
[[gnu::target("avx512f,avx512bw")]] inline std::uint64_t MoveRun(std::uint8_t* at,
                                                                 std::uint8_t* other, int run,
                                                                 std::int8_t by, bool up) {
    const __mmask64 m = run == 64 ? ~__mmask64{0} : (__mmask64{1} << run) - 1;
    const __m512i step = _mm512_set1_epi8(by);
    const __m512i before = _mm512_maskz_loadu_epi8(m, at);
    const __m512i after = _mm512_add_epi8(before, step);
    _mm512_mask_storeu_epi8(at, m, after);
    if (other != nullptr)
        _mm512_mask_storeu_epi8(other, m, _mm512_sub_epi8(_mm512_maskz_loadu_epi8(m, other), step));
    return _mm512_mask_cmple_epu8_mask(m, up ? after : before, _mm512_set1_epi8(1));
}

// A walk of a line that steps along the rows through `image` (the lit image or the flat counts):
// the pixels of a row lie in a run of contiguous bytes, moved on together, with no step-by-step
// error terms. The image moves by `delta` (1 or -1) and `other`, where given (the flat counts
// beside the lit image), the other way; with `kFlips`, the shadow bit of each pixel of the image
// that reaches 0 or leaves it is flipped.
template <bool kFlips>
[[gnu::target("avx512f,avx512bw,avx512vl")]] void MoveRowRuns(EngineEArea& e,
                                                              const BitGridView& shadow,
                                                              const ClippedWalk& w,
                                                              std::uint8_t* image,
                                                              std::uint8_t* other, int delta) {
    const std::ptrdiff_t toOther = other != nullptr ? other - image : 0;
    const std::ptrdiff_t stride = e.stride;
    const auto by = static_cast<std::int8_t>(delta);
    const bool up = delta > 0;
    int row = w.row;
    int col = w.col;
    for (RowRuns runs(w, image + w.row * stride + w.col, 1, stride * w.minorStep); !runs.Done();) {
        std::uint8_t* const at = runs.At();
        const int run = runs.Next();
        if (run <= 16) {
            const std::uint64_t flips =
                MoveShortRun(at, other != nullptr ? at + toOther : nullptr, run, by, up);
            // A pixel reaches 0 or leaves it as in WalkLit.
            if constexpr (kFlips)
                FlipShadowRun(e, shadow, row, col, flips);
        } else {
            for (int done = 0; done < run; done += 64) {
                std::uint8_t* const p = at + done;
                const std::uint64_t flips = MoveRun(p, other != nullptr ? p + toOther : nullptr,
                                                    std::min(run - done, 64), by, up);
                if constexpr (kFlips)
                    FlipShadowRun(e, shadow, row, col + done, flips);
            }
        }
        col += run;
        row += w.minorStep;
    }
}

// WalkLit of a line that steps along the rows, the flat counts with it.
void WalkLitRuns(EngineEArea& e, const BitGridView& shadow, const ClippedWalk& w, bool lighting) {
    MoveRowRuns<true>(e, shadow, w, e.work, e.flatBlocked, lighting ? 1 : -1);
}

// A blocked flat line's walk counted in the flat counts alone, while the lit image is built
// (AddBlockedLine).
void CountFlatBlockedRuns(EngineEArea& e, const ClippedWalk& w) {
    MoveRowRuns<false>(e, Bits(e, e.scratch.bits.shadow), w, e.flatBlocked, nullptr, 1);
}

// FinishLitRect, where the flat counts are kept, a word of pixels at a time: per word, one masked
// subtract, store and test.
[[gnu::target("avx512f,avx512bw")]] void TakeFlatCountsWithShadows(EngineEArea& e,
                                                                   const BitGridView& shadow,
                                                                   CellRect rect) {
    const int k0 = rect.col0 / kBitsPerWord;
    const int k1 = rect.col1 / kBitsPerWord;
    for (int row = rect.row0; row <= rect.row1; ++row) {
        std::uint8_t* const lit = e.work + row * e.stride;
        const std::uint8_t* const flat = e.flatBlocked + row * e.stride;
        std::uint64_t* const out = shadow.Row(row);
        for (int k = k0; k <= k1; ++k) {
            const int base = k * kBitsPerWord;
            const std::uint64_t m = BlocksOf(std::max(rect.col0, base) - base,
                                             std::min(rect.col1, base + kBitsPerWord - 1) - base);
            const __m512i after = _mm512_sub_epi8(_mm512_maskz_loadu_epi8(m, lit + base),
                                                  _mm512_maskz_loadu_epi8(m, flat + base));
            _mm512_mask_storeu_epi8(lit + base, m, after);
            out[k] = (out[k] & ~m) | _mm512_mask_testn_epi8_mask(m, after, after);
        }
    }
}
#endif

void WalkLit(EngineEArea& e, const BitGridView& shadow, const BeamWalks& line, bool lighting,
             bool byRuns, CellRect clip) {
    const ClippedWalk w = line.Within(clip);
    if (w.steps < 0)
        return;
#if YOL_WIDE_VECTORS
    if (byRuns && w.alongColumns) {
        WalkLitRuns(e, shadow, w, lighting);  // the flat counts with it
        return;
    }
#else
    (void)byRuns;
#endif
    if (w.alongColumns && e.flatBlocked != nullptr)
        AddWalk(Bytes(e, e.flatBlocked), w, lighting ? 255 : 1);
    const bool fetchAhead = static_cast<long>(e.W) * e.H > kLitCachedPixels;
    if (!w.alongColumns) {
        if (e.sparseCover && fetchAhead)
            WalkLitDown<true, true>(e, shadow, w, lighting);
        else if (e.sparseCover)
            WalkLitDown<true, false>(e, shadow, w, lighting);
        else if (fetchAhead)
            WalkLitDown<false, true>(e, shadow, w, lighting);
        else
            WalkLitDown<false, false>(e, shadow, w, lighting);
        return;
    }
    if (e.sparseCover && fetchAhead)
        WalkLit<true, true>(e, shadow, w, lighting);
    else if (e.sparseCover)
        WalkLit<true, false>(e, shadow, w, lighting);
    else if (fetchAhead)
        WalkLit<false, true>(e, shadow, w, lighting);
    else
        WalkLit<false, false>(e, shadow, w, lighting);
}

// A blocked beam's line taken from the lit image inside `clip` while it is built; where the flat
// counts are kept, a flat one is counted there instead, to be taken from the lit image with the
// others (FinishLitRect).
void AddBlockedLine(EngineEArea& e, const BeamWalks& line, CellRect clip) {
    const ClippedWalk w = line.Within(clip);
    if (e.flatBlocked == nullptr || !w.alongColumns) {
        AddWalk(Bytes(e, e.work), w, 255);
        return;
    }
#if YOL_WIDE_VECTORS
    if (e.walkRuns) {
        CountFlatBlockedRuns(e, w);
        return;
    }
#endif
    AddWalk(Bytes(e, e.flatBlocked), w, 1);
}

// The flat counts of `rect`, where kept, taken from its lit image (AddBlockedLine), and the
// rect's shadow bits set afresh to its pixels that are then 0.
void FinishLitRect(EngineEArea& e, const BitGridView& shadow, CellRect rect) {
#if YOL_WIDE_VECTORS
    if (e.flatBlocked != nullptr && e.walkRuns) {
        TakeFlatCountsWithShadows(e, shadow, rect);
        return;
    }
#endif
    if (e.flatBlocked != nullptr) {
        const int width = rect.col1 - rect.col0 + 1;
        for (int row = rect.row0; row <= rect.row1; ++row) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(row) * e.stride + rect.col0;
            std::uint8_t* __restrict const lit = e.work + at;
            const std::uint8_t* __restrict const flat = e.flatBlocked + at;
            for (int c = 0; c < width; ++c)
                lit[c] = static_cast<std::uint8_t>(lit[c] - flat[c]);
        }
    }
    FillBitRect(shadow, rect, false);
    OrBitsOfZeroBytesIn(e.work, e.stride, shadow, rect);
}

// A beam's line walked in or out of the lit image on the bands of `live` alone: each stretch of
// live bands its rows meet is walked within them, between the first and the last block of its
// columns some band of the stretch keeps exact, and the blocks its columns span on the other
// bands are marked stale.
void WalkLitOnBands(EngineEArea& e, const BitGridView& shadow, const BeamWalks& line, bool lighting,
                    bool byRuns, std::uint64_t live) {
    if (live == kEveryBand) {
        WalkLit(e, shadow, line, lighting, byRuns, WholeImage(e));
        return;
    }
    const auto [c0, r0, c1, r1] = line.Cells();
    const int top = std::max(std::min(r0, r1), 0);
    const int bottom = std::min(std::max(r0, r1), e.H - 1);
    const int left = std::max(std::min(c0, c1), 0);
    const int right = std::min(std::max(c0, c1), e.W - 1);
    if (top > bottom || left > right)
        return;
    const std::uint64_t blocks = BlocksOf(left / kLitBlock, right / kLitBlock);
    const int lastBand = bottom / kLitBand;
    for (int band = top / kLitBand; band <= lastBand;) {
        const bool isLive = ((live >> band) & 1u) != 0;
        int end = band;
        while (end < lastBand && (((live >> (end + 1)) & 1u) != 0) == isLive)
            ++end;
        if (isLive) {
            // Only the blocks some band of the stretch keeps exact: those past them on either
            // side are stale on every band of it already.
            std::uint64_t exact = 0;
            for (int b = band; b <= end; ++b)
                exact |= ~e.litStale[b] & blocks;
            if (exact != 0) {
                const int first = std::countr_zero(exact);
                const int last = kBitsPerWord - 1 - std::countl_zero(exact);
                const CellRect rows{first * kLitBlock, std::max(band * kLitBand, top),
                                    std::min(last * kLitBlock + kLitBlock - 1, e.W - 1),
                                    std::min(end * kLitBand + kLitBand - 1, bottom)};
                WalkLit(e, shadow, line, lighting, byRuns, rows);
            }
        } else {
            for (int b = band; b <= end; ++b)
                e.litStale[b] |= blocks;
        }
        band = end + 1;
    }
}

// Room for the rectangles of stale blocks brought up to date together.
constexpr int kRefreshRects = 64;

// The lit image and the shadows of `rects` afresh: the coverage less every blocked beam that
// crosses them, the beams read once for all of them; the flat counts with them.
void RefreshLitRects(const EngineStateHead& head, EngineEArea& e, const CellRect* rects,
                     int count) {
    const GridView lit = Bytes(e, e.work);
    CellRect box = rects[0];
    for (int k = 0; k < count; ++k) {
        const CellRect r = rects[k];
        const auto width = static_cast<std::size_t>(r.col1 - r.col0 + 1);
        for (int row = r.row0; row <= r.row1; ++row)
            std::memcpy(&lit.At(r.col0, row), &e.coverage[row * e.stride + r.col0], width);
        if (e.flatBlocked != nullptr)
            FillRect(Bytes(e, e.flatBlocked), r, 0);
        box = CellRect{std::min(box.col0, r.col0), std::min(box.row0, r.row0),
                       std::max(box.col1, r.col1), std::max(box.row1, r.row1)};
    }
    for (int i = 0; i < e.words; ++i) {
        if (e.carvedBlocked[i] == 0)
            continue;
        ForEachBeamWalks(head, e, i, e.carvedBlocked[i], [&](const BeamWalks& line) {
            const auto [c0, r0, c1, r1] = line.Cells();
            const CellRect span{std::min(c0, c1), std::min(r0, r1), std::max(c0, c1),
                                std::max(r0, r1)};
            if (!Overlap(span, box))
                return;
            for (int k = 0; k < count; ++k)
                if (Overlap(span, rects[k]))
                    AddBlockedLine(e, line, rects[k]);
        });
    }
    const BitGridView shadow = Bits(e, e.scratch.bits.shadow);
    for (int k = 0; k < count; ++k)
        FinishLitRect(e, shadow, rects[k]);
}

// The lit image afresh on the bands of `live` alone (every band: the whole image): the coverage
// minus every blocked beam, and its 0 pixels as shadows, the flat counts with it; every block of
// the other bands stale.
void BuildLitImage(EngineState& state, std::uint64_t live) {
    const EngineStateHead& head = state.head;
    EngineEArea& e = *state.family.e;
    for (int i = 0; i < e.words; ++i)
        e.carvedBlocked[i] = BlockedBits(head, e, i);
    const std::uint64_t everyBlock = BlocksOf(0, (e.W - 1) / kLitBlock);
    // Live bands apart from each other are at most every other band.
    static_assert(kBitsPerWord / 2 <= kRefreshRects, "a rectangle for every run of live bands");
    CellRect rects[kRefreshRects];
    int count = 0;
    for (int band = 0; band < kBitsPerWord; ++band) {
        const bool isLive = ((live >> band) & 1u) != 0;
        e.litStale[band] = isLive ? 0 : everyBlock;
        if (!isLive || band * kLitBand >= e.H)
            continue;
        const int last = std::min(band * kLitBand + kLitBand - 1, e.H - 1);
        // A run of live bands is one rectangle.
        if (count > 0 && rects[count - 1].row1 + 1 == band * kLitBand)
            rects[count - 1].row1 = last;
        else
            rects[count++] = CellRect{0, band * kLitBand, e.W - 1, last};
    }
    if (count > 0)
        RefreshLitRects(head, e, rects, count);
    e.litReady = 1;
}

// The lit image and its shadows moved on by the beams that were blocked or lit since, from each
// word's blocked beams now.
void UpdateLitImage(EngineState& state, const std::uint16_t* blockedNow, std::uint64_t live) {
    const EngineStateHead& head = state.head;
    EngineEArea& e = *state.family.e;
    const BitGridView shadow = Bits(e, e.scratch.bits.shadow);
    const bool byRuns = e.walkRuns != 0;
    for (int first = 0; first < e.words; first += 4) {
        // A frame changes few beams: four words at a time pass over those it left as they were.
        if (FourWordsAt(e, first) &&
            FourWordsOf(blockedNow, first) == FourWordsOf(e.carvedBlocked, first))
            continue;
        for (int i = first; i < std::min(first + 4, e.words); ++i) {
            const std::uint16_t now = blockedNow[i];
            const std::uint16_t before = e.carvedBlocked[i];
            if (now == before)
                continue;
            ForEachBeamWalks(head, e, i, static_cast<std::uint16_t>(now & ~before),
                             [&](const BeamWalks& line) {
                                 WalkLitOnBands(e, shadow, line, false, byRuns, live);
                             });
            ForEachBeamWalks(head, e, i, static_cast<std::uint16_t>(before & ~now),
                             [&](const BeamWalks& line) {
                                 WalkLitOnBands(e, shadow, line, true, byRuns, live);
                             });
            e.carvedBlocked[i] = now;
        }
    }
}

// The cells of the line from (col0, row0) to (col1, row1) inside `clip`, in walking order.
template <typename Visit>
void ForEachLineCell(int col0, int row0, int col1, int row1, CellRect clip, Visit visit) {
    const ClippedWalk w = PlanClippedWalk(col0, row0, col1, row1, clip);
    int col = w.col;
    int row = w.row;
    int err = w.error;
    for (int k = w.steps; k >= 0; --k) {
        visit(col, row);
        const bool move = err >= 0;
        (w.alongColumns ? col : row) += 1;
        if (move)
            (w.alongColumns ? row : col) += w.minorStep;
        err += move ? w.errorMove : w.errorStay;
    }
}

// Far beyond any pixel a beam can reach (beam ends are kept within +-30000).
constexpr int kFar = 1 << 20;

// Word k of row `row` of the cells inside the rectangle.
std::uint64_t RectWord(CellRect r, int row, int k) {
    if (row < r.row0 || row > r.row1)
        return 0;
    const int lo = std::max(r.col0 - k * kBitsPerWord, 0);
    const int hi = std::min(r.col1 - k * kBitsPerWord, kBitsPerWord - 1);
    if (lo > hi)
        return 0;
    const std::uint64_t upTo =
        hi == kBitsPerWord - 1 ? ~std::uint64_t{0} : (std::uint64_t{1} << (hi + 1)) - 1;
    return upTo & (~std::uint64_t{0} << lo);
}

// The emitters of each shape's lit beams.
void GatherLitEmitters(EngineState& state) {
    const EngineStateHead& head = state.head;
    EngineEArea& e = *state.family.e;
    for (int g = 0; g < e.shapeCount; ++g)
        std::fill_n(e.shapeEmitters.Row(g), kMaxRowWords, std::uint64_t{0});
    for (int i = 0; i < e.words; ++i) {
        // Only the lit slots are visited: which slots of a frame are lit follows no pattern a
        // branch could guess.
        for (unsigned left = CoveredBits(head, e, i) & ~BlockedBits(head, e, i); left != 0;) {
            const int j = std::countl_zero(static_cast<std::uint16_t>(left));
            left &= ~(0x8000u >> j);
            const int at = e.beams[i][j].emitter;
            e.shapeEmitters.Row(e.beamShape[i][j])[at / kBitsPerWord] |= std::uint64_t{1}
                                                                         << (at % kBitsPerWord);
        }
    }
}

// Calls draw(emitters, g) with shape g's lit emitters (a padded row), for each shape of the
// family that has any.
template <typename Draw>
void ForEachLitShape(EngineEArea& e, bool yFamily, Draw draw) {
    for (int g = 0; g < e.shapeCount; ++g) {
        const std::uint64_t* emitters = e.shapeEmitters.Row(g);
        if (e.shapeFamily[g] != (yFamily ? 1 : 0) ||
            std::none_of(emitters, emitters + kMaxRowWords, [](std::uint64_t w) { return w != 0; }))
            continue;
        draw(emitters, g);
    }
}

// The line of shape g from emitter 0: for the X family from (0, emitting row) to (reach,
// receiving row) on the lit image's rows, for the Y family from (emitting column, 0) to
// (receiving column, reach) on its columns.
ClippedWalk ShapeWalk(const EngineEArea& e, bool yFamily, int g) {
    return yFamily ? PlanClippedWalk(e.yLineEmitX, 0, e.yLineRecvX, e.shapeReach[g],
                                     CellRect{0, -kFar, e.W - 1, kFar})
                   : PlanClippedWalk(0, e.xLineEmitY, e.shapeReach[g], e.xLineRecvY,
                                     CellRect{-kFar, 0, kFar, e.H - 1});
}

// The lit beams of each shape of the family together: the shape's line from emitter 0, each of
// its cells standing for the same cell of every lit beam of the shape moved along by its
// emitter; the X family lands on rows of `image` (the lit image), the Y family on its columns
// (`image` holds a column of pixels to a row). A shape whose line steps one row of `image` at a
// time is drawn with the others a row at a time, each row written once: `image` needs no
// clearing beforehand.
void DrawShapes(EngineEArea& e, bool yFamily, const BitGridView& image) {
    // The moved rows start on a cache line wherever the area lies: a vector load across two
    // lines takes about twice as long.
    constexpr std::uintptr_t kLine = 64;
    const auto room = reinterpret_cast<std::uintptr_t>(e.movedEmitters);
    std::uint64_t* const moved =
        e.movedEmitters + ((room + kLine - 1) / kLine * kLine - room) / sizeof(std::uint64_t);
    ShiftedRowWalk walks[kEngineEShapes];
    int count = 0;
    // The shapes drawn a cell at a time, after the walks have written over the image.
    int cellByCell[kEngineEShapes];
    int cellByCellCount = 0;
    ForEachLitShape(e, yFamily, [&](const std::uint64_t* emitters, int g) {
        const ClippedWalk w = ShapeWalk(e, yFamily, g);
        if (w.steps >= 0 && w.alongColumns == yFamily) {
            walks[count] = ShiftedRowWalk{emitters,
                                          moved + count * kMaxRowWords,
                                          yFamily ? w.col : w.row,
                                          (yFamily ? w.col : w.row) + w.steps,
                                          yFamily ? w.row : w.col,
                                          w.minorStep,
                                          w.error,
                                          w.errorMove,
                                          w.errorStay};
            ++count;
            return;
        }
        cellByCell[cellByCellCount++] = g;
    });
    DrawShiftedRowWalks(image, std::span<ShiftedRowWalk>(walks, static_cast<std::size_t>(count)));
    const int words = BitWordsFor(image.width);
    for (int k = 0; k < cellByCellCount; ++k) {
        const int g = cellByCell[k];
        const std::uint64_t* emitters = e.shapeEmitters.Row(g);
        ForEachLineCell(
            yFamily ? e.yLineEmitX : 0, yFamily ? 0 : e.xLineEmitY,
            yFamily ? e.yLineRecvX : e.shapeReach[g], yFamily ? e.shapeReach[g] : e.xLineRecvY,
            yFamily ? CellRect{0, -kFar, e.W - 1, kFar} : CellRect{-kFar, 0, kFar, e.H - 1},
            [&](int col, int row) {
                OrShiftedBits(image.Row(yFamily ? col : row), emitters, words, yFamily ? row : col);
            });
    }
}

// The lit beams of each shape together (DrawShapes); the Y family drawn on columns is turned
// over after, and the shadows are what they leave inside the bands. Without the Y family
// (`withY` clear) the carve takes it out afterwards where it matters (CompleteShadows).
void ShadowsOfShapes(EngineState& state, const BitGridView& shadow, bool withY) {
    EngineEArea& e = *state.family.e;
    GatherLitEmitters(state);
    const BitGridView lit = Bits(e, e.scratch.bits.lit);
    const int rowWords = BitWordsFor(e.W);
    DrawShapes(e, false, lit);
    const CellRect inside = InsideBorderBands(e);
    std::uint64_t insideWords[kMaxRowWords];
    for (int k = 0; k < rowWords; ++k)
        insideWords[k] = RectWord(inside, inside.row0, k);
    const auto shadowsOf = [&](int row0, int row1) {
        for (int row = row0; row <= row1; ++row) {
            const bool in = row >= inside.row0 && row <= inside.row1;
            for (int k = 0; k < rowWords; ++k)
                shadow.Row(row)[k] = in ? ~lit.Row(row)[k] & insideWords[k] : 0;
        }
    };
    e.shadowsPending = withY ? 0 : 1;
    if (!withY) {
        shadowsOf(0, e.H - 1);
        return;
    }
    const int columnWords = BitWordsFor(e.H);
    const BitGridView columns{e.scratch.bits.columns, columnWords, e.H, e.W};
    DrawShapes(e, true, columns);
    // The Y family turned over a band of rows at a time, and the band's shadows taken while its
    // rows are still in the first-level cache.
    for (int row0 = 0; row0 < e.H; row0 += kBitsPerWord) {
        const int row1 = std::min(row0 + kBitsPerWord - 1, e.H - 1);
        OrTransposedBits(columns, lit, CellRect{0, row0, e.W - 1, row1});
        shadowsOf(row0, row1);
    }
}

// Word `k` of the padded row moved `shift` cells toward higher cells (negative: lower), of a row
// `words` words long.
std::uint64_t ShiftedWord(const std::uint64_t* src, int shift, int k, int words) {
    const int q = shift >= 0 ? shift / kBitsPerWord : -((kBitsPerWord - 1 - shift) / kBitsPerWord);
    if (q >= words || q < -words)
        return 0;
    const int b = shift - q * kBitsPerWord;
    const std::uint64_t* from = src - q;
    return from[k] << b | (from[k - 1] >> 1) >> (kBitsPerWord - 1 - b);
}

using NeededBlocks = EngineEBlocks;

// The Y family's lit beams taken out of the shadows on the blocks `needed` marks: there the
// shadows become exact. Elsewhere they may still hold pixels a Y beam crosses.
void CompleteShadows(EngineEArea& e, const NeededBlocks& needed) {
    const int rowWords = BitWordsFor(e.W);
    const int columnWords = BitWordsFor(e.H);
    const BitGridView columns{e.scratch.bits.columns, columnWords, e.H, e.W};
    // Per column, the bands it needs; every column of a needed block starts clear.
    std::uint32_t* bandsAt = e.bandsAt;
    const std::uint32_t allBands = columnWords >= 32 ? ~0u : (1u << columnWords) - 1;
    std::fill_n(bandsAt, e.W, 0u);
    for (int b = 0; b < columnWords; ++b) {
        for (int k = 0; k < rowWords; ++k) {
            if (needed.bands[b][k] == 0)
                continue;
            for (int col = k * kBitsPerWord; col < std::min(e.W, (k + 1) * kBitsPerWord); ++col) {
                columns.Row(col)[b] = 0;
                if ((needed.bands[b][k] >> (col % kBitsPerWord)) & 1u)
                    bandsAt[col] |= 1u << b;
            }
        }
    }
    ForEachLitShape(e, true, [&](const std::uint64_t* emitters, int g) {
        ForEachLineCell(e.yLineEmitX, 0, e.yLineRecvX, e.shapeReach[g],
                        CellRect{0, -kFar, e.W - 1, kFar}, [&](int col, int row) {
                            if (bandsAt[col] == allBands) {
                                OrShiftedBits(columns.Row(col), emitters, columnWords, row);
                                return;
                            }
                            for (std::uint32_t m = bandsAt[col]; m != 0; m &= m - 1) {
                                const int b = std::countr_zero(m);
                                columns.Row(col)[b] |= ShiftedWord(emitters, row, b, columnWords);
                            }
                        });
    });
    const BitGridView lit = Bits(e, e.scratch.bits.lit);
    const BitGridView shadow = Bits(e, e.scratch.bits.shadow);
    const CellRect inside = InsideBorderBands(e);
    for (int b = 0; b < columnWords; ++b) {
        for (int k = 0; k < rowWords; ++k) {
            if (needed.bands[b][k] == 0)
                continue;
            const CellRect block{k * kBitsPerWord, b * kBitsPerWord, k * kBitsPerWord + 63,
                                 b * kBitsPerWord + 63};
            OrTransposedBits(columns, lit, block);
            for (int row = block.row0; row <= std::min(block.row1, e.H - 1); ++row)
                shadow.Row(row)[k] = ~lit.Row(row)[k] & RectWord(inside, row, k);
        }
    }
}

// The blocks round the set cells of `grid` in `rect`, two cells either way along rows and
// columns (the reach of the erosion), into `needed`.
void AddBlocksNear(const BitGridView& grid, CellRect rect, NeededBlocks& needed) {
    const int words = BitWordsFor(grid.width);
    for (int row = std::max(rect.row0, 0); row <= std::min(rect.row1, grid.height - 1); ++row) {
        std::uint64_t seen[kMaxRowWords];
        std::uint64_t any = 0;
        for (int k = 0; k < words; ++k) {
            seen[k] = grid.Row(row)[k] & RectWord(CellRect{rect.col0, row, rect.col1, row}, row, k);
            any |= seen[k];
        }
        if (any == 0)
            continue;
        const int firstBand = std::max(row - 2, 0) / kBitsPerWord;
        const int lastBand = std::min(row + 2, grid.height - 1) / kBitsPerWord;
        for (int k = 0; k < words; ++k) {
            const std::uint64_t before = k > 0 ? seen[k - 1] : 0;
            const std::uint64_t after = k + 1 < words ? seen[k + 1] : 0;
            const std::uint64_t near = seen[k] | seen[k] << 1 | seen[k] << 2 | before >> 63 |
                                       before >> 62 | seen[k] >> 1 | seen[k] >> 2 | after << 63 |
                                       after << 62;
            for (int b = firstBand; b <= lastBand; ++b)
                needed.bands[b][k] |= near;
        }
    }
}

bool AnyBlock(const NeededBlocks& needed) {
    for (const auto& band : needed.bands)
        for (std::uint64_t w : band)
            if (w != 0)
                return true;
    return false;
}

// With every count below 255, a pixel of the lit image is 0 exactly when no lit beam crosses it
// and it lies inside the border bands: the shadows without the lit image, which is left stale.
void ShadowOfLitBeams(EngineState& state) {
    const EngineStateHead& head = state.head;
    EngineEArea& e = *state.family.e;
    const BitGridView shadow = Bits(e, e.scratch.bits.shadow);
    for (int i = 0; i < e.words; ++i)
        e.carvedBlocked[i] = BlockedBits(head, e, i);
    e.litReady = 0;
    if (e.shapeCount > 0) {
        // With few shadows of the X family alone, the Y family waits for the carve to say
        // where it matters.
        ShadowsOfShapes(state, shadow, !e.xShapesSift);
        return;
    }
    FillBits(shadow, false);
    FillBitRect(shadow, InsideBorderBands(e), true);
    for (int i = 0; i < e.words; ++i) {
        ForEachBeamLine(head, e, i,
                        static_cast<std::uint16_t>(CoveredBits(head, e, i) & ~e.carvedBlocked[i]),
                        [&](int c0, int r0, int c1, int r1) {
                            ClearBitLineWithin(shadow, c0, r0, c1, r1, WholeImage(e));
                        });
    }
}

// How many beams the frame blocks, and how many changed since the last carve.
struct BeamChanges {
    int changed;
    int blocked;
};

// The shadow bits of this frame, by the cheapest way that gives them; walks keep the lit image
// exact on the bands of `live` alone (the others' blocks they pass over marked stale).
BeamChanges UpdateShadows(EngineState& state, std::uint64_t live = kEveryBand) {
    const EngineStateHead& head = state.head;
    EngineEArea& e = *state.family.e;
    e.shadowsPending = 0;
    // Each word's blocked beams, worked out once for the counts and the walks, four words at a
    // time; the counts four words to a population count, all counted at once.
    std::uint16_t blockedNow[kEngineEMaxWords];
    constexpr int kPacked = (kEngineEMaxWords + 3) / 4;
    std::uint64_t changedPacked[kPacked];
    std::uint64_t blockedPacked[kPacked];
    int packed = 0;
    int first = 0;
    for (; FourWordsAt(e, first); first += 4, ++packed) {
        const std::uint64_t now = FourBlockedBits(head, e, first);
        std::memcpy(blockedNow + first, &now, sizeof now);
        changedPacked[packed] = now ^ FourWordsOf(e.carvedBlocked, first);
        blockedPacked[packed] = now;
    }
    std::uint64_t changedBits = 0;
    std::uint64_t blockedBits = 0;
    for (int i = first; i < e.words; ++i) {
        const std::uint16_t now = BlockedBits(head, e, i);
        blockedNow[i] = now;
        changedBits = changedBits << 16 | static_cast<std::uint16_t>(now ^ e.carvedBlocked[i]);
        blockedBits = blockedBits << 16 | now;
        if (i % 4 == 3 || i == e.words - 1) {
            changedPacked[packed] = changedBits;
            blockedPacked[packed] = blockedBits;
            ++packed;
            changedBits = 0;
            blockedBits = 0;
        }
    }
    const int changed = CountSetBits(changedPacked, packed);
    const int blocked = CountSetBits(blockedPacked, packed);
    const int lit = e.coverBeams - blocked;
    if (e.coverFits && kLitWalkCost * changed > lit) {
        ShadowOfLitBeams(state);
        e.touchKept = 0;
    } else if (!e.litReady || changed > blocked) {
        BuildLitImage(state, live);
        e.touchKept = 0;
    } else {
        // The walks note the rows whose shadows they change.
        UpdateLitImage(state, blockedNow, live);
    }
    return BeamChanges{changed, blocked};
}

int TraceTouches(EngineEArea& e, CellRect scan, int count, const BitRowSet* rows = nullptr) {
    return TraceBitOutlines(Bits(e, e.scratch.bits.touch), Bits(e, e.scratch.bits.visited), scan,
                            std::span<BlobRecord>(e.blobs, kEngineEBlobs), count, e.minimumOutline,
                            rows);
}

static_assert(kEngineEMaxImageSide <= kMaxRowWords * kBitsPerWord, "a row set holds every row");

void ClearRows(BitRowSet& rows) {
    std::fill(std::begin(rows), std::end(rows), std::uint64_t{0});
}

// The rows within `reach` rows of a row of `rows`.
void WidenRows(const BitRowSet& rows, int reach, BitRowSet& out) {
    for (int k = 0; k < kMaxRowWords; ++k) {
        const std::uint64_t before = k > 0 ? rows[k - 1] : 0;
        const std::uint64_t after = k + 1 < kMaxRowWords ? rows[k + 1] : 0;
        std::uint64_t wide = rows[k];
        for (int d = 1; d <= reach; ++d)
            wide |= rows[k] << d | before >> (kBitsPerWord - d) | rows[k] >> d |
                    after << (kBitsPerWord - d);
        out[k] = wide;
    }
}

// Calls visit(first, last) for each run of consecutive rows of `rows` within first..last.
template <typename Visit>
void ForEachRowRun(const BitRowSet& rows, int first, int last, Visit visit) {
    const auto has = [&](int row) {
        return (rows[row / kBitsPerWord] >> (row % kBitsPerWord)) & 1u;
    };
    for (int row = first; row <= last;) {
        if (rows[row / kBitsPerWord] >> (row % kBitsPerWord) == 0) {
            row = (row / kBitsPerWord + 1) * kBitsPerWord;  // nothing more in this word
            continue;
        }
        if (!has(row)) {
            ++row;
            continue;
        }
        const int start = row;
        while (row <= last && has(row))
            ++row;
        visit(start, row - 1);
    }
}

// The touch image afresh: the erosion of every interior pixel's shadows.
void ErodeWhole(EngineEArea& e) {
    const BitGridView touch = Bits(e, e.scratch.bits.touch);
    FillBits(touch, false);
    ClearRows(e.touchRows);
    ClearRows(e.shadowRowsChanged);
    MarkBitsCross2(Bits(e, e.scratch.bits.shadow), touch, CellRect{1, 1, e.W - 2, e.H - 2},
                   &e.touchRows);
}

// The kept touch image brought up to the shadows: the erosion reads two rows either way, so
// only the rows within two of a changed one are eroded again.
void ErodeChangedRows(EngineEArea& e) {
    const BitGridView shadow = Bits(e, e.scratch.bits.shadow);
    const BitGridView touch = Bits(e, e.scratch.bits.touch);
    BitRowSet reached;
    WidenRows(e.shadowRowsChanged, 2, reached);
    ClearRows(e.shadowRowsChanged);
    RemarkBitsCross2(shadow, touch, CellRect{1, 1, e.W - 2, e.H - 2}, reached, e.touchRows);
}

// The visited marks cleared: the last tracing left them on exactly the touch pixels of its
// rows, when the touch image was kept since.
void ClearVisited(EngineEArea& e) {
    const BitGridView visited = Bits(e, e.scratch.bits.visited);
    if (!e.touchKept) {
        FillBits(visited, false);
        return;
    }
    // The rows of a run lie one after another: cleared in one pass.
    const auto words = static_cast<std::size_t>(BitWordsFor(e.W));
    ForEachRowRun(e.touchRows, 0, e.H - 1, [&](int first, int last) {
        std::fill_n(visited.Row(first), static_cast<std::size_t>(last - first + 1) * words,
                    std::uint64_t{0});
    });
}

// ---- Layout 4's regions, carved in bytes: for regions the bits cannot stand for. ----

// Scratch cells at distance 1 and 2 along the row and the column all shadowed (0 in the work
// image) become touch cells; the rest of the rectangle rows y0-1..y1-1, columns x0-1..x1-1 are
// cleared. Everything stays inside the W x H image.
void ErodeShadow(EngineEArea& e, int y0, int x0, int y1, int x1) {
    const GridView work = Bytes(e, e.work);
    const GridView scratch = Bytes(e, e.scratch.bytes);
    const CellRect copy{std::max(x0 - 1, 0), std::max(y0 - 1, 0), std::min(x1 - 1, e.W - 1),
                        std::min(y1 - 1, e.H - 1)};
    FillRect(scratch, copy, 0);
    MarkEmptyCross2(work, scratch, CellRect{x0, y0, x1 - 2, y1 - 2});
    if (copy.col1 < copy.col0 || copy.row1 < copy.row0)
        return;
    for (int row = copy.row0; row <= copy.row1; ++row)
        std::memcpy(&work.At(copy.col0, row), &scratch.At(copy.col0, row),
                    static_cast<std::size_t>(copy.col1 - copy.col0 + 1));
}

// Outlines of the touch cells found in `scan`, appended to the blob table. `visited` is the
// part of the scratch image the walks can reach: the caller knows where touch cells lie.
int TraceBlobsE(EngineEArea& e, CellRect scan, CellRect visited, int count) {
    const GridView work = Bytes(e, e.work);
    const GridView scratch = Bytes(e, e.scratch.bytes);
    FillRect(scratch, visited, 0);
    return TraceOutlines(work, scratch, scan, std::span<BlobRecord>(e.blobs, kEngineEBlobs), count,
                         e.minimumOutline);
}

// The line minus one walked inside a region: its first cell (on the image border) always, then
// only the cells whose major coordinate lies in the region's span. Of those, only the cells in
// the region's window are walked: nothing else of the work image is read for this region.
void SubtractLineInRegion(EngineEArea& e, const BeamLine& line, const RegionRect& r,
                          CellRect window) {
    int c0 = static_cast<int>(line.x0);
    int r0 = static_cast<int>(line.y0);
    int c1 = static_cast<int>(line.x1);
    int r1 = static_cast<int>(line.y1);
    const bool steep = std::abs(c1 - c0) < std::abs(r1 - r0);
    if (steep ? r0 > r1 : c0 > c1) {
        std::swap(c0, c1);
        std::swap(r0, r1);
    }
    const GridView work = Bytes(e, e.work);
    if (c0 >= window.col0 && c0 <= window.col1 && r0 >= window.row0 && r0 <= window.row1 &&
        work.Contains(c0, r0))
        work.At(c0, r0) = static_cast<std::uint8_t>(work.At(c0, r0) - 1);
    const CellRect span = steep ? CellRect{0, std::max(r.y0 + 1, r0 + 1), e.W - 1, r.y1}
                                : CellRect{std::max(r.x0 + 1, c0 + 1), 0, r.x1 + 1, e.H - 1};
    const CellRect clip{std::max(span.col0, window.col0), std::max(span.row0, window.row0),
                        std::min(span.col1, window.col1), std::min(span.row1, window.row1)};
    AddLineWithin(work, c0, r0, c1, r1, clip, 255);
}

bool NearRegion(int e0, int e1, int lo, int hi, int reach) {
    return (lo - e0 <= reach || hi - e1 <= reach) && (e0 - lo <= reach || e1 - hi <= reach);
}

CellRect Clipped(CellRect r, const EngineEArea& e) {
    return CellRect{std::max(r.col0, 0), std::max(r.row0, 0), std::min(r.col1, e.W - 1),
                    std::min(r.row1, e.H - 1)};
}

// Every cell of the work image that a region's carving writes or its erosion and outline walks
// read: its coverage copy and a band of two cells round it.
CellRect RegionWindow(const RegionRect& r, const EngineEArea& e) {
    return Clipped(CellRect{r.x0 - 2, r.y0 - 2, r.x1 + 1, r.y1 + 1}, e);
}

// The cells of a region the coverage is copied into.
CellRect RegionCells(const RegionRect& r, const EngineEArea& e) {
    return Clipped(CellRect{r.x0, r.y0, r.x1 - 1, r.y1 - 1}, e);
}

// The eroded cells of a region and the empty ring round them: what its outline walks can reach.
CellRect RegionRing(const RegionRect& r, const EngineEArea& e) {
    return Clipped(CellRect{r.x0 - 1, r.y0 - 1, r.x1 - 1, r.y1 - 1}, e);
}

int CarveRegionsInBytes(EngineState& state) {
    EngineEArea& e = *state.family.e;
    const GridView work = Bytes(e, e.work);
    // Shadows of earlier frames would be read by the erosion and walked into: the work image
    // outside this frame's regions holds 0.
    for (int k = 0; k < e.workDirtyCount; ++k)
        FillRect(work, e.workDirty[k], 0);
    e.workDirtyCount = e.regionCount;
    for (int k = 0; k < e.regionCount; ++k)
        e.workDirty[k] = RegionWindow(e.regions[k], e);
    // The lit image, its shadow bits, the region counts' bits and the touch image are
    // overwritten.
    e.litReady = 0;
    e.regionCountsKept = 0;
    e.touchOnRows = 0;
    const int reach = e.W / 5;
    int count = 0;
    for (int k = 0; k < e.regionCount; ++k) {
        const RegionRect r = e.regions[k];
        const int rx0 = r.x0;  // packed fields: by value
        const int ry0 = r.y0;
        const int rx1 = r.x1;
        const int ry1 = r.y1;
        const CellRect window = e.workDirty[k];
        const CellRect cells = RegionCells(r, e);
        for (int row = cells.row0; row <= cells.row1 && cells.col0 <= cells.col1; ++row)
            std::memcpy(&work.At(cells.col0, row), &e.coverage[row * e.stride + cells.col0],
                        static_cast<std::size_t>(cells.col1 - cells.col0 + 1));
        for (int i = 0; i < e.xLineCount; ++i) {
            const BeamLine& line = e.lines[i];
            if (NearRegion(static_cast<int>(line.x0), static_cast<int>(line.x1), rx0, rx1, reach))
                SubtractLineInRegion(e, line, r, window);
        }
        for (int i = 0; i < e.yLineCount; ++i) {
            const BeamLine& line = e.lines[e.yLineBase + i];
            if (NearRegion(static_cast<int>(line.y0), static_cast<int>(line.y1), ry0, ry1, reach))
                SubtractLineInRegion(e, line, r, window);
        }
        ErodeShadow(e, ry0, rx0, ry1, rx1);
        // The walks stay on the region's eroded cells, which a ring of empty cells encloses.
        count =
            TraceBlobsE(e, CellRect{rx0 + 1, ry0 + 1, rx1 - 1, ry1 - 1}, RegionRing(r, e), count);
    }
    return count;
}

// ---- Layout 4's regions from the shadow bits. ----

bool WindowsOverlap(const EngineEArea& e) {
    for (int k = 0; k < e.regionCount; ++k)
        for (int m = k + 1; m < e.regionCount; ++m)
            if (Overlap(RegionWindow(e.regions[k], e), RegionWindow(e.regions[m], e)))
                return true;
    return false;
}

// StartShadowRows of a window `Words` words wide (0: `words` wide, up to kMaxRowWords), `rows`
// rows from `out`. A window of a fixed width holds its masks in registers and takes each row's
// words with no loop. The three images never share a word.
template <bool LessCleared, int Words>
void StartShadowRowsOf(std::uint64_t* __restrict out, const std::uint64_t* __restrict shadows,
                       const std::uint64_t* __restrict clears, std::ptrdiff_t stride, int rows,
                       int words, const std::uint64_t* window, const std::uint64_t* band) {
    constexpr int kHeld = Words > 0 ? Words : kMaxRowWords;
    const int n = Words > 0 ? Words : words;
    std::uint64_t w[kHeld];
    std::uint64_t b[kHeld];
    for (int k = 0; k < n; ++k) {
        w[k] = window[k];
        b[k] = band[k];
    }
    for (int row = 0; row < rows; ++row) {
        for (int k = 0; k < n; ++k) {
            const std::uint64_t kept = LessCleared ? ~clears[k] : ~std::uint64_t{0};
            out[k] = (out[k] & ~w[k]) | (w[k] & kept & (b[k] | shadows[k]));
        }
        out += stride;
        shadows += stride;
        clears += stride;
    }
}

// Windows up to this many words wide have a StartShadowRowsOf of their own width.
constexpr int kFixedWindowWords = 10;

// StartShadowRowsOf of each width of `Widths`, by width (0: any width).
template <bool LessCleared, int... Widths>
constexpr auto StartShadowRowsOfEachWidth(std::integer_sequence<int, Widths...>) {
    return std::array{&StartShadowRowsOf<LessCleared, Widths>...};
}

// Rows first..last of a region's shadows: on the window's words `window` (`words` of them from
// word `firstWord`), the shadows where `band` is clear and every cell where it is set, less the
// cleared cells with `LessCleared`. The three images step a row apart together, the words'
// masks held apart from them.
template <bool LessCleared>
void StartShadowRows(const BitGridView& region, const BitGridView& shadow,
                     const BitGridView& cleared, int first, int last, int firstWord, int words,
                     const std::uint64_t* window, const std::uint64_t* band) {
    if (first > last)
        return;
    static constexpr auto kOfWidth = StartShadowRowsOfEachWidth<LessCleared>(
        std::make_integer_sequence<int, kFixedWindowWords + 1>{});
    kOfWidth[words <= kFixedWindowWords ? words : 0](
        region.Row(first) + firstWord, shadow.Row(first) + firstWord,
        cleared.Row(first) + firstWord, region.stride, last - first + 1, words, window, band);
}

// A region's shadows before its lines: the frame's shadows on its cells, and its band of two
// cells round them, which holds 0 until a line is subtracted there; with `lessCleared`, less
// the cells its lines clear (the `cleared` bits of the region counts).
void StartRegionShadows(EngineEArea& e, const RegionRect& r, bool lessCleared) {
    const BitGridView region = Bits(e, e.scratch.bits.region);
    const BitGridView shadow = Bits(e, e.scratch.bits.shadow);
    const BitGridView cleared = Bits(e, e.scratch.bits.cleared);
    const CellRect window = RegionWindow(r, e);
    const CellRect cells = RegionCells(r, e);
    if (window.col1 < window.col0 || window.row1 < window.row0)
        return;
    const int firstWord = window.col0 / kBitsPerWord;
    const int words = window.col1 / kBitsPerWord - firstWord + 1;
    std::uint64_t windowWords[kMaxRowWords];
    std::uint64_t bandWords[kMaxRowWords];
    std::uint64_t allWords[kMaxRowWords];
    const bool anyCells = cells.col0 <= cells.col1 && cells.row0 <= cells.row1;
    for (int k = 0; k < words; ++k) {
        windowWords[k] = RectWord(window, window.row0, firstWord + k);
        bandWords[k] = anyCells
                           ? ~RectWord(CellRect{cells.col0, window.row0, cells.col1, window.row0},
                                       window.row0, firstWord + k)
                           : ~std::uint64_t{0};
        allWords[k] = ~std::uint64_t{0};
    }
    // The band's rows above and below the cells, then the cells' rows.
    const auto rows = [&](int first, int last, const std::uint64_t* band) {
        if (lessCleared)
            StartShadowRows<true>(region, shadow, cleared, first, last, firstWord, words,
                                  windowWords, band);
        else
            StartShadowRows<false>(region, shadow, cleared, first, last, firstWord, words,
                                   windowWords, band);
    };
    if (!anyCells) {
        rows(window.row0, window.row1, allWords);
        return;
    }
    rows(window.row0, cells.row0 - 1, allWords);
    rows(cells.row0, cells.row1, bandWords);
    rows(cells.row1 + 1, window.row1, allWords);
}

bool Inside(CellRect r, int col, int row) {
    return col >= r.col0 && col <= r.col1 && row >= r.row0 && row <= r.row1;
}

// Counting a beam's line into the region counts costs about this many times what clearing it
// from a region's bits does.
constexpr int kRegionCountCost = 4;

// Room for the rectangles one line clears in every region.
constexpr int kClipsPerRegion = 5;

// Which of a region's cells a line's clearing can still change the erosion through. A cell of
// the region already clear stays clear; the band round the region is read only by the erosion
// of cells whose neighbour on the region's side of the band must be shadowed too, so a band next
// to a stretch of the region without shadow cannot change it.
struct RegionReach {
    bool cells;     // some cell of the region is shadowed
    bool firstRow;  // on its first row
    bool firstCol;  // on its first column
    bool left;      // near each side: its first four columns, last four, first and last rows
    bool right;
    bool top;
    bool bottom;
};

// Whether some shadow lies in the rectangle (inside the image), read a row at a time from its
// top and no further than the first row with one: a region's cells hold shadows a few rows in.
bool AnyShadowIn(const BitGridView& shadow, CellRect r) {
    if (r.col1 < r.col0 || r.row1 < r.row0)
        return false;
    const int k0 = r.col0 / kBitsPerWord;
    const int k1 = r.col1 / kBitsPerWord;
    const std::uint64_t firstMask = RectWord(r, r.row0, k0);
    const std::uint64_t lastMask = RectWord(r, r.row0, k1);
    for (int row = r.row0; row <= r.row1; ++row) {
        const std::uint64_t* const words = shadow.Row(row);
        std::uint64_t any = (words[k0] & firstMask) | (words[k1] & lastMask);
        for (int k = k0 + 1; k < k1; ++k)
            any |= words[k];
        if (any != 0)
            return true;
    }
    return false;
}

RegionReach ReachOf(EngineEArea& e, const RegionRect& r) {
    const BitGridView shadow = Bits(e, e.scratch.bits.shadow);
    const CellRect c = RegionCells(r, e);
    const auto any = [&](CellRect part) {
        return AnyShadowIn(shadow,
                           CellRect{std::max(part.col0, c.col0), std::max(part.row0, c.row0),
                                    std::min(part.col1, c.col1), std::min(part.row1, c.row1)});
    };
    return RegionReach{any(c),
                       any(CellRect{c.col0, r.y0, c.col1, r.y0}),
                       any(CellRect{r.x0, c.row0, r.x0, c.row1}),
                       any(CellRect{r.x0, c.row0, r.x0 + 3, c.row1}),
                       any(CellRect{r.x1 - 4, c.row0, r.x1 - 1, c.row1}),
                       any(CellRect{c.col0, r.y0, c.col1, r.y0 + 3}),
                       any(CellRect{c.col0, r.y1 - 4, c.col1, r.y1 - 1})};
}

// Whether a near line's first cell is a rectangle of its own in the region (RegionClips): in
// the window, off the cells, beside a side whose reach holds shadows.
bool FirstCellClears(const RegionRect& r, CellRect cells, CellRect window, const RegionReach& reach,
                     int c0, int r0) {
    if (!Inside(window, c0, r0) || Inside(cells, c0, r0))
        return false;
    return (c0 < r.x0 && reach.left) || (c0 >= r.x1 && reach.right) || (r0 < r.y0 && reach.top) ||
           (r0 >= r.y1 && reach.bottom);
}

// The rectangles beside its first cell that a near line running down the rows (`steep`) or
// along the columns from cell `start` of that way clears in region r (RegionClips), each given
// as add(matters, rect): whether the region's reach lets its clearing change the erosion, and
// the rectangle, which may be empty.
template <typename Add>
void ForEachNearClip(const RegionRect& r, CellRect cells, CellRect window, const RegionReach& reach,
                     bool steep, int start, Add add) {
    const int rx0 = r.x0;  // packed fields: by value
    const int ry0 = r.y0;
    const int rx1 = r.x1;
    const int ry1 = r.y1;
    if (steep) {
        const int s0 = std::max({ry0 + 1, start + 1, window.row0});
        const int s1 = std::min(ry1, window.row1);
        if (start < ry0)
            add(reach.firstRow, CellRect{cells.col0, ry0, cells.col1, ry0});
        add(reach.left, CellRect{window.col0, s0, rx0 - 1, s1});
        add(reach.right, CellRect{rx1, s0, window.col1, s1});
        if (ry1 >= s0 && ry1 <= s1)
            add(reach.bottom, CellRect{rx0, ry1, rx1 - 1, ry1});
    } else {
        const int s0 = std::max({rx0 + 1, start + 1, window.col0});
        const int s1 = std::min(rx1 + 1, window.col1);
        if (start < rx0)
            add(reach.firstCol, CellRect{rx0, cells.row0, rx0, cells.row1});
        add(reach.top, CellRect{s0, window.row0, s1, ry0 - 1});
        add(reach.bottom, CellRect{s0, ry1, s1, window.row1});
        add(reach.right, CellRect{std::max(rx1, s0), ry0, s1, ry1 - 1});
    }
}

// Where a blocked line leaves a region's shadows other than the frame's: on the region's cells
// the line was not subtracted from (all of them when the line is not near the region; else its
// cell on the region's first row or column, before its span), and on the band round them the
// cells it was subtracted from (its first cell, and its cells in the span). Only the rectangles
// whose clearing can change the region's erosion are given.
// Every rectangle lies in the region's window: a line whose bounding box misses the window
// leaves none.
int RegionClips(const RegionRect& r, CellRect cells, CellRect window, const RegionReach& reach,
                int c0, int r0, int c1, int r1, bool near, CellRect* clips) {
    // Only rectangles the line's bounding box meets can hold its cells.
    const CellRect box{std::min(c0, c1), std::min(r0, r1), std::max(c0, c1), std::max(r0, r1)};
    int n = 0;
    const auto add = [&](bool matters, CellRect clip) {
        if (matters && clip.col0 <= clip.col1 && clip.row0 <= clip.row1 && Overlap(clip, box))
            clips[n++] = clip;
    };
    if (!near) {
        add(reach.cells, cells);
        return n;
    }
    const bool steep = std::abs(c1 - c0) < std::abs(r1 - r0);
    if (steep ? r0 > r1 : c0 > c1) {
        std::swap(c0, c1);
        std::swap(r0, r1);
    }
    if (FirstCellClears(r, cells, window, reach, c0, r0))
        clips[n++] = CellRect{c0, r0, c0, r0};
    ForEachNearClip(r, cells, window, reach, steep, steep ? r0 : c0, add);
    return n;
}

// Whether some cell of a prepared counted line lies inside the rectangle.
bool HasCellWithin(const CountedLine& line, CellRect r) {
    int i0 = 0;
    int i1 = 0;
    line.StepsAlongWithin(r, i0, i1);
    if (i0 > i1)
        return false;
    line.NarrowAcrossWithin(r, i0, i1);
    return i0 <= i1;
}

// A blocked beam's line as the region rules take it: its ends, its bounding box and, for a beam of
// a shape, its counted walk prepared with the shape's divisions (worked out at initialisation).
struct RegionLine {
    int c0;
    int r0;
    int c1;
    int r1;
    CellRect box;
    CountedLine line;
    bool counted;

    // Whether the line has a cell in the window: only then can it leave a clip there.
    bool Reaches(CellRect window) const {
        return Overlap(window, box) && (!counted || HasCellWithin(line, window));
    }
};

RegionLine RegionLineOf(const EngineStateHead& head, const EngineEArea& e, int i, int j) {
    const auto [c0, r0, c1, r1] = BeamCellsOf(e, i >= head.nX, e.beams[i][j]);
    const CellRect box{std::min(c0, c1), std::min(r0, r1), std::max(c0, c1), std::max(r0, r1)};
    RegionLine l{c0, r0, c1, r1, box, CountedLine(c0, r0, c1, r1), false};
    l.counted = PrepareWithShape(e, i, j, l.line);
    return l;
}

// Whether line l is subtracted in region r (NearRegion along its family's axis).
bool LineNearRegion(const RegionLine& l, bool yFamily, int reach, const RegionRect& r) {
    return yFamily ? NearRegion(l.r0, l.r1, r.y0, r.y1, reach)
                   : NearRegion(l.c0, l.c1, r.x0, r.x1, reach);
}

// The rectangles line l clears in region r (RegionClips), into `out`; their count.
int RegionLineClips(const RegionLine& l, bool yFamily, int reach, const RegionRect& r,
                    CellRect cells, CellRect window, const RegionReach& regionReach,
                    CellRect* out) {
    return RegionClips(r, cells, window, regionReach, l.c0, l.r0, l.c1, l.r1,
                       LineNearRegion(l, yFamily, reach, r), out);
}

// A rectangle as a counted line's steps meet it: its cells along the line's major axis and
// across it.
struct StepRect {
    int along0;
    int along1;
    int across0;
    int across1;
};

StepRect StepRectOf(CellRect r, bool alongColumns) {
    return alongColumns ? StepRect{r.col0, r.col1, r.row0, r.row1}
                        : StepRect{r.row0, r.row1, r.col0, r.col1};
}

// The rectangles RegionClips gives in one region for every shape's line that runs one way
// (along the columns or the rows) from one first cell along: they depend on nothing else of the
// line but whether it is near and its first cell. Every line of a family but the few that run
// the other way starts on the same row (or column), so a region's two plans serve a frame.
struct RegionClipPlan {
    bool alongColumns;
    int start;  // the first cell along
    StepRect window;
    // Near lines: the line's first cell is a rectangle of its own only when it lies in the
    // window along; the others, with the region's reach taken into them.
    bool firstInWindow;
    int nearCount;
    StepRect nearRects[4];
    // Lines not near: the region's cells, when some are shadowed.
    int farCount;
    StepRect farRects[1];
};

RegionClipPlan PlanRegionClips(const RegionRect& r, CellRect cells, CellRect window,
                               const RegionReach& reach, bool alongColumns, int start) {
    RegionClipPlan p{};
    p.alongColumns = alongColumns;
    p.start = start;
    p.window = StepRectOf(window, alongColumns);
    const auto add = [&](StepRect* rects, int& n, bool matters, CellRect clip) {
        if (matters && clip.col0 <= clip.col1 && clip.row0 <= clip.row1)
            rects[n++] = StepRectOf(clip, alongColumns);
    };
    add(p.farRects, p.farCount, reach.cells, cells);
    p.firstInWindow = start >= p.window.along0 && start <= p.window.along1;
    ForEachNearClip(
        r, cells, window, reach, !alongColumns, start,
        [&](bool matters, CellRect clip) { add(p.nearRects, p.nearCount, matters, clip); });
    return p;
}

// The cells a shape's line clears in a region (those of its RegionClips rectangles, from the
// plan for the way it runs), as runs of its steps, each given as visit(i0, i1). The cells the
// line crosses over the window's steps bound every rectangle's: a rectangle one step long is
// met by that step's cell alone, one that holds all of them across needs no narrowing and one
// that holds none is passed over, with no division either way. Nothing is given when the line
// has no cell in the window, where every rectangle lies.
template <typename Visit>
void ForEachRegionRun(const CountedLine& line, bool near, const RegionClipPlan& plan,
                      const RegionRect& r, CellRect cells, CellRect window,
                      const RegionReach& reach, Visit visit) {
    const int start = line.majorStart;
    const int w0 = std::max(plan.window.along0 - start, 0);
    const int w1 = std::min(plan.window.along1 - start, line.major);
    if (w0 > w1)
        return;
    // Each step moves across by 0 or 1: the steps' cells take every place of the span.
    const CellSpan span = line.Across(w0, w1);
    if (span.last < plan.window.across0 || span.first > plan.window.across1)
        return;
    if (near && plan.firstInWindow) {
        const int c0 = line.alongColumns ? start : line.minorStart;
        const int r0 = line.alongColumns ? line.minorStart : start;
        if (FirstCellClears(r, cells, window, reach, c0, r0))
            visit(0, 0);
    }
    const int n = near ? plan.nearCount : plan.farCount;
    const StepRect* const rects = near ? plan.nearRects : plan.farRects;
    for (int c = 0; c < n; ++c) {
        const StepRect& rect = rects[c];
        int i0 = std::max(rect.along0 - start, 0);
        int i1 = std::min(rect.along1 - start, line.major);
        if (i0 > i1)
            continue;
        if (i0 == i1) {
            const int across = line.minorStart + line.minorStep * line.Moves(i0);
            if (across >= rect.across0 && across <= rect.across1)
                visit(i0, i0);
            continue;
        }
        if (i0 >= w0 && i1 <= w1) {
            if (rect.across1 < span.first || rect.across0 > span.last)
                continue;
            if (rect.across0 <= span.first && rect.across1 >= span.last) {
                visit(i0, i1);
                continue;
            }
        }
        line.NarrowAcross(rect.across0, rect.across1, i0, i1);
        if (i0 <= i1)
            visit(i0, i1);
    }
}

// Every blocked line of the family cleared from every region's shadows where its rules ask.
// The lines are taken from the beams, word by word in the order of the blocked line lists; a
// line of a shape takes its divisions from the shape's, worked out at initialisation.
void ClearRegionLines(const EngineStateHead& head, EngineEArea& e, const RegionReach* reaches,
                      bool yFamily) {
    const BitGridView region = Bits(e, e.scratch.bits.region);
    const int reach = e.W / 5;
    CellRect cells[kEngineERegions];
    CellRect windows[kEngineERegions];
    for (int k = 0; k < e.regionCount; ++k) {
        cells[k] = RegionCells(e.regions[k], e);
        windows[k] = RegionWindow(e.regions[k], e);
    }
    CellRect clips[kEngineERegions * kClipsPerRegion];
    const int firstWord = yFamily ? head.nX : 0;
    const int endWord = yFamily ? e.words : head.nX;
    for (int i = firstWord; i < endWord; ++i) {
        for (unsigned left = BlockedBits(head, e, i); left != 0;) {
            const int j = std::countl_zero(static_cast<std::uint16_t>(left));
            left &= ~(0x8000u >> j);
            const RegionLine l = RegionLineOf(head, e, i, j);
            int n = 0;
            for (int k = 0; k < e.regionCount; ++k) {
                // Every clip lies in the region's window: a line with no cell there leaves none.
                if (l.Reaches(windows[k]))
                    n += RegionLineClips(l, yFamily, reach, e.regions[k], cells[k], windows[k],
                                         reaches[k], clips + n);
            }
            if (n == 0)
                continue;
            const std::span<const CellRect> each(clips, static_cast<std::size_t>(n));
            if (l.counted)
                ClearCountedLineWithinEach(region, l.line, each);
            else
                ClearBitLineWithinEach(region, l.c0, l.r0, l.c1, l.r1, each);
        }
    }
}

// A region's reach as one byte, to tell whether it changed.
std::uint8_t ReachBits(const RegionReach& r) {
    return static_cast<std::uint8_t>(r.cells | r.firstRow << 1 | r.firstCol << 2 | r.left << 3 |
                                     r.right << 4 | r.top << 5 | r.bottom << 6);
}

// Whether the last frame counted a region at the same place with the same reach.
bool CountedBefore(const EngineEArea& e, const RegionRect& r, std::uint8_t reach) {
    if (!e.regionCountsKept)
        return false;
    for (int m = 0; m < e.countedRegionCount; ++m) {
        const RegionRect& c = e.countedRegions[m];
        if (c.x0 == r.x0 && c.y0 == r.y0 && c.x1 == r.x1 && c.y1 == r.y1 &&
            e.countedReach[m] == reach)
            return true;
    }
    return false;
}

// Whether a bit of `set` lies from first to last.
bool AnyBitIn(const BitRowSet& set, int first, int last) {
    for (int k = first / kBitsPerWord; k <= last / kBitsPerWord; ++k) {
        const std::uint64_t bits =
            BlocksOf(k == first / kBitsPerWord ? first % kBitsPerWord : 0,
                     k == last / kBitsPerWord ? last % kBitsPerWord : kBitsPerWord - 1);
        if ((set[k] & bits) != 0)
            return true;
    }
    return false;
}

// Whether every line of a family that reaches a window of a region `extent` cells long along
// the family's axis is near the region (NearRegion, `reach`). A line far from it passes both
// of the region's ends on one side at one end and reaches the window at the other: the region
// and the line's own reach are then both longer than `reach` less 2.
bool EveryLineNear(int extent, int widestReach, int reach) {
    return extent <= reach - 2 || widestReach <= reach - 2;
}

// Whether region r's counts follow from the blocked beams' counts alone (FillRegionCounts):
// every line that reaches its window is near the region and starts before the window on its
// way, and the region itself does not start before the image, so that the rectangles each line
// clears (RegionClips) are those of every line that steps the same way.
bool CountsFollowFromImages(const EngineEArea& e, const RegionRect& r, CellRect window, int reach) {
    return r.x0 >= 0 && r.y0 >= 0 && EveryLineNear(r.x1 - r.x0, e.widestReach[0], reach) &&
           EveryLineNear(r.y1 - r.y0, e.widestReach[1], reach) &&
           !AnyBitIn(e.steepStartRows, window.row0, window.row1) &&
           !AnyBitIn(e.flatStartCols, window.col0, window.col1);
}

// Region r's counts (CountsFollowFromImages) from the blocked beams' counts, into a window that
// holds no `cleared` bit: on each cell of the rectangles a line down the rows clears, the
// blocked beams down the rows that cross it (the coverage less the lit image less the flat
// ones); on those a flat line clears, the flat ones. No line counts on the window's other
// cells, which keep what they held: their counts are never read while the region stays.
void FillRegionCounts(EngineEArea& e, const RegionRect& r, CellRect cells, CellRect window,
                      const RegionReach& reach, const BitGridView& cleared) {
    const std::ptrdiff_t stride = e.stride;
    const auto add = [&](CellRect clip, bool steep) {
        const int width = clip.col1 - clip.col0 + 1;
        for (int row = clip.row0; row <= clip.row1; ++row) {
            const std::ptrdiff_t at = row * stride + clip.col0;
            std::uint8_t* __restrict const out = e.regionCounts + at;
            const std::uint8_t* __restrict const coverage = e.coverage + at;
            const std::uint8_t* __restrict const lit = e.work + at;
            const std::uint8_t* __restrict const flat = e.flatBlocked + at;
            if (steep) {
                for (int c = 0; c < width; ++c)
                    out[c] = static_cast<std::uint8_t>(out[c] + coverage[c] - lit[c] - flat[c]);
            } else {
                for (int c = 0; c < width; ++c)
                    out[c] = static_cast<std::uint8_t>(out[c] + flat[c]);
            }
        }
    };
    CellRect clips[2 * kClipsPerRegion];
    bool steepClip[2 * kClipsPerRegion];
    int n = 0;
    // Any start before the window gives the same rectangles.
    for (const bool steep : {true, false}) {
        ForEachNearClip(r, cells, window, reach, steep, steep ? window.row0 - 1 : window.col0 - 1,
                        [&](bool matters, CellRect clip) {
                            if (matters && clip.col0 <= clip.col1 && clip.row0 <= clip.row1) {
                                steepClip[n] = steep;
                                clips[n++] = clip;
                            }
                        });
    }
    // The rectangles of the two ways may share cells: all are cleared before either counts, and
    // their bits set once both have.
    for (int c = 0; c < n; ++c)
        FillRect(Bytes(e, e.regionCounts), clips[c], 0);
    for (int c = 0; c < n; ++c)
        add(clips[c], steepClip[c]);
    for (int c = 0; c < n; ++c)
        OrBitsOfNonzeroBytesIn(e.regionCounts, stride, cleared, clips[c]);
}

// BlockedBits of words first..first+3, word `first` in the low bits, 0 past the last word.
std::uint64_t BlockedGroup(const EngineStateHead& head, const EngineEArea& e, int first) {
    if (FourWordsAt(e, first))
        return FourBlockedBits(head, e, first);
    std::uint64_t group = 0;
    for (int i = first; i < e.words; ++i)
        group |= std::uint64_t{BlockedBits(head, e, i)} << (16 * (i - first));
    return group;
}

// The blocked bits the region counts were last counted for, of the same words.
std::uint64_t CountedGroup(const EngineEArea& e, int first) {
    std::uint64_t group = 0;
    for (int i = first; i < std::min(first + 4, e.words); ++i)
        group |= std::uint64_t{e.regionCounted[i]} << (16 * (i - first));
    return group;
}

void KeepCountedGroup(EngineEArea& e, int first, std::uint64_t group) {
    for (int i = first; i < std::min(first + 4, e.words); ++i)
        e.regionCounted[i] = static_cast<std::uint16_t>(group >> (16 * (i - first)));
}

// Every blocked line counted on the cells it clears from each region's shadows where its rules
// ask (RegionClips), into the region counts and their `cleared` bits. A region the last frame
// counted too (the same rectangle and reach) has each line clear the same cells as then: there
// only the beams blocked or lit since are counted in or out. Any other region is counted afresh
// from every blocked line, or from the images where they are exact and its counts follow from
// them (FillRegionCounts). The lines are taken from the beams; a line of a shape takes its
// divisions from the shape's, worked out at initialisation.
// When many beams changed since the last carve (a jump, noise), the counts would hardly be kept:
// every region is then counted afresh from the images, which costs less than clearing the lines
// from bits (ClearRegionLines), and where some region cannot be, nothing is counted and the
// answer is false, for counting a line in bytes costs more than clearing it.
bool CountRegionLines(const EngineStateHead& head, EngineEArea& e, const RegionReach* reaches,
                      BeamChanges changes) {
    const BitGridView cleared = Bits(e, e.scratch.bits.cleared);
    const BeamCoverView cover{e.regionCounts, e.stride, cleared};
    const int reach = e.W / 5;
    // Regions counted afresh from the blocked beams' counts, where the lit image and the flat
    // counts are exact on their windows, rather than from the lines.
    const bool fromImages = e.flatBlocked != nullptr && e.litReady && e.coverFits;
    if (kRegionCountCost * changes.changed > changes.blocked) {
        bool everyFromImages = fromImages;
        for (int k = 0; k < e.regionCount && everyFromImages; ++k)
            everyFromImages =
                CountsFollowFromImages(e, e.regions[k], RegionWindow(e.regions[k], e), reach);
        // No region is kept: each is counted afresh.
        e.regionCountsKept = 0;
        if (!everyFromImages)
            return false;
    }
    CellRect cells[kEngineERegions];
    // Regions past the frame's have an empty window.
    CellRect windows[kEngineERegions];
    std::fill_n(windows, kEngineERegions, CellRect{0, 0, -1, -1});
    bool afresh[kEngineERegions];
    unsigned afreshRegions = 0;
    for (int k = 0; k < e.regionCount; ++k) {
        const RegionRect& r = e.regions[k];
        cells[k] = RegionCells(r, e);
        windows[k] = RegionWindow(r, e);
        afresh[k] = !CountedBefore(e, r, ReachBits(reaches[k]));
        afreshRegions |= afresh[k] ? 1u << k : 0u;
    }
    const unsigned allRegions = (1u << e.regionCount) - 1;
    const unsigned keptRegions = allRegions & ~afreshRegions;
    unsigned filledRegions = 0;
    for (int k = 0; k < e.regionCount; ++k) {
        e.countedRegions[k] = e.regions[k];
        e.countedReach[k] = ReachBits(reaches[k]);
        if (afresh[k]) {
            // The windows of one frame's regions never share a cell: nothing else counts here.
            FillBitRect(cleared, windows[k], false);
            if (fromImages && CountsFollowFromImages(e, e.regions[k], windows[k], reach)) {
                FillRegionCounts(e, e.regions[k], cells[k], windows[k], reaches[k], cleared);
                filledRegions |= 1u << k;
            } else {
                FillRect(Bytes(e, e.regionCounts), windows[k], 0);
            }
        }
    }
    afreshRegions &= ~filledRegions;
    const bool anyAfresh = afreshRegions != 0;
    const unsigned lineRegions = allRegions & ~filledRegions;
    e.countedRegionCount = e.regionCount;
    e.regionCountsKept = 1;
    const auto flip = [&](int col, int row) {
        const auto at = static_cast<unsigned>(col);  // inside the image
        cleared.Row(row)[at / kBitsPerWord] ^= std::uint64_t{1} << (at % kBitsPerWord);
    };
    const auto countIn = [](std::uint8_t& count) { return count++ == 0; };
    const auto countOut = [](std::uint8_t& count) { return --count == 0; };
    // The clips of the lines each family's lines run as: the X family down the rows from one row,
    // the Y family along the columns from one column.
    RegionClipPlan plans[kEngineERegions][2];
    for (int k = 0; k < e.regionCount; ++k) {
        plans[k][0] = PlanRegionClips(e.regions[k], cells[k], windows[k], reaches[k], false,
                                      std::min(e.xLineEmitY, e.xLineRecvY));
        plans[k][1] = PlanRegionClips(e.regions[k], cells[k], windows[k], reaches[k], true,
                                      std::min(e.yLineEmitX, e.yLineRecvX));
    }
    CellRect clips[kClipsPerRegion];
    // Four words at a time, their lines in any order (the counts add up alike): most words of a
    // frame that only counts the changes have none, and a frame that counts regions afresh has
    // a few lines in most words.
    for (int first = 0; first < e.words; first += 4) {
        const std::uint64_t now = BlockedGroup(head, e, first);
        const std::uint64_t before = CountedGroup(e, first);
        if (now == before && !anyAfresh)
            continue;
        KeepCountedGroup(e, first, now);
        for (std::uint64_t left = anyAfresh ? (now | before) : (now ^ before); left != 0;
             left &= left - 1) {
            const int at = std::countr_zero(left);
            // Slot j of a word is its bit 15 - j.
            const int i = first + at / kEngineESlots;
            const int j = kEngineESlots - 1 - at % kEngineESlots;
            const bool yFamily = i >= head.nX;
            const bool blocked = ((now >> at) & 1) != 0;
            const bool was = ((before >> at) & 1) != 0;
            // A line blocked since the last count counts in everywhere its lines count; one
            // blocked then and now only where the regions are counted afresh; one lit since
            // counts out of the rest.
            const unsigned counted = blocked ? (was ? afreshRegions : lineRegions) : keptRegions;
            if (counted == 0)
                continue;
            // Every clip lies in the region's window: a line with no cell there leaves none.
            const BeamCells ends = BeamCellsOf(e, yFamily, e.beams[i][j]);
            const CellRect box{std::min(ends.c0, ends.c1), std::min(ends.r0, ends.r1),
                               std::max(ends.c0, ends.c1), std::max(ends.r0, ends.r1)};
            // Every region tried, with no branch on which a line reaches.
            unsigned reached = 0;
            for (int k = 0; k < kEngineERegions; ++k)
                reached |= static_cast<unsigned>(OverlapBit(windows[k], box)) << k;
            reached &= counted;
            if (reached == 0)
                continue;
            const RegionLine l = RegionLineOf(head, e, i, j);
            for (unsigned m = reached; m != 0; m &= m - 1) {
                const int k = std::countr_zero(m);
                if (l.counted) {
                    const bool near = LineNearRegion(l, yFamily, reach, e.regions[k]);
                    // Half the runs are a single cell (a rectangle one cell thin across the line).
                    const auto count = [&](int i0, int i1, auto step) {
                        if (i0 == i1)
                            CountPreparedStep(cover, l.line, i0, step, flip);
                        else if (l.line.alongColumns)
                            ForEachPreparedRowRun(l.line, i0, i1, [&](int row, int c0, int c1) {
                                CountRowRun(cover, row, c0, c1, blocked);
                            });
                        else
                            WalkPreparedSteps(cover, l.line, i0, i1, step, flip);
                    };
                    const RegionClipPlan* plan = &plans[k][l.line.alongColumns ? 1 : 0];
                    RegionClipPlan own;
                    if (plan->start != l.line.majorStart) {
                        own = PlanRegionClips(e.regions[k], cells[k], windows[k], reaches[k],
                                              l.line.alongColumns, l.line.majorStart);
                        plan = &own;
                    }
                    ForEachRegionRun(l.line, near, *plan, e.regions[k], cells[k], windows[k],
                                     reaches[k], [&](int i0, int i1) {
                                         if (blocked)
                                             count(i0, i1, countIn);
                                         else
                                             count(i0, i1, countOut);
                                     });
                    continue;
                }
                if (!l.Reaches(windows[k]))
                    continue;
                const int n = RegionLineClips(l, yFamily, reach, e.regions[k], cells[k], windows[k],
                                              reaches[k], clips);
                for (int c = 0; c < n; ++c) {
                    if (blocked)
                        WalkBeamCounts(cover, l.c0, l.r0, l.c1, l.r1, clips[c], countIn, flip);
                    else
                        WalkBeamCounts(cover, l.c0, l.r0, l.c1, l.r1, clips[c], countOut, flip);
                }
            }
        }
    }
    return true;
}

// The bands of the lit image the regions' windows meet: only their shadows are read.
std::uint64_t BandsOfWindows(const EngineEArea& e) {
    std::uint64_t bands = 0;
    for (int k = 0; k < e.regionCount; ++k) {
        const CellRect window = RegionWindow(e.regions[k], e);
        if (window.col1 < window.col0 || window.row1 < window.row0)
            continue;
        for (int band = window.row0 / kLitBand; band <= window.row1 / kLitBand; ++band)
            bands |= std::uint64_t{1} << band;
    }
    return bands;
}

// The stale blocks of the lit image within the regions' windows made exact: each band's runs of
// them as rectangles, a run under the same run of the band above in the same rectangle, all
// brought up to date together.
void RefreshWindows(const EngineStateHead& head, EngineEArea& e) {
    CellRect rects[kRefreshRects];
    int count = 0;
    for (int k = 0; k < e.regionCount; ++k) {
        const CellRect window = RegionWindow(e.regions[k], e);
        if (window.col1 < window.col0 || window.row1 < window.row0)
            continue;
        const std::uint64_t blocks = BlocksOf(window.col0 / kLitBlock, window.col1 / kLitBlock);
        for (int band = window.row0 / kLitBand; band <= window.row1 / kLitBand; ++band) {
            std::uint64_t stale = e.litStale[band] & blocks;
            e.litStale[band] &= ~stale;
            while (stale != 0) {
                const int first = std::countr_zero(stale);
                const int last = first + std::countr_one(stale >> first) - 1;
                stale &= ~BlocksOf(first, last);
                const CellRect rect{first * kLitBlock, band * kLitBand,
                                    std::min(last * kLitBlock + kLitBlock - 1, e.W - 1),
                                    std::min(band * kLitBand + kLitBand - 1, e.H - 1)};
                CellRect* const above = count > 0 ? &rects[count - 1] : nullptr;
                if (above != nullptr && above->col0 == rect.col0 && above->col1 == rect.col1 &&
                    above->row1 + 1 == rect.row0) {
                    above->row1 = rect.row1;
                    continue;
                }
                if (count == kRefreshRects) {
                    RefreshLitRects(head, e, rects, count);
                    count = 0;
                }
                rects[count++] = rect;
            }
        }
    }
    if (count > 0)
        RefreshLitRects(head, e, rects, count);
}

int CarveRegionsInBits(EngineState& state) {
    EngineEArea& e = *state.family.e;
    const BeamChanges changes = UpdateShadows(state, BandsOfWindows(e));
    // The lit image kept by the walks is read within the windows alone.
    if (e.litReady)
        RefreshWindows(state.head, e);
    // The lit image fills the work image: the byte carve clears it whole before its regions.
    e.workDirty[0] = WholeImage(e);
    e.workDirtyCount = 1;
    RegionReach reaches[kEngineERegions];
    for (int k = 0; k < e.regionCount; ++k)
        reaches[k] = ReachOf(e, e.regions[k]);
    if (CountRegionLines(state.head, e, reaches, changes)) {
        for (int k = 0; k < e.regionCount; ++k)
            StartRegionShadows(e, e.regions[k], true);
    } else {
        for (int k = 0; k < e.regionCount; ++k)
            StartRegionShadows(e, e.regions[k], false);
        ClearRegionLines(state.head, e, reaches, false);
        ClearRegionLines(state.head, e, reaches, true);
    }
    const BitGridView region = Bits(e, e.scratch.bits.region);
    const BitGridView touch = Bits(e, e.scratch.bits.touch);
    const BitGridView visited = Bits(e, e.scratch.bits.visited);
    // Per region, the rows its erosion leaves touch cells on.
    BitRowSet touchRows[kEngineERegions];
    const auto clearTouchRows = [&](const BitRowSet& rows, CellRect within) {
        ForEachRowRun(rows, within.row0, within.row1, [&](int first, int last) {
            FillBitRect(touch, CellRect{within.col0, first, within.col1, last}, false);
        });
    };
    // The touch image cleared: only on the rows the last carve left touch cells on, when it
    // is known to hold none elsewhere (a random frame's touch cells lie on few rows).
    if (e.touchOnRows)
        clearTouchRows(e.touchRows, WholeImage(e));
    else
        FillBits(touch, false);
    e.touchOnRows = 0;
    const auto erode = [&](int k) {
        const RegionRect& r = e.regions[k];
        ClearRows(touchRows[k]);
        MarkBitsCross2(region, touch, CellRect{r.x0, r.y0, r.x1 - 2, r.y1 - 2}, &touchRows[k]);
    };
    for (int k = 0; k < e.regionCount; ++k)
        erode(k);
    if (e.shadowsPending) {
        // As for the whole image: the Y family taken out near the regions' touch cells, their
        // cells' shadows narrowed to the exact ones there, and the erosion run again.
        e.shadowsPending = 0;
        NeededBlocks& needed = e.neededBlocks;
        needed = NeededBlocks{};
        for (int k = 0; k < e.regionCount; ++k)
            AddBlocksNear(touch, RegionRing(e.regions[k], e), needed);
        if (AnyBlock(needed)) {
            CompleteShadows(e, needed);
            const BitGridView shadow = Bits(e, e.scratch.bits.shadow);
            for (int k = 0; k < e.regionCount; ++k) {
                const CellRect cells = RegionCells(e.regions[k], e);
                for (int row = cells.row0; row <= cells.row1; ++row)
                    for (int w = cells.col0 / kBitsPerWord;
                         cells.col0 <= cells.col1 && w <= cells.col1 / kBitsPerWord; ++w)
                        region.Row(row)[w] &= shadow.Row(row)[w] | ~RectWord(cells, row, w);
                clearTouchRows(touchRows[k], RegionRing(e.regions[k], e));
                erode(k);
            }
        }
    }
    int count = 0;
    for (int k = 0; k < e.regionCount; ++k) {
        const RegionRect r = e.regions[k];
        // The walks stay on the region's eroded cells, which a ring of empty cells encloses,
        // and read the visited marks only there: the marks are cleared on the rows of those
        // cells alone, and only those rows are scanned.
        const CellRect ring = RegionRing(r, e);
        ForEachRowRun(touchRows[k], ring.row0, ring.row1, [&](int first, int last) {
            FillBitRect(visited, CellRect{ring.col0, first, ring.col1, last}, false);
        });
        count =
            TraceTouches(e, CellRect{r.x0 + 1, r.y0 + 1, r.x1 - 1, r.y1 - 1}, count, &touchRows[k]);
    }
    ClearRows(e.touchRows);
    for (int k = 0; k < e.regionCount; ++k)
        for (int w = 0; w < kMaxRowWords; ++w)
            e.touchRows[w] |= touchRows[k][w];
    e.touchOnRows = 1;
    return count;
}

// The divisions of shape g's counted line, from its first beam (slot j of word i).
void NoteShapeDivisions(const EngineStateHead& head, EngineEArea& e, int i, int j, int g) {
    const auto [c0, r0, c1, r1] = BeamCellsOf(e, i >= head.nX, e.beams[i][j]);
    CountedLine line(c0, r0, c1, r1);
    std::uint64_t* const divisions = ShapeDivisions(e);
    divisions[g] = 0;
    divisions[kEngineEShapes + g] = 0;
    if (!line.Countable())
        return;
    line.PrepareCounting();
    divisions[g] = line.MovesDivider().Multiplier();
    divisions[kEngineEShapes + g] = line.FirstAtDivider().Multiplier();
}

}  // namespace

void GroupBeamShapes(const EngineStateHead& head, EngineEArea& e) {
    e.shapeCount = 0;
    // With four or more X beams through each pixel of a row, a pixel that no lit X beam crosses
    // is rare and its erosion rarer: the Y family is then only taken out near the few.
    const long long xBeams = std::accumulate(
        e.beamBits, e.beamBits + std::min(head.nX, e.words), 0LL,
        [](long long sum, std::uint16_t bits) { return sum + std::popcount(unsigned{bits}); });
    e.xShapesSift = xBeams >= 4LL * e.W ? 1 : 0;
    for (int i = 0; i < kEngineEMaxWords; ++i)
        std::fill_n(e.beamShape[i], kEngineESlots, kNoShape);
    std::fill(std::begin(e.shapeEmitters.words), std::end(e.shapeEmitters.words), std::uint64_t{0});
    for (int i = 0; i < e.words; ++i) {
        const bool y = i >= head.nX;
        const int extent = y ? e.H : e.W;
        for (int j = 0; j < kEngineESlots; ++j) {
            const BeamPixels p = e.beams[i][j];
            if ((e.beamBits[i] & (0x8000u >> j)) == 0)
                continue;
            const int reach = p.receiver - p.emitter;
            int g = 0;
            while (g < e.shapeCount && (e.shapeFamily[g] != y || e.shapeReach[g] != reach))
                ++g;
            if (p.emitter < 0 || p.emitter >= extent || std::abs(reach) > INT16_MAX ||
                (g == e.shapeCount && g == kEngineEShapes)) {
                e.shapeCount = 0;  // the beams are cleared one by one
                return;
            }
            if (g == e.shapeCount) {
                e.shapeFamily[g] = y ? 1 : 0;
                e.shapeReach[g] = static_cast<std::int16_t>(reach);
                if (e.frameLayout == 4)
                    NoteShapeDivisions(head, e, i, j, g);
                ++e.shapeCount;
            }
            e.beamShape[i][j] = static_cast<std::uint8_t>(g);
        }
    }
}

void NoteLineStarts(const EngineStateHead& head, EngineEArea& e) {
    std::fill(std::begin(e.steepStartRows), std::end(e.steepStartRows), std::uint64_t{0});
    std::fill(std::begin(e.flatStartCols), std::end(e.flatStartCols), std::uint64_t{0});
    e.widestReach[0] = 0;
    e.widestReach[1] = 0;
    for (int i = 0; i < e.words; ++i) {
        const bool yFamily = i >= head.nX;
        ForEachBeamLine(head, e, i, e.beamBits[i], [&](int c0, int r0, int c1, int r1) {
            const int reach = yFamily ? std::abs(r1 - r0) : std::abs(c1 - c0);
            e.widestReach[yFamily] = std::max(e.widestReach[yFamily], reach);
            // A walk starts at its lower end along its way; one that starts off the image
            // starts before every window.
            const CountedLine line(c0, r0, c1, r1);
            const int start = line.majorStart;
            std::uint64_t* const starts = line.alongColumns ? e.flatStartCols : e.steepStartRows;
            if (start >= 0 && start < kMaxRowWords * kBitsPerWord)
                starts[start / kBitsPerWord] |= std::uint64_t{1} << (start % kBitsPerWord);
        });
    }
}

void NoteCoverageDrawn(EngineState& state) {
    const EngineStateHead& head = state.head;
    EngineEArea& e = *state.family.e;
    e.litReady = 0;
    e.regionCountsKept = 0;  // the beams covered may be others
    // Every pixel a beam is drawn through counts it once: a count that passed 255 makes the
    // image's sum fall short of the pixels drawn.
    long long drawn = 0;
    int beams = 0;
    for (int i = 0; i < e.words; ++i) {
        ForEachBeamLine(head, e, i, CoveredBits(head, e, i), [&](int c0, int r0, int c1, int r1) {
            ++beams;
            const ClippedWalk w = PlanClippedWalk(c0, r0, c1, r1, WholeImage(e));
            drawn += w.steps + 1;
        });
    }
    long long sum = 0;
    bool full = false;
    for (int row = 0; row < e.H; ++row) {
        const std::uint8_t* counts = &e.coverage[row * e.stride];
        unsigned rowSum = 0;
        std::uint8_t most = 0;
        for (int col = 0; col < e.W; ++col) {
            rowSum += counts[col];
            most = std::max(most, counts[col]);
        }
        sum += rowSum;
        full = full || most == 255;
    }
    e.coverBeams = beams;
    e.coverFits = sum == drawn && !full ? 1 : 0;
    e.sparseCover = beams < kSparseBeamsPerSide * std::max(e.W, e.H) ? 1 : 0;
#if YOL_WIDE_VECTORS
    e.walkRuns = ByteMasksRun() ? 1 : 0;
#else
    e.walkRuns = 0;
#endif
}

int CarveImage(EngineState& state) {
    EngineEArea& e = *state.family.e;
    // The visited marks of the last tracing lie on the touch rows it traced.
    ClearVisited(e);
    UpdateShadows(state);
    const BitGridView touch = Bits(e, e.scratch.bits.touch);
    if (e.touchKept && !e.shadowsPending)
        ErodeChangedRows(e);
    else
        ErodeWhole(e);
    if (e.shadowsPending) {
        // Touch cells of the X family's shadows are all there can be: the Y family is taken out
        // near them, and the erosion run again.
        e.shadowsPending = 0;
        NeededBlocks& needed = e.neededBlocks;
        needed = NeededBlocks{};
        AddBlocksNear(touch, WholeImage(e), needed);
        if (AnyBlock(needed)) {
            CompleteShadows(e, needed);
            ErodeWhole(e);
        }
    }
    // From here until the shadows are drawn afresh, the touch image only needs the rows the
    // walks change.
    e.touchKept = 1;
    return TraceTouches(e, CellRect{1, 1, e.W - 1, e.H - 1}, 0, &e.touchRows);
}

int CarveImageByRegion(EngineState& state) {
    EngineEArea& e = *state.family.e;
    // The regions' carves write the touch and visited images their own way.
    e.touchKept = 0;
    // The bits stand for the byte carve's regions when no count reaches 255 and no two regions
    // share a cell of their windows.
    if (!e.coverFits || WindowsOverlap(e))
        return CarveRegionsInBytes(state);
    return CarveRegionsInBits(state);
}

}  // namespace yolusb::engines::detail
