#include "devicelib/second_generation/product_sn.h"

#include <algorithm>

namespace devicelib::second_generation {

void FormatProductSN(std::span<const std::uint8_t, kProductSnSize> serial,
                     std::span<char, kProductSnTextSize> text, std::uint32_t* length) {
    std::transform(serial.begin(), serial.end(), text.begin(),
                   [](std::uint8_t byte) { return static_cast<char>(byte); });
    text[kProductSnSize] = '\0';
    if (length != nullptr) {
        *length = static_cast<std::uint32_t>(kProductSnSize);
    }
}

}  // namespace devicelib::second_generation
