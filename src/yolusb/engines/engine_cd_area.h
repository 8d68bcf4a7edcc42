// Private state of engines C and D (product id 0x86). One controller sends frames of both
// engines, chosen frame by frame, so both live in one area and share the tracker of their
// touches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yolusb/engines/beam_geometry.h"
#include "yolusb/engines/bit_grid_ops.h"
#include "yolusb/engines/grid_ops.h"

namespace yolusb::engines {

// Lights are stored in bytes, with n + 1 as the end marker of a run list.
inline constexpr int kEngineCMaxLights = 254;
// Longest frame of layouts 0 and 1: 2 x 254 light bytes and four diagonal arrays.
inline constexpr int kEngineCMaxFrameBytes =
    2 * kEngineCMaxLights + 4 * ((kEngineCMaxLights - 1) / 8);
// Runs of one side alternate with gaps: at most (n + 1) / 2, then the end marker.
inline constexpr int kEngineCRunCapacity = (kEngineCMaxLights + 1) / 2 + 1;
inline constexpr int kEngineCShadows = 20;
inline constexpr int kEngineCMaxCandidates = 100;
inline constexpr int kEngineCReferencePoints = 16;
// Straight runs the spread regime counts again per axis; their crossings fill the candidates.
inline constexpr int kEngineCRecountRuns = 10;
static_assert(kEngineCRecountRuns * kEngineCRecountRuns <= kEngineCMaxCandidates);
inline constexpr int kTrackerSlots = 10;
// Engine D: five bytes per light, and a grid over the touch area.
inline constexpr int kEngineDBytesPerLight = 5;
inline constexpr int kEngineDGridWidth = 539;
inline constexpr int kEngineDGridHeight = 367;
static_assert(kEngineDGridHeight <= kMaxHeldRectRows, "a rectangle's rows can be held");
inline constexpr int kEngineDGridWords = BitWordsFor(kEngineDGridWidth);
inline constexpr int kEngineDBlobCapacity = 1024;
inline constexpr int kEngineDMaxLightsSum = 2 * kEngineCMaxLights;

#pragma pack(push, 1)
struct ShadowEdges {
    BeamLine first;
    BeamLine second;
};

struct LedRun {
    std::uint8_t start;
    std::uint8_t end;
};
#pragma pack(pop)
static_assert(sizeof(ShadowEdges) == 64);
static_assert(sizeof(LedRun) == 2);

// Regime of the frame's shadows in ghost resolution.
enum class RegimeC : std::uint8_t { None, Small, Spread, Cluster };

struct EngineCArea {
    std::uint8_t maskA[8];  // beam offset j - 4 of a light byte
    std::uint8_t maskB[8];  // bit k
    ShadowEdges shadowsX[kEngineCShadows];
    ShadowEdges shadowsY[kEngineCShadows];
    ShadowEdges gapWork[kEngineCShadows + 2];  // guard, the records, the end record
    // Diagonal groups: X+, X-, Y+, Y-.
    ShadowEdges groups[4][kEngineCShadows];
    std::int32_t groupCount[4];
    TouchCandidate crossX[kEngineCReferencePoints];
    TouchCandidate crossY[kEngineCReferencePoints];
    TouchCandidate reference[kEngineCReferencePoints];
    std::int32_t resolvedPair[2];
    LedRun recountX[kEngineCRunCapacity];
    LedRun recountY[kEngineCRunCapacity];
    ShadowEdges recountLinesX[kEngineCRecountRuns];
    ShadowEdges recountLinesY[kEngineCRecountRuns];
    BeamQuad quads[128];
    LedRun runsX[kEngineCRunCapacity];
    LedRun runsY[kEngineCRunCapacity];
    TouchCandidate candidates[kEngineCMaxCandidates];
    TouchCandidate chosen[4];
    std::uint8_t clusterCount;
    std::uint8_t clusterAxisX;
    std::uint8_t resetRequest;
    RegimeC regime;
    std::uint8_t history1Count;
    std::uint8_t resolveMode;
    std::uint8_t history1[3];
    std::uint8_t history2Count;
    std::uint8_t history2[3];
    std::uint8_t hold;
    std::uint8_t previousCandidateCount;
    std::uint8_t candidateCount;
    std::uint8_t agreeA;
    std::uint8_t agreeB;
    std::uint8_t runGapThreshold;
    std::int32_t spreadThreshold;
    double mergeDistance;
    double agreementDistance;
    double crossingMergeDistance;
    double nearestDistance;
    std::int32_t frameBytes;  // L of layouts 0 and 1
    // Engine C's last outputs: a held frame reports them again even after frames of engine D.
    std::int32_t lastOutX[kTrackerSlots];
    std::int32_t lastOutY[kTrackerSlots];
    std::uint8_t lastOutState[kTrackerSlots];
    std::uint8_t lastReported[kTrackerSlots];
    std::uint8_t ready;  // set by a successful initialisation
    // Frame byte p, bit q: counter 8p + q.
    std::int16_t idle[kEngineCMaxFrameBytes * 8];
};

struct EngineDArea {
    std::uint8_t masks[8];
    std::uint8_t processed[kEngineDMaxLightsSum];
    // One bit per cell: the carved rectangles, then the passes' marks and the visited cells.
    std::uint64_t gridA[kEngineDGridWords * kEngineDGridHeight];
    std::uint64_t gridB[kEngineDGridWords * kEngineDGridHeight];
    HeldRows held;  // a rectangle's rows while its passes run
    BlobRecord blobs[kEngineDBlobCapacity];
    std::int32_t blobCount;
    std::int32_t width;
    std::int32_t height;
    LedRun runsX[kEngineCRunCapacity];
    LedRun runsY[kEngineCRunCapacity];
    std::int32_t runCountX;
    std::int32_t runCountY;
    TouchCandidate candidates[10];
    TouchCandidate compaction[10];
    std::int32_t area[10];
    // Beams the engine reads, same layout as a frame; built at initialisation.
    std::uint8_t beamTable[kEngineDBytesPerLight * kEngineDMaxLightsSum];
    std::int32_t frameBytes;  // 5 (nX + nY)
    // Kept from frame to frame: how many received beams cover each cell, the cells none covers,
    // the frame bytes' received beams as counted so far, and as the last frame had them.
    std::uint8_t counts[kEngineDGridWidth * kEngineDGridHeight];
    std::uint64_t uncovered[kEngineDGridWords * kEngineDGridHeight];
    std::uint8_t received[kEngineDBytesPerLight * kEngineDMaxLightsSum];
    std::uint8_t lastFrame[kEngineDBytesPerLight * kEngineDMaxLightsSum];
    std::int32_t beams;       // beams the beam table holds
    std::uint8_t usable;      // with every beam received no count passes 255
    std::uint8_t valid;       // counts and `uncovered` match `received`
    std::uint8_t catchingUp;  // counting started afresh and not yet up to the frame
};

// Slots of one engine's touches (C uses ten, D two). Each engine has its own, so that a
// controller sending frames of both layouts keeps each engine's tracks apart.
struct TrackerCD {
    std::uint8_t matched[kTrackerSlots];
    std::uint8_t used[kTrackerSlots];
    std::uint8_t previouslyActive[kTrackerSlots];
    std::uint8_t active[kTrackerSlots];
    double smoothX[kTrackerSlots];
    double smoothY[kTrackerSlots];
    std::int32_t previousCount;
    std::uint8_t started;
    BeamPoint previousPoint[kTrackerSlots];
    BeamPoint previousVelocity[kTrackerSlots];
    BeamPoint point[kTrackerSlots];
    BeamPoint velocity[kTrackerSlots];
    BeamPoint prediction[kTrackerSlots];
    BeamPoint filtered[kTrackerSlots];
    double jumpLimitD;        // 12.0
    double predictionWeight;  // 0.7
    double velocityDivisor;   // 15.0
};

struct EngineCDArea {
    EngineCArea c;
    EngineDArea d;
    TrackerCD trackerC;
    TrackerCD trackerD;
};

}  // namespace yolusb::engines
