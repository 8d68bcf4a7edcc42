#include "panelshared/user_manual.h"

#include <cstdint>

#include "panelshared/language_texts.h"
#include "platform/core/win32_base.h"
#include "platform/shell/win32_shell.h"

namespace panelshared {

using namespace platform::win32;

std::string UserManualPath(const std::string& programFolder) {
    const int language = GetSystemDefaultLangID() == 2052 ? 2052 : 1033;
    return programFolder + "\\" + std::to_string(language) + "\\UserManual.pdf";
}

int OpenUserManual() {
    const std::string path = UserManualPath(GetModuleDirectory());
    const auto result = reinterpret_cast<std::uintptr_t>(
        ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    switch (result) {
        case SE_ERR_FNF:
        case SE_ERR_PNF:
            return kTextManualMissing;
        case SE_ERR_NOASSOC:
            return kTextNoAssociation;
        default:
            return 0;
    }
}

}  // namespace panelshared
