/*
 * Decides whether a raw input device name belongs to a listed touchscreen's touch collection path,
 * comparing without case. TouchCollectionPath makes the two character edits. IsSameDevicePath
 * compares a plain prefix when touchWindows is set. When that is off or finds no match, SameDevice
 * lowercases the name, cuts both strings at their first "hid", edits the name and compares it with
 * the copy up to the name's "{".
 */
#include "controlpanel/app/touch_collection_path.h"

#include <algorithm>
#include <cctype>

#include "platform/core/win32_base.h"

namespace controlpanel::app {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// From the first "hid" (matched without case) on; nothing without one.
std::optional<std::string_view> FromHid(std::string_view text) {
    const std::string lower = Lower(text);
    const std::size_t at = lower.find("hid");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return text.substr(at);
}

// The name is lowercased before editing because TouchCollectionPath looks for "col" with case.
// Without this, a name with "COL" would never match.
bool SameDevice(std::string_view name, std::string_view copy) {
    const std::string lowerName = Lower(name);
    const auto nameHid = FromHid(lowerName);
    const auto copyHid = FromHid(copy);
    if (!nameHid || !copyHid) {
        return false;
    }
    const auto edited = TouchCollectionPath(*nameHid);
    if (!edited) {
        return false;
    }
    const std::size_t brace = edited->find('{');
    return copyHid->size() >= brace &&
           EqualNoCase(std::string_view(*edited).substr(0, brace), copyHid->substr(0, brace));
}

}  // namespace

// For example, "...&col02#...&0001#{" becomes "...&col01#...&0000#{". The '2' four places after
// "col" turns into '1', and the '1' two places before "{" turns into '0'.
std::optional<std::string> TouchCollectionPath(std::string_view path) {
    if (path.size() >= kMaxDevicePath) {
        return std::nullopt;
    }
    const std::size_t brace = path.find('{');
    const std::size_t col = path.find("col");
    if (brace == std::string_view::npos || col == std::string_view::npos || brace < 2 ||
        col + 4 >= path.size()) {
        return std::nullopt;
    }
    std::string copy(path);
    copy[brace - 2] = '0';
    copy[col + 4] = '1';
    return copy;
}

bool IsSameDevicePath(std::string_view name, std::string_view copy, std::size_t length,
                      bool touchWindows) {
    using platform::win32::OutputDebugStringA;
    OutputDebugStringA("begin");
    OutputDebugStringA(std::string(name).c_str());
    OutputDebugStringA(std::string(copy).c_str());
    OutputDebugStringA("end");
    // A length longer than the name is clipped to the name's size.
    length = std::min(length, name.size());
    if (touchWindows && copy.size() >= length &&
        EqualNoCase(name.substr(0, length), copy.substr(0, length))) {
        return true;
    }
    return SameDevice(name.substr(0, length), copy);
}

}  // namespace controlpanel::app
