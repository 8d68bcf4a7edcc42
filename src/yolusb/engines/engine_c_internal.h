// Pieces that the stages of engine C share: beam states read against the baseline, the side
// geometry, diagonal group scans and crossings.
#pragma once

#include <cstdint>

#include "yolusb/engines/engine_state.h"

namespace yolusb::engines::detail {

enum class BeamState : std::uint8_t { Received, Blocked, Dead };

// Diagonal arrays in frame order.
enum Diagonal : int { kXPlus = 0, kXMinus = 1, kYPlus = 2, kYMinus = 3 };

inline BeamState BeamAt(const EngineStateHead& head, int byte, std::uint8_t mask) {
    if ((head.baseline[byte] & mask) == 0) {
        return BeamState::Dead;
    }
    return (head.frame[byte] & mask) != 0 ? BeamState::Received : BeamState::Blocked;
}

// Beams of a light byte: offsets -2..+2 are mask table A indices 2..6.
inline constexpr std::uint8_t kOffsetMask[5] = {32, 16, 8, 4, 2};
inline constexpr std::uint8_t kStraightMask = 8;

// Number of blocked beams of one light (all five offsets).
int BlockedBeamsOfLight(const EngineStateHead& head, int byte);

// Where the emitters and receivers of each axis sit, from the side flags of the layout byte.
struct Sides {
    double ey;  // y of the X emitters
    double ry;  // y of the X receivers
    double ex;  // x of the Y emitters
    double rx;  // x of the Y receivers
};
Sides SidesOf(const EngineStateHead& head);

// Bit k of a diagonal array; beams beyond the last (k >= n - w) or beyond the array are never
// blocked.
BeamState DiagonalAt(const EngineStateHead& head, Diagonal array, int k);
// The beam of bit k of a diagonal array, from its emitter to its receiver.
BeamLine DiagonalLine(const EngineStateHead& head, const Sides& sides, Diagonal array, int k);

// Gathers groups of blocked beams into a list of at most `capacity` records.
class GroupScan {
  public:
    GroupScan(ShadowEdges* list, int capacity, bool strict)
        : list_(list), capacity_(capacity), strict_(strict) {}
    void Visit(BeamState state, const BeamLine& line);
    int Count() const { return count_; }

  private:
    ShadowEdges* list_;
    int capacity_;
    bool strict_;
    int count_ = 0;
    bool open_ = false;
    bool stored_ = false;
};

// Scans a whole diagonal array (k = 0 .. n - w - 1) into the engine's group list.
int ScanDiagonal(EngineState& state, const Sides& sides, Diagonal array, bool strict);

// Centre of the quad that two shadows cut out of each other.
BeamPoint CrossShadows(const ShadowEdges& a, const ShadowEdges& b);
double Distance(double ax, double ay, double bx, double by);

// Runs of blocked straight beams of one side (bytes first .. first + n - 1) with the end marker
// n + 1 behind them; `bridgeDead` lets a dead beam inside a run keep it going. Returns the count.
int FindRuns(const EngineStateHead& head, int first, int n, LedRun* runs, int capacity,
             bool bridgeDead);

// Engine D's part of the initialisation: its beam table and grid size.
bool InitEngineD(EngineState& state);

// The two short histories of pairings against flicker: appends this frame's resolve mode when
// it reported `reported` points, and sets the hold flag when the newest mode breaks a pattern.
void UpdateHistories(EngineCArea& c, int reported);

// Engine D's candidate stages: blobs into candidates, removal of candidates next to a larger
// one, removal of the corner of an L. Each returns the remaining count.
int CandidatesFromBlobs(const EngineStateHead& head, EngineDArea& d);
int RemoveNeighbourCandidates(const EngineStateHead& head, EngineDArea& d, int count);
int RemoveCornerCandidates(EngineDArea& d, int count);

// Ghost resolution and hand-over to the tracker (the frame's second half); returns the count.
std::uint8_t ResolveAndTrack(EngineState& state, int nx, int ny);

}  // namespace yolusb::engines::detail
