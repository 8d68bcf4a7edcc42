/*
 * Installs the classic panel by registering its resources under the program file's name and
 * writing the English language file as Language/1033.ini inside the program folder's Classic
 * folder.
 */
#include <fstream>
#include <system_error>

#include "cplclassic/classic_app.h"
#include "cplclassic/classic_language.h"
#include "cplclassic/classic_resources.h"
#include "platform/core/machine.h"

namespace cplclassic {

std::filesystem::path InstallClassicPanel(platform::Machine& machine) {
    RegisterClassicResources(machine, kProgramFile);
    const std::filesystem::path folder = machine.Files().ProgramFolder() / kProgramFolder;
    std::error_code error;
    std::filesystem::create_directories(folder / "Language", error);
    const std::string_view text = EnglishLanguageFile();
    std::ofstream file(folder / "Language" / "1033.ini", std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // A failed create_directories is not checked on its own; a missing folder makes the stream
    // fail, so the empty path comes back.
    return file ? folder : std::filesystem::path();
}

}  // namespace cplclassic
