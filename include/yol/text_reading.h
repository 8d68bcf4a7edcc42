// Pieces of reading the line-based text files the system keeps (registry exports, recordings).
#pragma once

#include <string>
#include <string_view>

namespace yol {

// The value of one hex digit of either case, or -1 for any other character.
constexpr int HexDigitValue(char c) {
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

// The text without its leading spaces and tabs.
constexpr std::string_view TrimLeadingBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    return text;
}

// The text without its trailing spaces, tabs and carriage returns (a line ended by CR LF).
constexpr std::string_view TrimTrailingBlanks(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

constexpr std::string_view TrimBlanks(std::string_view text) {
    return TrimTrailingBlanks(TrimLeadingBlanks(text));
}

// The text safe to show on a terminal: printable ASCII as it is, a backslash and every other byte
// as \xNN, cut after `maxBytes` of input with "..." so that a bad line of any length shows as
// one short line.
inline std::string EscapedForDisplay(std::string_view text, std::size_t maxBytes = 40) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < maxBytes; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            shown += "\\x";
            shown += kDigits[c >> 4];
            shown += kDigits[c & 0x0F];
        }
    }
    if (text.size() > maxBytes) {
        shown += "...";
    }
    return shown;
}

}  // namespace yol
