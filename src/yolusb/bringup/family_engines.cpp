#include "yolusb/bringup/family_engines.h"

namespace yolusb::bringup {

// Engines B to F are not in the driver yet: their entry points keep nothing. The head that
// bring-up filled is already checked against the buffers before these run.

bool InitEngineB(engines::EngineState& /*state*/, const EngineBFValues& /*values*/) {
    return true;
}

bool InitEngineF(engines::EngineState& /*state*/, const EngineBFValues& /*values*/) {
    return true;
}

bool InitEngineC(engines::EngineState& /*state*/) {
    return true;
}

bool InitEngineE(engines::EngineState& /*state*/, const EngineEValues& /*values*/) {
    return true;
}

}  // namespace yolusb::bringup
