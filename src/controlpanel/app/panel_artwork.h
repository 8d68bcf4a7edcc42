// The control panel's artwork as cpl_artwork drew it at build time, and every resource the
// program file carries (artwork, the tray menu) registered with the machine.
#pragma once

#include <cstdint>
#include <span>

namespace platform {
class Machine;
}

namespace controlpanel::app {

struct ArtworkPiece {
    int type;  // 0 a "PNG" resource, else the standard type (1 cursor, 3 icon)
    std::uint32_t id;
    std::size_t offset;  // into ArtworkBytes()
    std::size_t size;
};

std::span<const ArtworkPiece> ArtworkPieces();
const unsigned char* ArtworkBytes();
// The English language file (Language\1033.ini) as the package carries it.
std::span<const unsigned char> EnglishLanguageFile();

// The program file's name on the machine.
inline constexpr char kProgramFile[] = "YolCpl.exe";

// What "YolCpl.exe" carries: the theme images, icons 138 and 139, cursors 144 (arrow) and 145
// (invisible) and the tray menu 240 ("&Setting" 32772, "E&xit" 32771).
void RegisterPanelResources(platform::Machine& machine);
// The panel as its installer leaves it: the program's resources registered and the English
// language file in the program folder's "Language". False when the file cannot be written.
bool InstallControlPanel(platform::Machine& machine);

}  // namespace controlpanel::app
