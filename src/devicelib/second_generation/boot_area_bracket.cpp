/*
 * Sends the single commands that open and close the controller's boot area and switch between
 * configuration and coordinate mode, for use by the WriteInBootArea brackets. Open and close each
 * send one zero byte with selector 0.
 */
#include "devicelib/second_generation/boot_area_bracket.h"

#include <cstdint>
#include <span>

#include "devicelib/catalogue/catalogue_access.h"
#include "devicelib/catalogue/mode_bracket.h"

namespace devicelib::second_generation {

using catalogue::Entry;

bool OpenBootArea(CommandChannel& device) {
    const std::uint8_t zero = 0;
    return catalogue::RunSet(device, Entry::OpenBootArea, 0, std::span(&zero, 1));
}

bool CloseBootArea(CommandChannel& device) {
    const std::uint8_t zero = 0;
    return catalogue::RunSet(device, Entry::CloseBootArea, 0, std::span(&zero, 1));
}

bool EnterConfigurationMode(CommandChannel& device) {
    return catalogue::SetControllerMode(device, catalogue::kModeConfig);
}

// The result is dropped, so leaving can never turn a bracket's outcome into failure.
void LeaveConfigurationMode(CommandChannel& device) {
    (void)catalogue::SetControllerMode(device, catalogue::kModeCoordinate);
}

}  // namespace devicelib::second_generation
