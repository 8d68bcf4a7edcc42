// Stages of engine E shared between its files: beam geometry and blocked lines, candidates and
// ghost filters, tracking and output.
#pragma once

#include <cstdint>

#include "yolusb/engines/engine_e_area.h"
#include "yolusb/engines/engine_state.h"

namespace yolusb::engines::detail {

// Receiver position g of beam (word i, slot j), in light units of the beam's family, for the
// layout and bank order; nullopt-like kNoBeam when the slot carries no beam. Emitter position
// and family come from EmitterOf.
struct BeamEnds {
    bool yFamily;
    int emitter;   // u
    int receiver;  // g, or kNoBeam
};
BeamEnds BeamOf(int frameLayout, int bankOrder, int nX, int nY, int word, int slot);
// Whether a banked layout is built for these light counts (always true for the others).
bool LayoutFitsLights(int frameLayout, int bankOrder, int nX, int nY);
// Whether the layout's beams come from a fixed table (their mask is not consulted). Inline: the
// frame path asks it for every word.
inline bool IsTableLayout(int frameLayout, int bankOrder) {
    return frameLayout == 6 || (frameLayout == 5 && bankOrder == 1);
}

// Pixel column of light position t (light units), and pixel row.
int PixelColumn(const EngineStateHead& head, const EngineEArea& e, double t);
int PixelRow(const EngineStateHead& head, const EngineEArea& e, double t);
// The pixels of the image outside its border bands.
CellRect InsideBorderBands(const EngineEArea& e);

// The pixels a beam's line runs between, from its emitter's to its receiver's.
struct BeamCells {
    int c0;
    int r0;
    int c1;
    int r1;
};

// The end pixels of a beam of the X family (or the Y family). Inline: the frame path asks for
// those of every blocked or changed beam.
inline BeamCells BeamCellsOf(const EngineEArea& e, bool yFamily, const BeamPixels& p) {
    if (yFamily)
        return BeamCells{e.yLineEmitX, p.emitter, e.yLineRecvX, p.receiver};
    return BeamCells{p.emitter, e.xLineEmitY, p.receiver, e.xLineRecvY};
}

// Carving (engine_e_carve.cpp). Sorts the placed beams into shapes, once at initialisation.
void GroupBeamShapes(const EngineStateHead& head, EngineEArea& e);
// Notes where the placed beams' lines start (steepStartRows, flatStartCols), once at
// initialisation.
void NoteLineStarts(const EngineStateHead& head, EngineEArea& e);
// Called once the working beams are drawn into the coverage
// image, before its border bands: notes whether its counts fit a byte and that the lit image
// must be built again.
void NoteCoverageDrawn(EngineState& state);
// The blobs of the frame's shadows over the whole image (every layout but 4), or region by
// region (layout 4), appended to the blob table from 0. Returns the blob count.
int CarveImage(EngineState& state);
int CarveImageByRegion(EngineState& state);

void ReorderBankedFrame(std::uint16_t* words);
bool BuildBlockedLines(EngineState& state);
void DrawValidBeams(EngineState& state);
int FindStraightRuns(const std::uint8_t* flags, int n, LightSpan* runs);
int FindShadowGroups(const std::uint8_t* flags, int n, int gap, LightSpan* runs, LightSpan* groups);
int CrossShadowGroups(const LightSpan* xGroups, int xCount, const LightSpan* yGroups, int yCount,
                      RegionRect* regions);

int ExtractCandidates(EngineState& state, int blobCount);
int PruneCandidatesByBeams(EngineState& state, int n);
int MergeNearCandidates(EngineState& state, int n);
int ConfirmCandidatesByBeams(EngineState& state, int n);
void ResolveEdgeGhosts(EngineState& state, int n);
int CompactCandidates(EngineState& state, int& n, int suppressedStart);
void SuppressFarFromCoarse(EngineState& state, int n);
int SingleTouchFromIntersections(EngineState& state, TouchCandidate& out);
void ToLightUnits(EngineState& state, int n);

std::uint8_t TrackTouchesE(EngineState& state, int n);
void MapToActiveArea(EngineState& state);
void CorrectPerspective(EngineState& state);
void ComputeHomography(double out[16]);
void SquareToQuad(const float corners[8], float out[16]);
void QuadToSquare(const float corners[8], float out[16]);

// Position and extents of the candidate record (packed: by value).
inline double Field(const TouchCandidate& c, CandidateField f) {
    return c.extra[f];
}
inline void SetField(TouchCandidate& c, CandidateField f, double v) {
    c.extra[f] = v;
}

}  // namespace yolusb::engines::detail
