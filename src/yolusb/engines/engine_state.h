// Per-device state of the touch engines: a common head that bring-up fills and the frame
// pipeline reads, and the private area of the device's engine family. The head lives in the
// device context; the area is allocated once at bring-up; engines never allocate.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yolusb/engines/beam_geometry.h"
#include "yolusb/engines/bit_grid_ops.h"
#include "yolusb/engines/engine_cd_area.h"
#include "yolusb/engines/engine_e_area.h"
#include "yolusb/engines/grid_ops.h"

namespace yolusb::engines {

inline constexpr int kEngineSlots = 20;
inline constexpr int kMaxCandidates = 10;
inline constexpr std::size_t kFrameBufferBytes = 2048;

#pragma pack(push, 1)
struct EngineStateHead {
    std::int32_t nX;     // lights along the horizontal sides
    std::int32_t nY;     // lights along the vertical sides
    std::int32_t group;  // scan interval
    // The four words after the scan interval are each family's own.
    union {
        // Engine A: the screen's scan method, as bring-up found it.
        std::uint32_t scanMethod;
        // Engine C: the frame byte where each diagonal beam array starts, by `detail::Diagonal`;
        // every frame's preparation sets them from the light counts.
        std::uint32_t diagonalStart[4];
    };
    double pitchX;                   // mm
    double pitchY;                   // mm
    double invalidLeft;              // mm beyond the first horizontal light
    double invalidTop;               // mm beyond the first vertical light
    std::uint32_t unusedEngineWord;  // kept for the head's layout; no engine uses it
    std::int32_t reserved;
    std::uint8_t layout;
    std::uint8_t modelL;
    double scaleX;  // light index -> 0..32767
    double scaleY;
    // The frame's shadow runs on the horizontal and on the vertical side, at most 255 each
    // (engine C: its shadow records of each axis).
    std::uint8_t runCountX;
    std::uint8_t runCountY;
    std::int32_t outX[kEngineSlots];
    std::int32_t outY[kEngineSlots];
    std::uint8_t outState[kEngineSlots];
    // Engine C: the slots whose tracked touch this frame reports, which outState follows
    // (engine E clears them).
    std::uint8_t slotReported[kEngineSlots];
    std::uint32_t pointCount;   // engines C, D and E: the touch points of the last frame
    std::uint8_t smoothWindow;  // frames; the engines read 0 as 1
    std::int32_t widthMm;
    std::int32_t heightMm;
    std::uint8_t* frame;     // scan frame of the current transfer
    std::uint8_t* baseline;  // baseline, or an engine's own table
    // Bytes behind each of the two pointers; every engine checks its tables against it.
    std::uint32_t bufferBytes;
};
#pragma pack(pop)
static_assert(offsetof(EngineStateHead, group) == 8);
static_assert(offsetof(EngineStateHead, scanMethod) == 12);
static_assert(offsetof(EngineStateHead, diagonalStart) == 12);
static_assert(offsetof(EngineStateHead, pitchX) == 28);
static_assert(offsetof(EngineStateHead, invalidTop) == 52);
static_assert(offsetof(EngineStateHead, unusedEngineWord) == 60);
static_assert(offsetof(EngineStateHead, reserved) == 64);
static_assert(offsetof(EngineStateHead, layout) == 68);
static_assert(offsetof(EngineStateHead, modelL) == 69);
static_assert(offsetof(EngineStateHead, scaleX) == 70);
static_assert(offsetof(EngineStateHead, runCountX) == 86);
static_assert(offsetof(EngineStateHead, runCountY) == 87);
static_assert(offsetof(EngineStateHead, outX) == 88);
static_assert(offsetof(EngineStateHead, outY) == 168);
static_assert(offsetof(EngineStateHead, outState) == 248);
static_assert(offsetof(EngineStateHead, slotReported) == 268);
static_assert(offsetof(EngineStateHead, pointCount) == 288);
static_assert(offsetof(EngineStateHead, smoothWindow) == 292);
static_assert(offsetof(EngineStateHead, widthMm) == 293);
static_assert(offsetof(EngineStateHead, frame) == 301);
static_assert(offsetof(EngineStateHead, baseline) == 309);
static_assert(sizeof(EngineStateHead) == 321);

// Engine A: the carve grid is 1078 x 734 cells; the standard layout uses its top-left quarter.
inline constexpr int kEngineAGridStride = 1078;
inline constexpr int kEngineAGridRows = 734;
static_assert(kEngineAGridRows <= kMaxHeldRectRows, "a crossing's rows can be held");
inline constexpr int kEngineAGridWords = BitWordsFor(kEngineAGridStride);
inline constexpr int kEngineACoarseWidth = 539;
inline constexpr int kEngineACoarseHeight = 367;
inline constexpr int kEngineACoarseWords = BitWordsFor(kEngineACoarseWidth);
inline constexpr int kEngineABlobCapacity = 1041;
// Emitter marks of the second layout, per side.
inline constexpr int kEngineAMaxLightsL = 256;
// Straight-shadow runs of the second layout, per side.
inline constexpr int kEngineAMaxRuns = 512;
// Crossings of runs a frame can have: a run takes a blocked light and a lit one ends it.
inline constexpr int kEngineAMaxCrossings = (kEngineAMaxLightsL / 2) * (kEngineAMaxLightsL / 2);

struct EngineAConstants {
    double edgeBand;          // 9.0
    double nearWindow;        // 3.0
    double crossWindowA;      // 1.5
    double crossWindowB;      // 3.0
    double edgeCrossWindowA;  // 2.5
    double edgeCrossWindowB;  // 6.0
    double jumpNearEdge;      // 6.35
    double jumpInterior;      // 25.4
    double trackingEdgeBand;  // 9.0
};

struct LightRun {
    std::uint16_t first;
    std::uint16_t last;
};

// Frame words of the second layout at most: both sides' straight words, then the oblique and
// corner words.
inline constexpr int kEngineALMaxWords = 2 * kEngineAMaxLightsL + 736;

// Crossings of a frame of few runs (at most this many) are taken through their passes ahead of
// the others, one at a time or a group of crossings that share cells at a time.
inline constexpr int kEngineALoneCrossings = 256;

// The lists those passes keep while a frame runs, here rather than on the stack of the thread
// that runs it: some twenty kilobytes, which a driver's stack should not carry.
struct EngineALoneCrossingLists {
    std::uint64_t passed[kEngineALoneCrossings / 64];  // lone ones and those of held groups
    BitRows rows[kEngineALoneCrossings];               // where a passed crossing's trace looks
    // The held crossings that share cells, in order, and their rects.
    int sharing[kEngineALoneCrossings];
    CellRect sharingRects[kEngineALoneCrossings];
    // Each crossing's place in that list (or -1) and its group, as a crossing of the group it
    // was linked to earlier in the list.
    int place[kEngineALoneCrossings];
    int group[kEngineALoneCrossings];
    // One group's crossings as its passes take them.
    CellRect members[kEngineALoneCrossings];
    int memberIndex[kEngineALoneCrossings];
    bool held[kEngineALoneCrossings];
    // The runs of each side whose cells no other run shares, and the cells of one side's runs.
    bool loneX[kEngineAMaxRuns];
    bool loneY[kEngineAMaxRuns];
    CellSpan runCells[kEngineAMaxRuns];
};

// Second layout, one bit per cell: set occupied, clear free; morphology and visited marks. Kept
// from frame to frame: how many received oblique and corner beams cover each cell, those beams'
// frame words as counted so far, and as the last frame had them.
struct EngineALayoutLGrids {
    std::uint64_t carve[kEngineAGridRows * kEngineAGridWords];
    std::uint64_t scratch[kEngineAGridRows * kEngineAGridWords];
    std::uint8_t counts[kEngineAGridRows * kEngineAGridStride];
    HeldRows held;  // a crossing's rows while its passes run
    EngineALoneCrossingLists lone;
    std::uint16_t received[kEngineALMaxWords];
    std::uint16_t lastFrame[kEngineALMaxWords];
    std::int32_t beams;       // beams the mask table holds
    std::uint8_t usable;      // with every beam received no count passes 255
    std::uint8_t valid;       // counts and `uncovered` match `received`
    std::uint8_t catchingUp;  // counting started afresh and not yet up to the frame
};

// Standard layout, carved incrementally: how many received beams cover each cell of the cropped
// image, the cells no beam covers, and each frame word's received beams as last carved.
struct EngineACoverState {
    std::uint8_t counts[kEngineACoarseHeight * kEngineACoarseWidth];
    std::uint64_t uncovered[kEngineACoarseHeight * kEngineACoarseWords];
    std::uint16_t received[kFrameBufferBytes / 2];
    std::int32_t beams;   // beams the mask table holds
    std::uint8_t usable;  // with every beam received no count passes 255
    std::uint8_t valid;   // counts and `uncovered` match `received`
};

// Standard layout: its incremental carve, and the cropped image, one bit per cell, carved
// straight into; the scratch bits hold each pass's rows and then the visited marks of the tracing.
struct EngineAStandardGrids {
    EngineACoverState cover;
    std::uint64_t innerBits[kEngineACoarseHeight * kEngineACoarseWords];
    std::uint64_t scratchBits[kEngineACoarseHeight * kEngineACoarseWords];
};

struct EngineAArea {
    // Each layout's own grids: bring-up allocates those of the layout the device runs and leaves
    // the other null; both are freed with the area.
    EngineAStandardGrids* standard;
    EngineALayoutLGrids* layoutL;
    BlobRecord blobs[kEngineABlobCapacity];
    double sX;  // grid cells per light
    double sY;
    std::int32_t bx;  // margin columns
    std::int32_t by;  // margin rows
    std::int32_t innerWidth;
    std::int32_t innerHeight;
    std::int32_t gridWidth;
    std::int32_t gridHeight;
    std::int32_t blobCount;
    std::uint8_t ready;  // set by a successful initialisation; frames are ignored without it
    std::uint8_t matched[kEngineSlots];
    std::uint8_t candidateUsed[kEngineSlots];
    std::uint8_t previouslyActive[kEngineSlots];
    std::uint8_t active[kEngineSlots];
    TouchCandidate slots[kEngineSlots];  // raw tracked positions; extra[0] carries the size
    TouchCandidate candidates[kMaxCandidates];
    std::int32_t candidateCount;
    std::int32_t size[kEngineSlots];  // contact size per slot
    TouchCandidate compaction[kEngineSlots];
    std::uint8_t previousCount;
    std::uint8_t trackingStarted;
    std::int32_t previousCountCopy;
    double smoothX[kEngineSlots];  // light units
    double smoothY[kEngineSlots];
    EngineAConstants constants;
    std::uint16_t bitMasks[16];  // 1 << (15 - j)
    // Second layout only.
    std::uint16_t obliqueBitMasks[16];
    LightRun runsX[kEngineAMaxRuns];
    LightRun runsY[kEngineAMaxRuns];
    std::int32_t runCountX;
    std::int32_t runCountY;
    std::uint8_t visitedX[kEngineAMaxLightsL];
    std::uint8_t visitedY[kEngineAMaxLightsL];
    // The mirrored grid's column of each horizontal light and row of each vertical light.
    std::int16_t lightColumns[kEngineAMaxLightsL];
    std::int16_t lightRows[kEngineAMaxLightsL];
    // The crossings as the merged cell spans of the runs, ascending: every crossing cell lies in
    // one column span and one row span, and every such pair is crossing cells. Kept until the
    // next frame, which clears them: nothing else in the carve grid is ever set.
    CellSpan crossingCols[kEngineAMaxRuns];
    CellSpan crossingRows[kEngineAMaxRuns];
    std::int32_t crossingColCount;
    std::int32_t crossingRowCount;
    // One bit per crossing of a horizontal and a vertical run, set once it holds no set cell.
    std::uint64_t emptyCrossings[kEngineAMaxCrossings / 64];
    std::uint16_t nextCrossingCol[kEngineAGridStride];  // see SpanPairs
    std::uint16_t nextCrossingRow[kEngineAGridRows];
};

// Engines B and F (0x85): shadow runs per side and diagonal section, quads of crossing runs.
inline constexpr int kEngineBMaxRuns = 10;
inline constexpr int kEngineBMaxQuads = kEngineBMaxRuns * kEngineBMaxRuns;
inline constexpr int kEngineBSlots = 2;
inline constexpr int kEngineBSections = 4;
// Reference points the pair choice may collect in one frame (every quad of two-run lists).
inline constexpr int kEngineBMaxReferences = 48;

#pragma pack(push, 1)
// The beam lines of a shadow run's first and last blocked beam.
struct RunRecord {
    BeamLine first;
    BeamLine last;
};
#pragma pack(pop)
static_assert(sizeof(RunRecord) == 64);

struct RunList {
    RunRecord lines[kEngineBMaxRuns];
    LightRun spans[kEngineBMaxRuns];  // beam indices; kept from frame to frame until rewritten
    std::int32_t count;
};

struct EngineBSlot {
    std::uint8_t active;
    std::uint8_t wasActive;   // active in the previous frame
    std::uint8_t wasActive2;  // active the frame before that
    std::uint8_t moving;
    std::uint8_t lost;   // frames a slot stays suppressed after a jump
    BeamPoint position;  // raw tracked position
    BeamPoint previous;
    BeamPoint velocity;
    BeamPoint output;        // blended position
    BeamPoint held;          // stillness hold
    BeamPoint shown;         // after the filter and the hold: what the outputs carry
    BeamPoint filterIn[2];   // x[n-1], x[n-2]
    BeamPoint filterOut[2];  // y[n-1], y[n-2]
};

struct EngineBConstants {
    double maxStep;         // 20.0
    double velocityLength;  // 15.0
    double blend;           // 0.7
    double holdDistance;    // 1.0
};

struct EngineBArea {
    std::uint8_t ready;
    std::uint32_t scanMethod;
    double mX;  // margins in light units
    double mY;
    std::int32_t sectionOffset[kEngineBSections];
    std::int32_t sectionBeams[kEngineBSections];  // n - g diagonal beams per section
    RunList straightX;                            // horizontal side
    RunList straightY;                            // vertical side
    RunList diagonal[kEngineBSections];
    std::int32_t diagonalCount[kEngineBSections];  // runs used, at most 2
    BeamQuad quads[kEngineBMaxQuads];
    BeamQuad scratchQuad;
    TouchCandidate candidates[kEngineBMaxQuads];
    std::int32_t candidateCount;
    TouchCandidate diagonal12[4];
    std::int32_t diagonal12Count;
    TouchCandidate diagonal34[4];
    std::int32_t diagonal34Count;
    TouchCandidate references[kEngineBMaxReferences];
    std::int32_t referenceCount;
    TouchCandidate chosen[4];  // what the decision hands to tracking
    std::int32_t chosenCount;
    EngineBSlot slots[kEngineBSlots];
    std::uint8_t storedWidthX[2];
    std::uint8_t storedWidthY[2];
    std::uint8_t widthBlockedX;
    std::uint8_t widthBlockedY;
    std::int32_t previousRunsX;
    std::int32_t previousRunsY;
    std::int32_t pair[2];
    std::uint8_t kindHistory[3];
    std::uint8_t kindCount;
    std::uint8_t frameKind;  // 0, 1: a chosen pair; 2: four candidates; 3: no pair decision
    std::uint8_t resolvableX;
    std::uint8_t resolvableY;
    std::uint8_t mergeCounter;
    std::uint8_t crowdCounter;
    std::uint8_t largeFrames;  // frames of the one-touch form so far
    std::uint8_t largeForm;    // 0 none, 1 one touch, 2 two touches
    std::uint8_t largePreviousForm;
    std::uint8_t largeFollowsX;
    std::uint8_t largeTouch;  // this frame is a one-touch large contact
    BeamPoint largeStored;
    BeamPoint largePosition;
    std::uint8_t skipFrame;
    std::int32_t previousCount;
    std::uint8_t trackingStarted;
    std::uint8_t filterMode;  // 0: k below 3, 1: k of 3 or more
    EngineBConstants constants;
};

struct EngineFConstants {
    double mergeDistance;   // 3.0
    double holdDistance;    // 1.0
    double maxStep;         // 50.0
    double blend;           // 0.7
    double velocityLength;  // 15.0
};

struct EngineFArea {
    std::uint8_t ready;
    std::uint32_t scanMethod;
    double mX;
    double mY;
    std::int32_t sectionOffset[kEngineBSections];
    RunList straightX;
    RunList straightY;
    BeamQuad quads[kEngineBMaxQuads];
    TouchCandidate candidates[kEngineBMaxQuads];
    std::int32_t candidateCount;
    std::uint8_t active;
    std::uint8_t previousActive;
    std::uint8_t started;
    std::uint8_t tracked;
    std::uint8_t moving;
    BeamPoint position;
    BeamPoint previous;
    BeamPoint velocity;
    BeamPoint blended;
    BeamPoint output;
    EngineFConstants constants;
};

// The private area of each family, of which a device carries only its own: bring-up allocates
// it once, the first time the device is brought up with that engine, and it stays until the
// device goes away, so a second bring-up keeps what the engine learned.
struct EngineFamilyAreas {
    EngineAArea* a;
    EngineBArea* b;
    EngineFArea* f;
    EngineCDArea* cd;
    EngineEArea* e;
};

struct EngineState {
    EngineStateHead head;
    EngineFamilyAreas family;
};

}  // namespace yolusb::engines
