#include "panelshared/language_texts.h"

#include <array>

#include "platform/core/win32_base.h"
#include "platform/core/win32_profile.h"

namespace panelshared {

using namespace platform::win32;

namespace {

bool IsFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::string GetModuleDirectory() {
    // A program folder of any length: the buffer grows until the whole name fits.
    std::string name(260, '\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameA(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(name.size() * 2);
    }
    const auto slash = name.find_last_of('\\');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

std::string GetLanguageFilePath(const std::string& folder) {
    const std::string path =
        folder + "\\Language\\" + std::to_string(GetSystemDefaultLangID()) + ".ini";
    if (IsFile(path)) {
        return path;
    }
    return folder + "\\Language\\1033.ini";
}

bool ReadLanguageText(const std::string& folder, int key, std::string& out) {
    const std::string path = GetLanguageFilePath(folder);
    if (!IsFile(path)) {
        return false;
    }
    const std::string name = std::to_string(key);
    std::array<char, kMaxLanguageText + 1> buffer{};
    GetPrivateProfileStringA("Language", name.c_str(), name.c_str(), buffer.data(),
                             static_cast<DWORD>(buffer.size()), path.c_str());
    out = buffer.data();
    return true;
}

std::string GetLanguageText(int key) {
    std::string text;
    ReadLanguageText(GetModuleDirectory(), key, text);
    return text;
}

}  // namespace panelshared
