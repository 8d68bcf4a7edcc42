#include "yolusb/bringup/family_engines.h"

#include <cstring>

#include "yolusb/engines/engine_b.h"
#include "yolusb/engines/engine_c.h"

namespace yolusb::bringup {

namespace {

// Engines B and F start from a clear area with bring-up's scan method and margins (mm).
template <class Area>
void PrepareArea85(Area& area, const EngineBFValues& values) {
    std::memset(&area, 0, sizeof area);
    area.scanMethod = values.scanMethod;
    area.mX = values.invalidLeftCopy;
    area.mY = values.invalidTopCopy;
}

}  // namespace

bool InitEngineB(engines::EngineState& state, const EngineBFValues& values) {
    PrepareArea85(state.family.b, values);
    return engines::TouchEngineB_Init(state);
}

bool InitEngineF(engines::EngineState& state, const EngineBFValues& values) {
    PrepareArea85(state.family.f, values);
    return engines::TouchEngineF_Init(state);
}

bool InitEngineC(engines::EngineState& state) {
    return engines::TouchEngineC_Init(state);
}

// Engine E is not in the driver yet: its entry point keeps nothing. The head that bring-up
// filled is already checked against the buffers before it runs.

bool InitEngineE(engines::EngineState& /*state*/, const EngineEValues& /*values*/) {
    return true;
}

}  // namespace yolusb::bringup
