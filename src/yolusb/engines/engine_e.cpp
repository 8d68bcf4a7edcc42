// Engine E: initialisation, the order of a frame's stages, the bookkeeping of working beams and
// the pixel-image method (coverage image, carving, erosion, outline tracing).
#include "yolusb/engines/engine_e.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>

#include "yolusb/engines/engine_e_internal.h"

namespace yolusb::engines {

using namespace detail;

namespace {

constexpr int kDeadBeamFrames = 32400;
// Layout 7 places its pixels from fixed edge distances (mm).
constexpr double kFixedEdgeLeft = 8.18;
constexpr double kFixedEdgeRight = 13.98;
constexpr double kFixedEdgeTop = 13.18;
constexpr double kFixedEdgeBottom = 8.18;

GridView Image(EngineEArea& e, std::uint8_t* cells) {
    return GridView{cells, e.stride, e.W, e.H};
}

// Where each piece of the working memory starts. Pieces start on cache lines; the bit images
// share the byte carve's scratch room, in the order the carve's images are listed.
struct MemoryPlan {
    std::size_t lines;
    std::size_t scratch;
    std::size_t coverage;
    std::size_t work;
    std::size_t support;
    std::size_t shapeDivisions;
    std::size_t regionCounts;
    std::size_t flatBlocked;
    std::size_t bitImage;  // bytes of one bit image a row of pixels to a row of words
    std::size_t columns;   // bytes of the bit image a column of pixels to a row of words
    std::size_t total;
};

constexpr std::size_t kPieceAlignment = 64;

MemoryPlan PlanMemory(int frameLayout, int words) {
    const ImageSize size = EngineEImageSize(frameLayout);
    const auto width = static_cast<std::size_t>(size.width);
    const auto height = static_cast<std::size_t>(size.height);
    const std::size_t imageBytes = width * height;
    const std::size_t beams = static_cast<std::size_t>(words) * kEngineESlots;
    MemoryPlan plan{};
    plan.bitImage =
        static_cast<std::size_t>(BitWordsFor(size.width)) * height * sizeof(std::uint64_t);
    plan.columns =
        static_cast<std::size_t>(BitWordsFor(size.height)) * width * sizeof(std::uint64_t);
    std::size_t at = 0;
    const auto take = [&at](std::size_t bytes) {
        const std::size_t start = at;
        at += (bytes + kPieceAlignment - 1) / kPieceAlignment * kPieceAlignment;
        return start;
    };
    plan.lines = take(beams * sizeof(BeamLine));
    // Layout 4's region clears keep one more bit image there (their cells with a count).
    const std::size_t bitImages = frameLayout == 4 ? 6 : 5;
    plan.scratch = take(std::max(imageBytes, bitImages * plan.bitImage + plan.columns));
    plan.coverage = take(imageBytes);
    plan.work = take(imageBytes);
    plan.support = take(beams * sizeof(LineSupport));
    // Only layout 4's region clears read the shapes' divisions.
    plan.shapeDivisions =
        take(frameLayout == 4 ? 2 * kEngineEShapes * sizeof(std::uint64_t) : std::size_t{0});
    plan.regionCounts = take(frameLayout == 4 ? imageBytes : std::size_t{0});
    plan.flatBlocked = take(frameLayout == 4 ? imageBytes : std::size_t{0});
    plan.total = at;
    return plan;
}

// Points the images and line lists into the working memory; false when it is too small.
bool AttachMemory(EngineEArea& e, int words) {
    const MemoryPlan plan = PlanMemory(e.frameLayout, words);
    if (e.memory == nullptr || e.memoryBytes < plan.total)
        return false;
    std::uint8_t* const base = e.memory;
    const auto wordsAt = [base](std::size_t offset) {
        return reinterpret_cast<std::uint64_t*>(base + offset);
    };
    e.stride = e.W;
    e.lines = reinterpret_cast<BeamLine*>(base + plan.lines);
    e.support = reinterpret_cast<LineSupport*>(base + plan.support);
    e.shapeDivisionsAt = static_cast<std::uint32_t>(plan.shapeDivisions);
    e.coverage = base + plan.coverage;
    e.work = base + plan.work;
    e.scratch.bytes = base + plan.scratch;
    EngineEBitImages& bits = e.scratch.bits;
    bits.shadow = wordsAt(plan.scratch);
    bits.region = wordsAt(plan.scratch + plan.bitImage);
    bits.touch = wordsAt(plan.scratch + 2 * plan.bitImage);
    bits.visited = wordsAt(plan.scratch + 3 * plan.bitImage);
    bits.columns = wordsAt(plan.scratch + 4 * plan.bitImage);
    bits.lit = wordsAt(plan.scratch + 4 * plan.bitImage + plan.columns);
    const bool regions = e.frameLayout == 4;
    bits.cleared = regions ? wordsAt(plan.scratch + 5 * plan.bitImage + plan.columns) : nullptr;
    e.regionCounts = regions ? base + plan.regionCounts : nullptr;
    e.flatBlocked = regions ? base + plan.flatBlocked : nullptr;
    return true;
}

std::uint16_t FrameWord(const EngineStateHead& head, int i) {
    return static_cast<std::uint16_t>(head.frame[2 * i] | head.frame[2 * i + 1] << 8);
}

std::uint16_t MaskWord(const EngineStateHead& head, int i) {
    return static_cast<std::uint16_t>(head.baseline[2 * i] | head.baseline[2 * i + 1] << 8);
}

void SetMaskWord(EngineStateHead& head, int i, std::uint16_t w) {
    head.baseline[2 * i] = static_cast<std::uint8_t>(w & 0xFF);
    head.baseline[2 * i + 1] = static_cast<std::uint8_t>(w >> 8);
}

// Light words in place, little-endian, as 16-bit values (the buffers may sit at any address).
void ReorderWordsInPlace(std::uint8_t* bytes) {
    std::uint16_t words[114];
    for (int i = 0; i < 114; ++i)
        words[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    ReorderBankedFrame(words);
    for (int i = 0; i < 114; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
}

// Layout 7 widens the right and top bands.
int BorderBandExtra(const EngineEArea& e) {
    return e.frameLayout == 7 ? 3 : 0;
}

bool ReordersFrames(const EngineEArea& e) {
    return e.frameLayout == 2 && e.bankOrder == 1;
}

void MarkImageBorders(EngineEArea& e) {
    const GridView image = Image(e, e.coverage);
    const int extra = BorderBandExtra(e);
    FillRect(image, CellRect{0, 0, e.marginLeft - 1, e.H - 1}, 255);
    FillRect(image, CellRect{e.W - e.marginRight - extra, 0, e.W - 1, e.H - 1}, 255);
    FillRect(image, CellRect{0, 0, e.W - 1, e.marginTop + extra - 1}, 255);
    FillRect(image, CellRect{0, e.H - e.marginBottom, e.W - 1, e.H - 1}, 255);
}

int RebuildCoverageImage(EngineState& state) {
    EngineEArea& e = *state.family.e;
    FillRect(Image(e, e.coverage), CellRect{0, 0, e.W - 1, e.H - 1}, 0);
    DrawValidBeams(state);
    NoteCoverageDrawn(state);
    MarkImageBorders(e);
    return 1;
}

// Four light words as they lie, word i + n in bits 16n..16n + 15: a frame's words are
// little-endian.
std::uint64_t FourWords(const std::uint8_t* bytes, int i) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t words;
        std::memcpy(&words, bytes + 2 * i, sizeof words);
        return words;
    } else {
        std::uint64_t words = 0;
        for (int b = 7; b >= 0; --b)
            words = words << 8 | bytes[2 * i + b];
        return words;
    }
}

constexpr std::uint64_t kEachWord = 0x0001'0001'0001'0001ULL;

// Sets the mask bits of beams the frame saw lit; returns how many were new.
int LearnWorkingBeams(EngineState& state) {
    EngineStateHead& head = state.head;
    const EngineEArea& e = *state.family.e;
    std::uint16_t slots = 0;
    for (int j = 0; j < kEngineESlots; ++j)
        slots = static_cast<std::uint16_t>(slots | e.beamMask[j]);
    const std::uint64_t eachSlots = slots * kEachWord;
    int learned = 0;
    for (int first = 0; first < e.words; first += 4) {
        const int end = std::min(first + 4, e.words);
        // A frame seldom shows a beam not yet learned: four words at a time pass over it.
        if (end - first == 4 &&
            (FourWords(head.frame, first) & ~FourWords(head.baseline, first) & eachSlots) == 0)
            continue;
        for (int i = first; i < end; ++i) {
            const std::uint16_t mask = MaskWord(head, i);
            const std::uint16_t fresh = static_cast<std::uint16_t>(FrameWord(head, i) & ~mask);
            if (fresh == 0)
                continue;
            const auto added = static_cast<std::uint16_t>(fresh & slots);
            if (added == 0)
                continue;
            learned += std::popcount(static_cast<unsigned>(added));
            SetMaskWord(head, i, static_cast<std::uint16_t>(mask | added));
        }
    }
    return learned;
}

// Moves each working beam's dead-beam counter on: one more frame dark, back to 0 where its beam
// is lit or not working; returns the highest counter.
inline std::uint16_t CountDarkFrames(const EngineStateHead& head, EngineEArea& e) {
    // The slots' bits held apart from the counters, which could otherwise be them: the counters'
    // loop runs a vector of slots at a time.
    std::uint16_t slotBits[kEngineESlots];
    std::copy_n(e.beamMask, kEngineESlots, slotBits);
    // Each slot's highest counter over the words, gathered a vector at a time.
    std::uint16_t most[kEngineESlots] = {};
    for (int i = 0; i < e.words; ++i) {
        const auto dark = static_cast<std::uint16_t>(MaskWord(head, i) & ~FrameWord(head, i));
        std::uint16_t* const counters = e.deadBeamCounter[i];
        // Every slot's counter moves on without a branch: whether a word has a dark beam
        // follows the touches, no pattern a branch could guess.
        for (int j = 0; j < kEngineESlots; ++j) {
            const std::uint16_t keep = (dark & slotBits[j]) != 0 ? 0xFFFF : 0;
            const auto next = static_cast<std::uint16_t>((counters[j] + 1) & keep);
            counters[j] = next;
            most[j] = std::max(most[j], next);
        }
    }
    return *std::max_element(most, most + kEngineESlots);
}

std::uint16_t CountDarkFramesPortable(const EngineStateHead& head, EngineEArea& e) {
    return CountDarkFrames(head, e);
}

#if YOL_WIDE_VECTORS
// A word's sixteen counters in one vector.
[[gnu::target("avx2")]] std::uint16_t CountDarkFramesAvx2(const EngineStateHead& head,
                                                          EngineEArea& e) {
    return CountDarkFrames(head, e);
}
#endif

bool ExpireDeadBeams(EngineState& state) {
    EngineStateHead& head = state.head;
    EngineEArea& e = *state.family.e;
#if YOL_WIDE_VECTORS
    const std::uint16_t most = VectorWidthRuns(VectorWidth::kAvx2)
                                   ? CountDarkFramesAvx2(head, e)
                                   : CountDarkFramesPortable(head, e);
#else
    const std::uint16_t most = CountDarkFramesPortable(head, e);
#endif
    // A beam that expires is rare: only then are the words read again for it.
    if (most < kDeadBeamFrames)
        return false;
    bool changed = false;
    for (int i = 0; i < e.words; ++i) {
        std::uint16_t mask = MaskWord(head, i);
        std::uint16_t* const counters = e.deadBeamCounter[i];
        bool expired = false;
        for (int j = 0; j < kEngineESlots; ++j) {
            if (counters[j] >= kDeadBeamFrames) {
                mask = static_cast<std::uint16_t>(mask & ~e.beamMask[j]);
                counters[j] = 0;
                expired = true;
            }
        }
        if (expired) {
            SetMaskWord(head, i, mask);
            changed = true;
        }
    }
    return changed;
}

}  // namespace

std::size_t EngineEMemoryBytes(int frameLayout, int nX, int nY) {
    const long long words = static_cast<long long>(nX) + nY;
    if (nX < 2 || nY < 2 || words > kEngineEMaxWords)
        return 0;
    return PlanMemory(frameLayout & 7, static_cast<int>(words)).total;
}

ImageSize EngineEImageSize(int frameLayout) {
    switch (frameLayout) {
        case 4:
            return {1617, 1101};
        case 1:
        case 2:
        case 7:
            return {539, 367};
        case 6:
            return {269, 183};
        default:
            return {808, 550};
    }
}

namespace detail {

int PixelColumn(const EngineStateHead& head, const EngineEArea& e, double t) {
    return static_cast<int>((e.edgeLeft / head.pitchX + t) * e.pixScaleX);
}

int PixelRow(const EngineStateHead& head, const EngineEArea& e, double t) {
    return static_cast<int>((head.invalidTop / head.pitchY + t) * e.pixScaleY);
}

CellRect InsideBorderBands(const EngineEArea& e) {
    const int extra = BorderBandExtra(e);
    return CellRect{e.marginLeft, e.marginTop + extra, e.W - e.marginRight - extra - 1,
                    e.H - e.marginBottom - 1};
}

}  // namespace detail

namespace {

bool FiniteAll(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

void SetMargins(const EngineStateHead& head, EngineEArea& e) {
    // Layout 7 bands its image by fixed edge distances; a band wider than the device's own edge
    // would cover its outermost lights (bring-up leaves the bottom edge at 0), so no band
    // reaches past the device's edge.
    const bool fixed = e.frameLayout == 7;
    e.bandLeft = fixed ? std::min(kFixedEdgeLeft, e.edgeLeft) : e.edgeLeft;
    e.bandRight = fixed ? std::min(kFixedEdgeRight, e.edgeRight) : e.edgeRight;
    const double top = head.invalidTop;  // packed field: by value
    e.bandTop = fixed ? std::min(kFixedEdgeTop, top) : top;
    e.bandBottom = fixed ? std::min(kFixedEdgeBottom, e.edgeBottom) : e.edgeBottom;
    e.marginLeft = static_cast<int>(e.bandLeft / head.pitchX * e.pixScaleX);
    e.marginRight = static_cast<int>(e.bandRight / head.pitchX * e.pixScaleX);
    e.marginTop = static_cast<int>(e.bandTop / head.pitchY * e.pixScaleY);
    e.marginBottom = static_cast<int>(e.bandBottom / head.pitchY * e.pixScaleY);
}

void SetInsets(const EngineStateHead& head, EngineEArea& e) {
    e.insetLeft /= head.pitchX;
    e.insetRight /= head.pitchX;
    e.insetTop /= head.pitchY;
    e.insetBottom /= head.pitchY;
    if (!e.activeAreaMode)
        return;
    if (e.frameLayout == 5) {
        e.insetLeft = e.insetRight = (head.pitchX * (head.nX - 1) - 521) / (2 * head.pitchX);
        e.insetTop = e.insetBottom = (head.pitchY * (head.nY - 1) - 293) / (2 * head.pitchY);
    } else if (e.frameLayout == 6) {
        e.insetLeft = e.insetRight = e.insetTop = e.insetBottom = 1.0;
    }
    // An active area without extent would divide by nothing: the mapping is off then.
    if (!((head.nX - 1) - (e.insetLeft + e.insetRight) > 0) ||
        !((head.nY - 1) - (e.insetTop + e.insetBottom) > 0)) {
        e.activeAreaMode = 0;
    }
}

// Pixel ends of every beam of the layout.
void PlaceBeams(const EngineStateHead& head, EngineEArea& e) {
    for (int i = 0; i < kEngineEMaxWords; ++i) {
        e.beamBits[i] = 0;
        for (int j = 0; j < kEngineESlots; ++j)
            e.beams[i][j] = BeamPixels{0, kNoBeam};
    }
    for (int i = 0; i < e.words; ++i) {
        for (int j = 0; j < kEngineESlots; ++j) {
            const BeamEnds b = BeamOf(e.frameLayout, e.bankOrder, head.nX, head.nY, i, j);
            if (b.receiver == kNoBeam)
                continue;
            const auto place = [&](int t) {
                const int p = b.yFamily ? PixelRow(head, e, t) : PixelColumn(head, e, t);
                return static_cast<std::int16_t>(std::clamp(p, -30000, 30000));
            };
            e.beams[i][j] = BeamPixels{place(b.emitter), place(b.receiver)};
            e.beamBits[i] = static_cast<std::uint16_t>(e.beamBits[i] | 0x8000u >> j);
        }
    }
}

}  // namespace

bool TouchEngineE_Init(EngineState& state) {
    EngineStateHead& head = state.head;
    EngineEArea& e = *state.family.e;
    e.ready = 0;
    if (e.bankOrder > 1)
        e.bankOrder = 0;
    e.frameLayout &= 7;
    const long long words = static_cast<long long>(head.nX) + head.nY;
    if (head.nX < 2 || head.nY < 2 || words > kEngineEMaxWords ||
        static_cast<long long>(head.bufferBytes) < 2 * words || head.frame == nullptr ||
        head.baseline == nullptr) {
        return false;
    }
    if (!(head.pitchX > 0) || !(head.pitchY > 0) ||
        !FiniteAll({head.pitchX, head.pitchY, head.invalidTop, e.edgeLeft, e.edgeRight,
                    e.edgeBottom, e.insetLeft, e.insetRight, e.insetTop, e.insetBottom})) {
        return false;
    }
    if (!LayoutFitsLights(e.frameLayout, e.bankOrder, head.nX, head.nY))
        return false;
    const ImageSize size = EngineEImageSize(e.frameLayout);
    e.W = size.width;
    e.H = size.height;
    e.words = static_cast<int>(words);
    if (!AttachMemory(e, e.words))
        return false;
    e.imageReady = 0;
    e.smoothingWeight = 0.7;
    e.velocityWindow = 15.0;
    head.scaleX = 32767.0 / (head.nX - 1);
    head.scaleY = 32767.0 / (head.nY - 1);
    if (head.smoothWindow == 0)
        head.smoothWindow = 1;
    if (e.maxContacts == 0)
        e.maxContacts = 6;
    e.maxContacts = std::min<std::uint8_t>(e.maxContacts, kMaxCandidates);
    const double spanX = (e.edgeLeft + e.edgeRight) / head.pitchX + head.nX - 1;
    const double spanY = (head.invalidTop + e.edgeBottom) / head.pitchY + head.nY - 1;
    if (!(spanX > 0) || !(spanY > 0))
        return false;
    e.pixScaleX = (e.W - 1) / spanX;
    e.pixScaleY = (e.H - 1) / spanY;
    SetMargins(head, e);
    // Negative edge distances put beam ends outside the image, where drawing clips them; a
    // touch area narrower than a pixel between the margins has nothing to map.
    if (e.W - e.marginLeft - e.marginRight - 1 < 1 || e.H - e.marginTop - e.marginBottom - 1 < 1) {
        return false;
    }
    SetInsets(head, e);
    e.cornerLeft = e.marginLeft;
    e.cornerRight = e.marginRight;
    e.cornerTop = e.marginTop;
    e.cornerBottom = e.marginBottom;
    const bool xFromTop = (head.layout & 2) != 0;
    const bool yFromLeft = (head.layout & 1) != 0;
    e.xLineEmitY = xFromTop ? 0 : e.H - 1;
    e.xLineRecvY = xFromTop ? e.H - 1 : 0;
    e.yLineEmitX = yFromLeft ? 0 : e.W - 1;
    e.yLineRecvX = yFromLeft ? e.W - 1 : 0;
    const int slots = e.frameLayout == 4 ? 11 : kEngineESlots;
    for (int j = 0; j < kEngineESlots; ++j)
        e.beamMask[j] = j < slots ? static_cast<std::uint16_t>(0x8000u >> j) : 0;
    e.straightSlot = e.frameLayout == 4 ? 5 : (e.frameLayout == 2 && e.bankOrder == 0 ? 7 : -1);
    e.minimumOutline = e.frameLayout == 7 ? 8 : (e.W > 1000 ? 5 : 3);
    e.yLineBase = kEngineESlots * head.nX;
    e.workDirty[0] = CellRect{0, 0, e.W - 1, e.H - 1};
    e.workDirtyCount = 1;
    e.litReady = 0;
    e.touchKept = 0;
    e.touchOnRows = 0;
    e.coverFits = 0;
    e.regionCountsKept = 0;
    PlaceBeams(head, e);
    GroupBeamShapes(head, e);
    NoteLineStarts(head, e);
    e.newBeamCount = 0;
    e.confirmCount = 4;
    for (int i = 0; i < kEngineETracks; ++i) {
        e.active[i] = 0;
        e.updated[i] = 0;
    }
    ComputeHomography(e.homography);
    e.ready = 1;
    return true;
}

std::uint8_t TouchEngineE_ProcessFrame(EngineState& state) {
    EngineStateHead& head = state.head;
    EngineEArea& e = *state.family.e;
    if (!e.ready)
        return 0;
    if (ReordersFrames(e)) {
        // The geometry reads both words in bank order: the frame each time, the baseline once
        // when it was taken.
        ReorderWordsInPlace(head.frame);
        if (e.rebuildRequest != 0)
            ReorderWordsInPlace(head.baseline);
    }
    if (e.imageReady == 0 || e.rebuildRequest != 0) {
        e.imageReady = static_cast<std::uint8_t>(RebuildCoverageImage(state));
        e.rebuildRequest = 0;
    }
    e.newBeamCount += LearnWorkingBeams(state);
    if (e.newBeamCount > 0 || ExpireDeadBeams(state)) {
        e.newBeamCount = 0;
        RebuildCoverageImage(state);
    }
    const bool enough = BuildBlockedLines(state);
    int blobs = 0;
    if (enough)
        blobs = e.frameLayout == 4 ? CarveImageByRegion(state) : CarveImage(state);
    e.blobCount = blobs;
    int n = ExtractCandidates(state, blobs);
    n = PruneCandidatesByBeams(state, n);
    n = MergeNearCandidates(state, n);
    n = ConfirmCandidatesByBeams(state, n);
    if (e.coarseCount < 2) {
        SuppressFarFromCoarse(state, n);
        e.suppressedCount = CompactCandidates(state, n, e.suppressedCount);
    }
    if (n == 0 && e.xLineCount >= 1 && e.yLineCount >= 1) {
        TouchCandidate point{};
        if (SingleTouchFromIntersections(state, point) == 1) {
            const double x = point.x;  // packed fields: by value
            const double y = point.y;
            point.x = std::clamp(x, static_cast<double>(e.marginLeft),
                                 static_cast<double>(e.W - e.marginRight - 1));
            point.y = std::clamp(y, static_cast<double>(e.marginTop),
                                 static_cast<double>(e.H - e.marginBottom - 1));
            point.flag = kKept;
            e.candidates[1] = point;
            n = 1;
        }
    }
    ToLightUnits(state, n);
    const std::uint8_t count = TrackTouchesE(state, n);
    head.pointCount = count;
    if (e.activeAreaMode) {
        MapToActiveArea(state);
        if (e.frameLayout == 5)
            CorrectPerspective(state);
    }
    return count;
}

const TouchCandidate& EngineEOutputRecord(const EngineState& state, int slot) {
    return state.family.e->outRecord[std::clamp(slot, 0, kEngineETracks - 1)];
}

}  // namespace yolusb::engines
