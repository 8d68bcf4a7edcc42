// What an 0xFF81 image must be before any of it goes to a controller. The format carries no
// checksum, so only what cannot be an image of this package, or a firmware of the controllers it
// updates, is refused: a header whose reserved bytes are not the zeros every image of this package
// holds, a cipher text that is not whole AES blocks (an image cut short or grown), and a plain
// firmware that does not open with the vector table of the controllers' processor core (an image
// made with another key, or garbage behind a good header).
#pragma once

#include <cstdint>
#include <span>

#include "devicelib/firmware/updater_result.h"

namespace devicelib::firmware {

// The header and length of an image whose type word is 0xFF81: kUpdaterImageSize for a cipher
// text that is empty or not whole blocks, kUpdaterImageRejected for reserved bytes that are not 0.
UpdaterResult CheckAesImageLayout(std::span<const std::uint8_t> image);

// The start of a firmware for the page bootloaders: the initial stack pointer, word-aligned, in the
// core's SRAM region; the reset, NMI and hard-fault handlers at Thumb addresses (odd) in its code
// region; and room for the 16 system entries of the table.
bool IsControllerFirmware(std::span<const std::uint8_t> plain);

}  // namespace devicelib::firmware
