// The controller families the driver's bring-up tells apart, each with the blocks a controller of
// that family leaves the factory with.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "controller/controller_blocks.h"

namespace sim {

enum class ControllerFamily : std::uint8_t {
    Legacy,      // product id 1: single-point packets, speaks no command protocol
    PointFrame,  // 0x80: computes its contacts itself
    Model84,     // 0x84, model 'E'
    Model84L,    // 0x84, model 'L' with firmware "46"
    Model85,     // 0x85, model 'S'
    Model85Alt,  // 0x85 whose barcode selects the alternate engine
    Model86,     // 0x86
    Model87,     // 0x87
};

inline constexpr ControllerFamily kAllFamilies[] = {
    ControllerFamily::Legacy,   ControllerFamily::PointFrame, ControllerFamily::Model84,
    ControllerFamily::Model84L, ControllerFamily::Model85,    ControllerFamily::Model85Alt,
    ControllerFamily::Model86,  ControllerFamily::Model87,
};

// Geometry and identity of a family's factory defaults.
struct FamilyPreset {
    ControllerFamily family;
    std::string_view name;
    std::uint16_t productId;
    std::uint32_t widthMm;
    std::uint32_t heightMm;
    std::int16_t horizontalLights;
    std::int16_t verticalLights;
    std::uint8_t maxPoints;
    std::uint8_t scanMethod;
    std::uint8_t scanInterval;
    std::uint8_t customized;
    std::uint16_t leftRightInvalid;  // CentiFixed, 0 = not set
    std::uint16_t topBottomInvalid;  // CentiFixed, 0 = not set
    char modelLetter;                // product serial byte 1
    char firmware[2];                // product serial bytes 8 and 9
    char barcodeEngine[2];           // barcode bytes 9 and 10
};

const FamilyPreset& PresetOf(ControllerFamily family);

// The family a scenario names by its preset name ("legacy", "point-frame", "84", "84L", "85",
// "85alt", "86", "87"); nothing for any other name.
std::optional<ControllerFamily> FamilyFromName(std::string_view name);

// Fills every block with the family's factory defaults.
void LoadFactoryBlocks(const FamilyPreset& preset, ControllerBlocks& blocks);

}  // namespace sim
