// Pieces shared by engines B and F: beam states read from the frame and the baseline, shadow runs
// with their beam lines, and the quads of two crossing runs.
#pragma once

#include <cstdint>

#include "yolusb/engines/engine_state.h"

namespace yolusb::engines::bf {

inline constexpr std::uint8_t kStraightBeamMask = 8;

// Ends of the beam lines, chosen by the head's origin bits.
struct LineEnds {
    double xA, xB, yA, yB;
};
LineEnds EndsOf(const EngineStateHead& head);

// Side 0 horizontal (vertical lines), side 1 vertical (horizontal lines).
BeamLine StraightLine(const LineEnds& ends, int side, double position);
// Section 0..3 (sections 1..4 of the frame), beam i.
BeamLine DiagonalLine(const LineEnds& ends, int group, int section, double i);

// Straight runs of one side, at most kEngineBMaxRuns; lines from the head's ends.
void FindStraightRuns(const EngineStateHead& head, int side, RunList& runs);
// Diagonal runs of one section over beams [from, to].
void FindDiagonalRuns(const EngineStateHead& head, int sectionOffset, int section, int from, int to,
                      RunList& runs);

// Both lines of a straight run moved to one position (border extension, split).
void SetStraightRun(const LineEnds& ends, int side, RunList& runs, int index, double first,
                    double last);

// A run at the first light (width 1 or 2) moves to -margin, one at the last light to
// n - 1 + margin.
void ExtendBorders(const EngineStateHead& head, double mX, double mY, RunList& runsX,
                   RunList& runsY);

// Corners of the crossing of two runs: b.first x a.first, b.last x a.first, b.first x a.last,
// b.last x a.last; the centre as candidate.
TouchCandidate QuadOfRuns(const RunRecord& a, const RunRecord& b, BeamQuad& quad);

// Every quad of a horizontal run i and a vertical run j, candidate i * (vertical runs) + j.
int BuildStraightQuads(const RunList& runsX, const RunList& runsY, BeamQuad* quads,
                       TouchCandidate* candidates);

// Output coordinate in 0..32767 of a position in light units.
std::int32_t ToOutput(double position, double margin, double scale);

double Distance(const BeamPoint& a, const BeamPoint& b);
double Distance(const TouchCandidate& a, const BeamPoint& b);

// Section geometry shared by both engines' initialisation; false when g leaves no diagonal beam.
bool PrepareSections(const EngineStateHead& head, std::int32_t* offsets, std::int32_t* beams);

}  // namespace yolusb::engines::bf
