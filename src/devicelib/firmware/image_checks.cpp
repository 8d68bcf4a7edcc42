/*
 * Screens an 0xFF81 image in two stages. CheckAesImageLayout looks at the raw file (its length and
 * its reserved header bytes) before any deciphering. IsControllerFirmware looks at the deciphered
 * bytes for a plausible vector table. Neither needs a device.
 */
#include "devicelib/firmware/image_checks.h"

#include <algorithm>

#include "devicelib/firmware/aes_cipher.h"
#include "devicelib/firmware/image_packaging.h"
#include "yol/packing.h"

namespace devicelib::firmware {
namespace {

constexpr std::size_t kSystemVectors = 16;
constexpr std::size_t kVectorBytes = 4;
constexpr std::uint32_t kSramStart = 0x20000000;
constexpr std::uint32_t kSramEnd = 0x40000000;  // the stack may start at the region's very end
constexpr std::uint32_t kCodeEnd = 0x20000000;
// Reset, NMI and hard fault: every firmware handles these.
constexpr std::size_t kRequiredHandlers = 3;

bool IsHandler(std::uint32_t address) {
    return (address & 1u) != 0 && address < kCodeEnd;
}

}  // namespace

UpdaterResult CheckAesImageLayout(std::span<const std::uint8_t> image) {
    // The size test comes first so that the reserved-byte subspan below is always in range; a file
    // of exactly 32 bytes has no cipher text and is refused here.
    if (image.size() <= kImageHeaderBytes ||
        (image.size() - kImageHeaderBytes) % kAesBlockBytes != 0) {
        return kUpdaterImageSize;
    }
    // Bytes 4 to 31: the type word fills the first four, and the other 28 must all be zero.
    const auto reserved = image.subspan(sizeof(std::uint32_t), kImageHeaderBytes - 4);
    if (!std::all_of(reserved.begin(), reserved.end(), [](std::uint8_t b) { return b == 0; })) {
        return kUpdaterImageRejected;
    }
    return kUpdaterSuccess;
}

bool IsControllerFirmware(std::span<const std::uint8_t> plain) {
    if (plain.size() < kSystemVectors * kVectorBytes) {
        return false;
    }
    const auto stack = yol::LoadAt<std::uint32_t>(plain.data(), 0);
    // The bound is exclusive below and inclusive above: 0x20000000 is refused and 0x40000000
    // accepted, while 0x20002002 fails alignment.
    if (stack <= kSramStart || stack > kSramEnd || stack % kVectorBytes != 0) {
        return false;
    }
    // Words 1 to 3, at byte offsets 4, 8 and 12: 0x08000101 passes, while 0x08000100 (even) and
    // 0x20000001 (not below the code end) do not.
    for (std::size_t i = 1; i <= kRequiredHandlers; ++i) {
        if (!IsHandler(yol::LoadAt<std::uint32_t>(plain.data(), i * kVectorBytes))) {
            return false;
        }
    }
    return true;
}

}  // namespace devicelib::firmware
