#include "yolusb/bringup/family_engines.h"

#include <cstring>

#include "yolusb/bringup/context_buffers.h"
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
    if (!EnsureEngineArea(state.family.b)) {
        return false;
    }
    PrepareArea85(*state.family.b, values);
    return engines::TouchEngineB_Init(state);
}

bool InitEngineF(engines::EngineState& state, const EngineBFValues& values) {
    if (!EnsureEngineArea(state.family.f)) {
        return false;
    }
    PrepareArea85(*state.family.f, values);
    return engines::TouchEngineF_Init(state);
}

bool InitEngineC(engines::EngineState& state) {
    return EnsureEngineArea(state.family.cd) && engines::TouchEngineC_Init(state);
}

// Engine E takes bring-up's option values, edges and insets into its area; the area was zeroed
// when it was allocated and the dead-beam counters and tracks stay as they are.
bool InitEngineE(engines::EngineState& state, const EngineEValues& values) {
    if (!EnsureEngineArea(state.family.e)) {
        return false;
    }
    engines::EngineEArea& e = *state.family.e;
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
    if (!EnsureEngineEMemory(e, state.head.nX, state.head.nY)) {
        e.ready = 0;  // frames of the last bring-up's geometry must not run on
        return false;
    }
    return engines::TouchEngineE_Init(state);
}

}  // namespace yolusb::bringup
