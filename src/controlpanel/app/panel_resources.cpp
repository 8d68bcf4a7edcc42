/*
 * Registers the panel's embedded resources under the program file. Each artwork piece becomes a
 * resource, typed by the string "PNG" when its type is 0 and by its number otherwise, and a menu
 * template built in memory is added to them. InstallControlPanel registers these resources first.
 * It then writes the English language text to Language\1033.ini under the program folder and
 * reports whether that write succeeded.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controlpanel/app/panel_artwork.h"
#include "controlpanel/app/theme_ids.h"
#include "platform/core/machine.h"
#include "platform/desktop/win32_menu.h"
#include "platform/resources/module_resources.h"

namespace controlpanel::app {

namespace {

using platform::resources::Resource;
using platform::resources::ResourceKey;

// These are the command ids that the tray menu's two items send to the window that owns the menu.
constexpr std::uint16_t kSettingCommand = 32772;
constexpr std::uint16_t kExitCommand = 32771;

// A standard menu template: one popup holding the two tray commands.
std::vector<std::uint8_t> TrayMenuTemplate() {
    std::vector<std::uint8_t> bytes;
    // Appends one 16-bit value low byte first. The menu template stores every field as a
    // little-endian word.
    const auto word = [&bytes](std::uint16_t value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    // Writes each char widened to one 16-bit unit, then a zero terminator, as the template's item
    // texts require.
    const auto text = [&word](const std::string& value) {
        for (const char c : value) {
            word(static_cast<std::uint8_t>(c));
        }
        word(0);
    };
    // Two zero words form the template header: version 0, with no extra bytes before the first
    // item.
    word(0);  // version
    word(0);  // header size
    // A popup entry carries no command id, and MF_END marks it as the last top-level entry.
    word(platform::win32::MF_POPUP | platform::win32::MF_END);
    text("Tray");
    word(platform::win32::MF_STRING);
    word(kSettingCommand);
    text("&Setting");
    // MF_END on Exit closes the popup's item list, so Setting and Exit are its only items.
    word(platform::win32::MF_STRING | platform::win32::MF_END);
    word(kExitCommand);
    text("E&xit");
    return bytes;
}

}  // namespace

void RegisterPanelResources(platform::Machine& machine) {
    std::vector<Resource> resources;
    const unsigned char* bytes = ArtworkBytes();
    for (const ArtworkPiece& piece : ArtworkPieces()) {
        // For example, a piece with type 0 registers under the string type "PNG", while a piece
        // with type 10 registers under numeric type 10.
        const ResourceKey type = piece.type == 0
                                     ? ResourceKey{std::string("PNG")}
                                     : ResourceKey{static_cast<std::uint16_t>(piece.type)};
        // Copies bytes from offset up to offset plus size out of the shared artwork blob.
        resources.push_back(
            {type, static_cast<std::uint16_t>(piece.id),
             std::vector<std::uint8_t>(bytes + piece.offset, bytes + piece.offset + piece.size)});
    }
    // Numeric resource type 4 is the standard menu resource type.
    resources.push_back({ResourceKey{std::uint16_t{4}}, static_cast<std::uint16_t>(kTrayMenuId),
                         TrayMenuTemplate()});
    machine.Component<platform::resources::ModuleResources>().Register(kProgramFile,
                                                                       std::move(resources));
}

bool InstallControlPanel(platform::Machine& machine) {
    RegisterPanelResources(machine);
    const std::filesystem::path folder = machine.Files().ProgramFolder() / "Language";
    std::error_code error;
    // The error-code overload keeps a failure here from throwing. A folder that cannot be made
    // shows up as a failed open below.
    std::filesystem::create_directories(folder, error);
    const auto text = EnglishLanguageFile();
    std::ofstream file(folder / "1033.ini", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(text.data()),
               static_cast<std::streamsize>(text.size()));
    // False when the file could not be opened or the write failed.
    return static_cast<bool>(file);
}

}  // namespace controlpanel::app
