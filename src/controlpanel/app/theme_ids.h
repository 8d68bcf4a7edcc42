// The theme images' resource ids. Items name theme 0's ids (169-254, 240 being the tray menu);
// every theme has its own image in each role: theme 1 in 255-339, theme 2 in 340-424, and theme 2
// alone has disabled slider tracks (425 for the sliders, 426 for smoothness).
#pragma once

#include <cstdint>

namespace controlpanel::app {

inline constexpr int kThemes = 3;
inline constexpr std::uint32_t kFirstThemeId = 169;
inline constexpr std::uint32_t kLastThemeId = 254;
inline constexpr std::uint32_t kTrayMenuId = 240;
inline constexpr std::uint32_t kDisabledTrackTheme2 = 425;
inline constexpr std::uint32_t kDisabledSmoothTrackTheme2 = 426;

// Theme 0's id of a role as the theme's own id; 0 stays 0 (no image).
constexpr std::uint32_t ThemeId(int theme, std::uint32_t id0) {
    if (id0 == 0 || theme <= 0 || theme >= kThemes) {
        return id0;
    }
    const std::uint32_t skipMenu = id0 > kTrayMenuId ? 1 : 0;
    return theme == 1 ? id0 + 86 - skipMenu : id0 + 171 - skipMenu;
}
static_assert(ThemeId(1, 169) == 255 && ThemeId(1, 254) == 339);
static_assert(ThemeId(2, 169) == 340 && ThemeId(2, 254) == 424);

// The theme of a wheel counter, 0..2 for negative counters too.
constexpr int ThemeOf(int counter) {
    return ((counter % kThemes) + kThemes) % kThemes;
}

}  // namespace controlpanel::app
