// The touchscreens as the device access library lists them (at most 64 paths of 260 bytes), and
// the helper's two settings jobs on them: following one product's settings and repairing blank
// right-click settings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "touchhelper/helper_state.h"

namespace touchhelper {

inline constexpr std::size_t kMaxTouchscreens = 64;
inline constexpr std::size_t kPathBytes = 260;

class TouchscreenList {
  public:
    // Lists the touchscreens now; an empty list when the library finds none.
    TouchscreenList();
    std::uint32_t Count() const { return count_; }
    std::string_view Path(std::uint32_t index) const;

  private:
    std::array<std::array<char, kPathBytes>, kMaxTouchscreens> paths_{};
    std::uint32_t count_ = 0;
};

// The product id the path names; nothing when it names none.
std::optional<std::uint16_t> ProductIdOfPath(std::string_view path);

// Follows the first listed touchscreen of the wanted product and reads its settings into the
// cache. Without one, the cache stays and the followed id is that of the last path examined.
void LoadDriverConfig(HelperState& state, std::uint16_t wantedProductId);

// Both forms a right-click block has before anyone set it.
bool IsBlankRightClick(const yol::DriverConfig& settings);

// Every product 0x81 touchscreen whose right-click block is blank gets 1 / 100 / 100 (with the
// Windows 7 flag) or 1 / 1000 / 8; a failed write is tried once more after 100 ms.
void RepairDriverConfig(bool windows7);

}  // namespace touchhelper
