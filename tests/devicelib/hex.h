// Hex strings to bytes for known-answer tables.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "yol/text_reading.h"

namespace devicelib_test {

inline std::vector<std::uint8_t> Hex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(yol::HexDigitValue(text[i]) << 4 |
                                                  yol::HexDigitValue(text[i + 1])));
    }
    return bytes;
}

}  // namespace devicelib_test
