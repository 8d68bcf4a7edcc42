#include "scan/scan_geometry.h"

namespace sim::scan {

ScanGeometry Model84ScanGeometry(const yol::ScreenProperty& screen, char modelLetter,
                                 char firmware0, char firmware1) {
    ScanGeometry g;
    g.lightsX = screen.HorizontalLight;
    g.lightsY = screen.VerticalLight;
    g.pitchX = screen.HorizontalLightInterval.SignedOr(6.35);
    g.pitchY = screen.VerticalLightInterval.SignedOr(6.35);
    g.marginX = screen.HorizontalLeftInvalidInterval.SignedOr(30.0);
    g.marginY = screen.VerticalTopInvalidInterval.SignedOr(26.0);
    if (modelLetter == 'E' && g.lightsX + g.lightsY != 0) {
        if (firmware0 == '2' && firmware1 == '2') {
            g.pitchY = 6.2;
        }
    } else if (modelLetter == 'L' && firmware0 == '4' && firmware1 == '6') {
        g.layout = FrameLayout::Model84L;
    } else {
        g = ScanGeometry{FrameLayout::Standard84, 75, 42, 6.35, 6.35, 30.0, 26.0};
    }
    return g;
}

ScanGeometry Model85ScanGeometry(const yol::ScreenProperty& screen, char modelLetter) {
    ScanGeometry g;
    g.layout = FrameLayout::Model85;
    g.lightsX = screen.HorizontalLight;
    g.lightsY = screen.VerticalLight;
    g.pitchX = screen.HorizontalLightInterval.SignedOr(6.35);
    g.pitchY = screen.VerticalLightInterval.SignedOr(6.35);
    g.marginX = 0;
    g.marginY = 0;
    g.group = screen.ScanInterval != 0 ? screen.ScanInterval : (modelLetter == 'S' ? 20 : 16);
    const int physical = screen.PhysicalOriginValue();
    g.origin = physical >= 1 && physical <= 7 ? physical : 2;
    return g;
}

std::size_t FrameBytes(const ScanGeometry& geometry) {
    if (geometry.lightsX < 1 || geometry.lightsY < 1) {
        return 0;
    }
    if (geometry.layout == FrameLayout::Model85) {
        const int nX = geometry.lightsX;
        const int nY = geometry.lightsY;
        const int g = geometry.group;
        if (g < 1 || g > nX - 1 || g > nY - 1)
            return 0;
        return static_cast<std::size_t>(nX + nY + 2 * ((nX - g - 1) / 8 + 1) +
                                        2 * ((nY - g - 1) / 8 + 1));
    }
    const std::size_t words = static_cast<std::size_t>(geometry.lightsX + geometry.lightsY);
    return 2 * (geometry.layout == FrameLayout::Model84L ? words + 736 : words);
}

}  // namespace sim::scan
