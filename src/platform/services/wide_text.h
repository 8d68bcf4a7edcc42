// Wide texts of the Win32 faces: names are ASCII, so a wide character stands for one byte (one
// outside ASCII becomes '?').
#pragma once

#include <string>
#include <string_view>

namespace platform::services {

inline std::string NarrowText(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != u'\0'; ++text) {
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    }
    return out;
}

inline std::u16string WideText(std::string_view text) {
    std::u16string out;
    for (const char c : text) {
        out.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'?');
    }
    return out;
}

}  // namespace platform::services
