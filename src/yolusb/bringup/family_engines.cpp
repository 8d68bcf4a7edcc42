#include "yolusb/bringup/family_engines.h"

#include <cstring>

#include "yolusb/engines/engine_b.h"
#include "yolusb/engines/engine_c.h"
#include "yolusb/engines/engine_e.h"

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

// Engine E takes bring-up's option values, edges and insets into its area; the device
// context was zeroed when it was made and the dead-beam counters and tracks stay as they are.
bool InitEngineE(engines::EngineState& state, const EngineEValues& values) {
    engines::EngineEArea& e = state.family.e;
    e.scanMethod = values.scanMethod;
    e.frameLayout = values.edgeKind;
    e.bankOrder = values.secondOption;
    e.activeAreaMode = values.intervalsInForce;
    e.maxContacts = values.maxContacts;
    e.edgeLeft = values.edgeLeft;
    e.edgeRight = values.edgeRight;
    e.edgeBottom = values.edgeBottom;
    e.insetLeft = values.invalidLeft;
    e.insetRight = values.invalidRight;
    e.insetTop = values.invalidTop;
    e.insetBottom = values.invalidBottom;
    e.rebuildRequest = 0;
    return engines::TouchEngineE_Init(state);
}

}  // namespace yolusb::bringup
