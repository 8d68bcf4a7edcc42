// 8-bit texts of programs read by the machine's ANSI code page: 1252 (one byte a character) and
// 936 (GBK: a lead byte 0x81-0xFE starts a two-byte character). Bytes that name no character read
// as '?', as does a lead byte without its second byte.
#pragma once

#include <string>
#include <string_view>

namespace platform::window {

inline constexpr unsigned kWesternCodePage = 1252;
inline constexpr unsigned kSimplifiedChineseCodePage = 936;

// Unicode code points of the text. Code pages other than 936 read as 1252.
std::u32string DecodeAnsi(std::string_view text, unsigned codePage);

// UTF-8 of code points (for the text renderer).
std::string ToUtf8(std::u32string_view text);

}  // namespace platform::window
