/*
 * Wraps the device library's listing in a fixed table of path buffers, and builds the helper's
 * settings jobs on it. LoadDriverConfig and RepairDriverConfig each take a fresh list and find
 * paths by product id through ProductIdOfPath. They reach a device through an OpenTouchscreen held
 * only for that step.
 */
#include "touchhelper/touchscreen_list.h"

#include <algorithm>
#include <cstring>

#include "devicelib/catalogue/first_generation_exports.h"
#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/discovery/open_touchscreen.h"
#include "devicelib/second_generation/yol_exports.h"
#include "platform/core/win32_base.h"
#include "yol/product_ids.h"

namespace touchhelper {
namespace {

using yol::kStandardProductId;
constexpr std::uint32_t kRepairPauseMs = 100;
constexpr std::uint32_t kAllBits = 0xFFFFFFFFu;

}  // namespace

TouchscreenList::TouchscreenList() {
    // The library writes into caller buffers, so each pointer aims at one 260-byte path slot.
    std::array<char*, kMaxTouchscreens> pointers{};
    for (std::size_t i = 0; i < kMaxTouchscreens; ++i) {
        pointers[i] = paths_[i].data();
    }
    std::uint32_t count = 0;
    if (Yol_EnumTouchScreen(pointers.data(), &count) != 0) {
        // The count is kept only on success and capped at 64, so Path never indexes past the
        // table.
        count_ = std::min<std::uint32_t>(count, kMaxTouchscreens);
    }
    for (auto& path : paths_) {
        path.back() = '\0';  // whatever the library wrote, each entry ends inside its buffer
    }
}

std::string_view TouchscreenList::Path(std::uint32_t index) const {
    return index < count_ ? std::string_view(paths_[index].data()) : std::string_view();
}

std::optional<std::uint16_t> ProductIdOfPath(std::string_view path) {
    std::array<char, kPathBytes> text{};
    // A path of 260 bytes or more is refused, which leaves room for the zero that ends the copy.
    if (path.size() >= text.size()) {
        return std::nullopt;
    }
    std::memcpy(text.data(), path.data(), path.size());
    std::uint16_t productId = 0;
    if (GetProductID_P(text.data(), &productId) == 0) {
        return std::nullopt;
    }
    return productId;
}

void LoadDriverConfig(HelperState& state, std::uint16_t wantedProductId) {
    const TouchscreenList list;
    for (std::uint32_t i = 0; i < list.Count(); ++i) {
        const std::string_view path = list.Path(i);
        state.followedProductId = ProductIdOfPath(path).value_or(0);
        if (state.followedProductId != wantedProductId) {
            continue;
        }
        devicelib::OpenTouchscreen device(path.data());
        if (device.IsOpen()) {
            yol::DriverConfig settings{};
            // Settings change only on a successful read; a failed open or read keeps the old cache
            // but still ends the search.
            if (Yol_GetDriverConfig(device.Handle(), &settings) != 0) {
                state.settings = settings;
            }
        }
        return;
    }
}

bool IsBlankRightClick(const yol::DriverConfig& settings) {
    const bool zero = settings.EnableRightClick == 0 && settings.RightClickTime == 0 &&
                      settings.RightClickArea == 0;
    // In the erased form, every bit of each field is set.
    const bool erased = settings.EnableRightClick == 0xFF && settings.RightClickTime == kAllBits &&
                        settings.RightClickArea == kAllBits;
    return zero || erased;
}

void RepairDriverConfig(bool windows7) {
    const TouchscreenList list;
    for (std::uint32_t i = 0; i < list.Count(); ++i) {
        const std::string_view path = list.Path(i);
        if (ProductIdOfPath(path) != kStandardProductId) {
            continue;
        }
        devicelib::OpenTouchscreen device(path.data());
        yol::DriverConfig settings{};
        // Devices that fail to open or read, or whose block is already set, are left as they are.
        if (!device.IsOpen() || Yol_GetDriverConfig(device.Handle(), &settings) == 0 ||
            !IsBlankRightClick(settings)) {
            continue;
        }
        settings.EnableRightClick = 1;
        settings.RightClickTime = windows7 ? 100 : 1000;
        settings.RightClickArea = windows7 ? 100 : 8;
        if (Yol_SetDriverConfig(device.Handle(), settings) == 0) {
            platform::win32::Sleep(kRepairPauseMs);
            Yol_SetDriverConfig(device.Handle(), settings);
        }
    }
}

}  // namespace touchhelper
