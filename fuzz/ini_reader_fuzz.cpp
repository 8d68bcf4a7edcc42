// The settings-file readers on arbitrary files: a control panel's language file (both panels read
// theirs the same way, from their own folder) and the calibration window's settings file with its
// numbers. The first byte picks the reader (and, for a language file, which key is read); the
// rest is the file, written where the reader looks for it beside the running program.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "calibration/calib_settings.h"
#include "memory_root.h"
#include "panelshared/language_texts.h"
#include "platform/core/machine.h"

namespace {

// Keys of both panels' files: the shared panel's texts, the classic panel's, and ones past both.
constexpr int kLanguageKeys[] = {1, 13, 71, 81, 83, 84, 174, 300, 65536, -1};

struct Rig {
    Rig() : machine(root.Options()), scope(machine) {
        // A plain bound thread runs as the system process: its folder is the program folder.
        const std::filesystem::path folder = machine.Files().SystemFolder();
        std::filesystem::create_directories(folder / "Language");
        std::filesystem::create_directories(folder / "1033");
        languageFile = folder / "Language" / "1033.ini";
        settingsFile = folder / "1033" / yol::calib::kSettingsFile;
        programFolder = panelshared::GetModuleDirectory();
    }

    fuzz::MemoryRoot root;  // first: it outlives the machine
    platform::Machine machine;
    platform::MachineScope scope;
    std::filesystem::path languageFile;
    std::filesystem::path settingsFile;
    std::string programFolder;
};

void Write(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    if (size < 1)
        return 0;
    const std::uint8_t pick = data[0];
    ++data;
    --size;
    switch (pick % 3) {
        case 0: {
            Write(rig.languageFile, data, size);
            std::string text;
            const int key = kLanguageKeys[(pick / 3) % std::size(kLanguageKeys)];
            panelshared::ReadLanguageText(rig.programFolder, key, text);
            break;
        }
        case 1:
            Write(rig.settingsFile, data, size);
            yol::calib::LoadCalibSettings();
            break;
        default:
            yol::calib::ParseSettingNumber(std::string(reinterpret_cast<const char*>(data), size));
            break;
    }
    return 0;
}
