// When a touch beeps: the rules for mouse input (button changes) and for digitizer reports (the
// first contact's status), by the settings' BeepMode. Each returns whether to beep now and keeps
// its last status in the helper's state.
#pragma once

#include <cstdint>
#include <span>

#include "touchhelper/helper_state.h"

namespace touchhelper {

// buttonFlags: the raw mouse's button flags (1 left button down, 2 left button up).
bool BeepOnMouseInput(HelperState& state, std::uint16_t buttonFlags);

// The status a digitizer report carries for the beep rules, and whether it belongs to the first
// contact. A report too short for the bytes its product keeps them in gives status 0.
struct DigitizerStatus {
    std::uint8_t status = 0;
    bool firstContact = true;
};
DigitizerStatus ReadDigitizerStatus(std::uint16_t productId, std::span<const std::uint8_t> report);

// report: the first report of a raw HID input.
bool BeepOnHidReport(HelperState& state, std::uint16_t productId,
                     std::span<const std::uint8_t> report);

}  // namespace touchhelper
