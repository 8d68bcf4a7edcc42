/*
 * Converts between a GUID and its 38-character braced text. GuidText formats with lower-case hex.
 * ParseGuid first checks the length, the braces and the four dashes at fixed places, then reads
 * each field's digits with ReadHex, failing on the first bad character.
 */
#include "platform/window/guid_text.h"

#include <cstdint>
#include <cstdio>

namespace platform::window {

namespace {

// Gives the value 0 to 15 of one hex digit of either case, or -1, which ReadHex takes as failure.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads `digits` hex digits at `at`; false when one is not a hex digit.
bool ReadHex(std::string_view text, std::size_t at, std::size_t digits, std::uint32_t& value) {
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int digit = HexDigit(text[at + i]);
        if (digit < 0) {
            return false;
        }
        // Most significant digit first: "1a" gives (1 << 4) | 10 = 26.
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return true;
}

}  // namespace

std::string GuidText(const win32::GUID& g) {
    // The 38 characters and the terminator fit in 40.
    char text[40];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::optional<win32::GUID> ParseGuid(std::string_view text) {
    constexpr std::size_t kLength = 38;
    // The length is tested first, so the fixed indexes that follow stay within the text.
    if (text.size() != kLength || text[0] != '{' || text[37] != '}' || text[9] != '-' ||
        text[14] != '-' || text[19] != '-' || text[24] != '-') {
        return std::nullopt;
    }
    win32::GUID guid{};
    std::uint32_t value = 0;
    if (!ReadHex(text, 1, 8, value)) {
        return std::nullopt;
    }
    guid.Data1 = value;
    if (!ReadHex(text, 10, 4, value)) {
        return std::nullopt;
    }
    guid.Data2 = static_cast<std::uint16_t>(value);
    if (!ReadHex(text, 15, 4, value)) {
        return std::nullopt;
    }
    guid.Data3 = static_cast<std::uint16_t>(value);
    // Data4's eight bytes: two from the fourth group (20 to 23) and six from the last (25 to 36).
    constexpr std::size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (std::size_t i = 0; i < 8; ++i) {
        if (!ReadHex(text, kByteAt[i], 2, value)) {
            return std::nullopt;
        }
        guid.Data4[i] = static_cast<std::uint8_t>(value);
    }
    return guid;
}

}  // namespace platform::window
