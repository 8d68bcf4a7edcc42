// Engine entry points of the raw-scan families other than 0x84, and the values bring-up hands
// them for their private areas. Until an engine is built its entry point accepts the geometry and
// keeps no state, so bring-up is complete and frames simply produce no touches.
#pragma once

#include <cstdint>

#include "yolusb/engines/engine_state.h"

namespace yolusb::bringup {

// Engines B (0x85) and F (0x85 with the alternate barcode).
struct EngineBFValues {
    std::uint32_t scanMethod = 0;  // ScanMethod, 1 when 0
    double invalidLeftCopy = 0;    // HorizontalLeftInvalidInterval, no default
    double invalidTopCopy = 0;     // VerticalTopInvalidInterval, no default
    std::uint8_t flag = 0;         // cleared by bring-up
};

// Engine E (0x87).
struct EngineEValues {
    std::uint32_t scanMethod = 0;
    std::uint8_t intervalsInForce = 0;  // Customized bit 0
    std::uint8_t edgeKind = 0;          // Customized bits 2-4, or the firmware preset
    std::uint8_t secondOption = 0;      // Customized bits 5-7, or the firmware preset
    std::uint8_t maxContacts = 0;
    double edgeLeft = 0;  // mm
    double edgeRight = 0;
    double edgeTop = 0;
    double edgeBottom = 0;
    double invalidLeft = 0;  // the four invalid intervals in force, mm
    double invalidRight = 0;
    double invalidTop = 0;
    double invalidBottom = 0;
    std::uint32_t baselineWord = 0;  // set to 1 by the frame path when it takes the baseline
};

struct FamilyEngineValues {
    EngineBFValues bf;
    EngineEValues e;
};

// Each returns whether the engine accepts the head's geometry; false leaves the device not ready.
bool InitEngineB(engines::EngineState& state, const EngineBFValues& values);
bool InitEngineF(engines::EngineState& state, const EngineBFValues& values);
// Prepares engine C's layouts 0 and 1 and engine D's layout 2 (0x86).
bool InitEngineC(engines::EngineState& state);
bool InitEngineE(engines::EngineState& state, const EngineEValues& values);

}  // namespace yolusb::bringup
