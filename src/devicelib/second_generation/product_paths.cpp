/*
 * Maps a product id to the way second-generation settings exports reach it, and answers two yes/no
 * family questions. The checks run in order: driver-held ids first, then the memory-access family,
 * then the controller-held family, and otherwise None.
 */
#include "devicelib/second_generation/product_paths.h"

#include <algorithm>
#include <array>

#include "yol/product_ids.h"

namespace devicelib::second_generation {
namespace {

constexpr std::array<std::uint16_t, 9> kDriverHeldSettings = {0x01, 0x80, 0x82, 0x83, 0x84,
                                                              0x85, 0x86, 0x87, 0x88};
constexpr unsigned TopNibble(std::uint16_t productId) {
    return productId >> 12;
}

}  // namespace

SettingsPath SettingsPathOf(std::uint16_t productId) {
    // Driver wins first. For example, 0x7012 (top nibble 7) or 0x84 goes to Driver even if a
    // family below also lists it.
    if (TopNibble(productId) == 7 ||
        std::find(kDriverHeldSettings.begin(), kDriverHeldSettings.end(), productId) !=
            kDriverHeldSettings.end()) {
        return SettingsPath::Driver;
    }
    // Memory-access products are tested before controller-held ones, so an id in both families
    // takes the unbracketed path.
    if (yol::IsInFamily(yol::ProductFamily::MemoryAccess, productId)) {
        return SettingsPath::ControllerUnbracketed;
    }
    if (yol::IsInFamily(yol::ProductFamily::ControllerHeldSettings, productId)) {
        return SettingsPath::ControllerBracketed;
    }
    return SettingsPath::None;
}

bool ControllerKeepsWorkMode(std::uint16_t productId) {
    return yol::IsInFamily(yol::ProductFamily::ControllerHeldSettings, productId);
}

bool ResetsScreen(std::uint16_t productId) {
    return yol::IsInFamily(yol::ProductFamily::ScreenReset, productId);
}

}  // namespace devicelib::second_generation
