// Private state of engine E (product id 0x87): the beam geometry of the device's frame layout
// (fixed at initialisation), the candidate tables and the tracker, and pointers into the
// engine's working memory: the three images of the touch area and the lists of the frame's
// blocked beams, sized by bring-up for the layout's image and the device's light counts.
// Nothing is allocated per frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yolusb/engines/beam_geometry.h"
#include "yolusb/engines/bit_grid_ops.h"
#include "yolusb/engines/grid_ops.h"

namespace yolusb::engines {

// The widest and tallest image of any layout (layout 4's): tables indexed by a pixel column or
// row have this many entries.
inline constexpr int kEngineEMaxImageSide = 1617;
// Beams of one family whose receiver lies as many pixels from their emitter draw one line moved
// along the family's axis: one shape. Room for this many shapes of both families.
inline constexpr int kEngineEShapes = 128;
inline constexpr std::uint8_t kNoShape = 0xFF;
// A frame buffer of 2048 bytes holds at most this many light words.
inline constexpr int kEngineEMaxWords = 1024;
inline constexpr int kEngineESlots = 16;
inline constexpr int kEngineEBlobs = 1024;
inline constexpr int kEngineERuns = 20;
inline constexpr int kEngineECoarse = 100;
inline constexpr int kEngineERegions = 4;
inline constexpr int kEngineECandidateTable = 41;  // entries 1..40 used
inline constexpr int kEngineEMaxCandidates = 20;
inline constexpr int kEngineEBlobsVisited = 40;
inline constexpr int kEngineETracks = 20;
inline constexpr int kEngineEHistory = 10;
// A beam slot whose receiver does not exist.
inline constexpr std::int16_t kNoBeam = INT16_MIN;

// The engine's use of the candidate record: position, extents, area and flag.
enum CandidateField { kRight = 0, kLeft = 1, kDown = 2, kUp = 3, kReserved = 4, kArea = 5 };
enum CandidateFlag : std::int32_t { kKept = 0, kSuppressed = 1, kAlone = 2, kDeleted = 3 };

#pragma pack(push, 1)
// The candidates near one blocked line, bit k for candidate k (0-based): the line's list of
// candidate numbers in ascending order, as a set.
struct LineSupport {
    std::uint32_t members;
};

struct RegionRect {
    std::int32_t x0;
    std::int32_t y0;
    std::int32_t x1;
    std::int32_t y1;
    std::uint8_t flag;
};

// Light positions reach 1023: 16-bit where an 8-bit pair would wrap past light 255.
struct LightSpan {
    std::uint16_t start;
    std::uint16_t end;
};

struct TrackState {
    BeamPoint positions[kEngineEHistory];  // newest first
    BeamPoint velocities[kEngineEHistory];
    BeamPoint accelerations[kEngineEHistory];
    std::uint32_t state;  // TrackPhase
    std::uint32_t confidence;
    std::uint8_t measured[kEngineEHistory];
    std::uint8_t previousActive[kEngineEHistory];
    std::uint32_t samples;
    std::uint32_t frameCounter;
};
#pragma pack(pop)
static_assert(sizeof(LineSupport) == 4);
static_assert(sizeof(RegionRect) == 17);
static_assert(sizeof(LightSpan) == 4);
static_assert(sizeof(TrackState) == 516);
static_assert(offsetof(TrackState, state) == 480);
static_assert(offsetof(TrackState, measured) == 488);
static_assert(offsetof(TrackState, samples) == 508);

enum TrackPhase : std::uint32_t { kFree = 0, kConfirmed = 1, kCoasting = 2, kTentative = 3 };

// Where a beam's pixel line starts and ends along its family's axis (columns for the X family,
// rows for the Y family); kNoBeam in `receiver` marks a slot without a beam.
struct BeamPixels {
    std::int16_t emitter;
    std::int16_t receiver;
};

// The carve's images of one bit per pixel, BitWordsFor(W) words a row (`columns`: a column of
// pixels to a row of BitWordsFor(H) words).
struct EngineEBitImages {
    std::uint64_t* shadow;   // the pixels the lit image holds at 0
    std::uint64_t* region;   // one region's shadow (layout 4)
    std::uint64_t* touch;    // the shadow eroded: touch pixels
    std::uint64_t* visited;  // the outline tracing's marks
    std::uint64_t* columns;  // the Y family's lit beams, by column
    std::uint64_t* lit;      // the pixels lit beams cross (by shape)
    std::uint64_t* cleared;  // layout 4: the cells of `regionCounts` with a count
};
// The byte carve (layout 4's regions when the bit carve cannot stand for it) erodes and marks
// visited pixels in bytes; the bit carve keeps its bit images in the same room.
struct EngineEScratch {
    std::uint8_t* bytes;
    EngineEBitImages bits;
};

// Which 64-row bands of which columns the carve needs exact shadows on: bit c of word k of
// band b marks rows 64 b .. 64 b + 63 of column 64 k + c.
struct EngineEBlocks {
    std::uint64_t bands[kMaxRowWords][kMaxRowWords];
};

struct EngineEArea {
    // Options from bring-up.
    std::uint16_t beamMask[kEngineESlots];
    std::uint32_t scanMethod;
    std::uint8_t bankOrder;
    std::uint8_t maxContacts;
    std::uint8_t frameLayout;
    std::uint8_t imageReady;
    std::uint8_t activeAreaMode;
    std::uint8_t ready;  // set by a successful initialisation; frames are ignored without it
    double edgeLeft;     // mm
    double edgeRight;
    double edgeBottom;
    double insetLeft;  // mm from bring-up, light units after initialisation
    double insetRight;
    double insetTop;
    double insetBottom;
    std::int32_t rebuildRequest;  // set when the frame path takes a new baseline
    std::int32_t newBeamCount;

    // Image geometry.
    std::int32_t W;
    std::int32_t H;
    std::int32_t yLineEmitX;
    std::int32_t yLineRecvX;
    std::int32_t xLineEmitY;
    std::int32_t xLineRecvY;
    std::int32_t marginLeft;
    std::int32_t marginRight;
    std::int32_t marginTop;
    std::int32_t marginBottom;
    double bandLeft;  // the edge distances (mm) the margins stand for
    double bandRight;
    double bandTop;
    double bandBottom;
    std::int32_t cornerLeft;
    std::int32_t cornerRight;
    std::int32_t cornerTop;
    std::int32_t cornerBottom;
    double pixScaleX;
    double pixScaleY;
    std::int32_t words;         // nX + nY
    std::int32_t straightSlot;  // -1 when the layout has no straight-beam flags
    std::int32_t minimumOutline;
    BeamPixels beams[kEngineEMaxWords][kEngineESlots];
    std::uint16_t beamBits[kEngineEMaxWords];  // the slots of each word that carry a beam
    std::uint8_t beamShape[kEngineEMaxWords][kEngineESlots];  // kNoShape: none
    std::int16_t shapeReach[kEngineEShapes];                  // receiver minus emitter, pixels
    std::uint8_t shapeFamily[kEngineEShapes];                 // 1: the Y family
    // 0 when a beam fits no shape (too many shapes, an emitter off the image): the lit beams
    // are then cleared from the shadows one by one.
    std::int32_t shapeCount;
    // Per frame: the emitters (pixel columns, or rows) of each shape's lit beams, read moved
    // along (the padding stays clear).
    PaddedBitRows<kEngineEShapes> shapeEmitters;
    // Room for each shape's emitters as the shape carve moves them, a row of kMaxRowWords
    // words each, from the first cache line inside.
    std::uint64_t movedEmitters[(kEngineEShapes + 1) * kMaxRowWords];

    // The working memory bring-up hands over (EngineEMemoryBytes of the layout and light counts),
    // which initialisation divides into the images and line lists below.
    std::uint8_t* memory;
    std::size_t memoryBytes;
    std::int32_t stride;  // bytes from one row of a byte image to the next
    // Layout 4: where in the working memory the multipliers of each shape's two counted-line
    // divisions lie (its beams' lines all step alike), 2 kEngineEShapes words: those of the
    // steps across, then those of the first step with a given count of them.
    std::uint32_t shapeDivisionsAt;

    std::uint8_t* coverage;
    EngineEScratch scratch;
    // The lit image: the coverage minus the blocked beams of `carvedBlocked`, kept from frame to
    // frame while litReady is set, with its 0 pixels in the shadow bits. The byte carve of the
    // regions works in it (and clears litReady).
    std::uint8_t* work;
    std::uint16_t carvedBlocked[kEngineEMaxWords];
    // A lit image walk's pixels that may flip their shadow bit, listed as it walks (at most one a
    // row of the image): here rather than on the stack of the thread that runs the frame, which
    // a driver's should not carry.
    std::uint8_t* litFlips[kEngineEMaxImageSide];
    // Layout 4's regions keep the lit image and its shadows exact only on the bands of 32 rows
    // their windows meet: per band, a bit for each block of 64 columns a walk passed over since
    // (stale until a window needs it).
    std::uint64_t litStale[kBitsPerWord];
    std::uint8_t litReady;
    // Set when no pixel of the coverage counts 255 beams or more: a pixel is then 0 in the lit
    // image exactly when no lit beam crosses it, and the border bands never reach 0.
    std::uint8_t coverFits;
    std::int32_t coverBeams;   // beams drawn into the coverage
    std::uint8_t sparseCover;  // few beams for the image's size: walks list their flips
    // Set where the processor masks bytes in vectors: walks along the rows move the pixels of
    // each row they cross together.
    std::uint8_t walkRuns;
    // Set while the shadow bits miss the Y family's lit beams (drawn by shape, X family first):
    // the carve then asks for the Y family only on the columns its erosion can reach.
    std::uint8_t shadowsPending;
    std::uint8_t xShapesSift;  // whether the X family's shadows alone are few (set at init)
    // Set while the touch image is the erosion of the shadow bits but on the rows of
    // `shadowRowsChanged`, which the lit image's walks have changed since: the next carve erodes
    // only the rows those reach. `touchRows` holds the rows of the touch image with touch
    // pixels (and of the visited marks, which the tracing leaves on exactly those pixels).
    std::uint8_t touchKept;
    // Layout 4: set while the touch image holds touch pixels on the rows of `touchRows` alone.
    std::uint8_t touchOnRows;
    BitRowSet touchRows;
    BitRowSet shadowRowsChanged;
    // Per frame: the blocks of 64 rows by 64 columns the Y family is taken out on, and per
    // column the blocks it takes part in.
    EngineEBlocks neededBlocks;
    std::uint32_t bandsAt[kEngineEMaxImageSide];

    // Straight runs, coarse candidates, shadow groups and regions.
    std::uint8_t straightX[kEngineEMaxWords];
    std::uint8_t straightY[kEngineEMaxWords];
    LightSpan xRuns[kEngineERuns];
    LightSpan yRuns[kEngineERuns];
    std::int32_t xGroupCount;
    std::int32_t yGroupCount;
    TouchCandidate coarse[kEngineECoarse];
    std::int32_t coarseCount;
    LightSpan xGroups[2];
    LightSpan yGroups[2];
    RegionRect regions[kEngineERegions];
    std::int32_t regionCount;
    // The windows of the work image the previous layout-4 frame wrote; outside them it holds 0.
    CellRect workDirty[kEngineERegions];
    std::int32_t workDirtyCount;
    // Layout 4, while regionCountsKept is set: for each of the last frame's regions (at
    // `countedRegions`, of reach `countedReach`), how many of the beams of `regionCounted`
    // clear each cell of its window from the region's shadows, one byte a pixel as the images
    // lie; their cells with a count are the `cleared` bits. A region counted from the lit image
    // and the flat counts holds them on the cells its lines can clear alone (the others are
    // never read). A region that stays where it was with the same reach has every line clear
    // the same cells, so its counts move on by the beams that changed.
    std::uint8_t* regionCounts;
    // Layout 4: how many of the blocked beams whose lines step along the columns (flat: as far
    // across as down, or further) cross each pixel, one byte a pixel as the images lie; kept
    // with the lit image and exact wherever it is. The coverage less the lit image less these
    // counts the other blocked beams.
    std::uint8_t* flatBlocked;
    // The rows where a line that steps down the rows starts, and the columns where a flat one
    // does (the first cell of its walk): a region's window that none of them meets has every
    // line that reaches it start before it.
    BitRowSet steepStartRows;
    BitRowSet flatStartCols;
    // Per family (X, Y): the most pixels apart along its axis a beam's emitter and receiver lie.
    std::int32_t widestReach[2];
    std::uint16_t regionCounted[kEngineEMaxWords];
    RegionRect countedRegions[kEngineERegions];
    std::uint8_t countedReach[kEngineERegions];
    std::int32_t countedRegionCount;
    std::uint8_t regionCountsKept;

    // Blocked lines: X lines from lines[0], Y lines from lines[yLineBase]; room for every beam
    // of every word.
    std::int32_t xLineCount;
    std::int32_t yLineCount;
    std::int32_t yLineBase;
    BeamLine* lines;
    LineSupport* support;

    BlobRecord blobs[kEngineEBlobs];
    std::int32_t blobCount;

    // Candidates (entries 1..n) and the suppressed list.
    TouchCandidate candidates[kEngineECandidateTable];
    std::int32_t suppressedCount;
    TouchCandidate suppressed[kEngineEMaxCandidates];
    std::uint8_t exclusive[kEngineEMaxCandidates];
    std::uint8_t total[kEngineEMaxCandidates];
    std::uint8_t second[kEngineEMaxCandidates];
    // The number each candidate had when the support lists were last collected in full (of
    // collectedCount candidates, at these places and reaches; 0 once the lines are built
    // again): later filters of the frame see some of the same candidates, moved, and take
    // their lists from these.
    std::uint8_t supportOrigin[kEngineEMaxCandidates];
    std::int32_t collectedCount;
    double collectedX[kEngineEMaxCandidates];
    double collectedY[kEngineEMaxCandidates];
    double collectedRadius[kEngineEMaxCandidates];
    // Per support filter: which candidates' spans reach each pixel column (or row) from below
    // and from above.
    std::uint32_t reachFrom[kEngineEMaxImageSide];
    std::uint32_t reachTo[kEngineEMaxImageSide];

    // Tracking.
    std::uint8_t assignment[kEngineETracks];
    double bestMean;
    std::uint8_t started;
    std::uint8_t updated[kEngineETracks];
    std::uint8_t candidateTaken[kEngineECandidateTable];
    std::uint8_t prevActive[kEngineETracks];
    std::uint8_t active[kEngineETracks];
    TouchCandidate prevRecord[kEngineETracks];
    BeamPoint prevVelocity[kEngineETracks];
    TouchCandidate curRecord[kEngineETracks];
    BeamPoint velocity[kEngineETracks];
    TouchCandidate predicted[kEngineETracks];
    TouchCandidate outRecord[kEngineETracks];
    double smoothingWeight;  // k
    double velocityWindow;   // N
    TrackState trackState[kEngineETracks];
    std::int32_t confirmCount;  // Q
    double smoothX[kEngineETracks];
    double smoothY[kEngineETracks];
    std::uint8_t trackCount;
    std::uint8_t anchorStarted[kEngineETracks];
    TouchCandidate anchor[kEngineETracks];
    std::uint8_t anchorMoved[kEngineETracks];
    double homography[16];

    std::uint16_t deadBeamCounter[kEngineEMaxWords][kEngineESlots];
};

}  // namespace yolusb::engines
