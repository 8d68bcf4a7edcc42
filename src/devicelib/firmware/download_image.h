// Preparing a download: the flash geometry of the CPU-id block, the image read and deciphered, and
// the payload laid out in whole pages whose tail past the payload is padding.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "devicelib/firmware/cipher_settings.h"
#include "devicelib/firmware/updater_result.h"

namespace devicelib::firmware {

struct FlashGeometry {
    std::uint32_t pageBytes = 0;
    std::uint32_t pageCount = 0;
    std::uint8_t bootloaderOption = 0;

    std::uint32_t Capacity() const { return pageBytes * pageCount; }
};

// Page size byte 0 + 256 x byte 1, page count byte 2, option byte 3. A geometry the page loop
// cannot walk (page size 0, not a multiple of 32 or above 8192; no pages) is refused.
bool ReadFlashGeometry(std::span<const std::uint8_t, 24> cpuId, FlashGeometry& geometry);

enum class DownloadFlow : std::uint8_t {
    Old,  // plain pages, padded with 0
    New,  // 1024-byte blocks enciphered with the download key, padded with 0xFF
};

struct DownloadPayload {
    std::vector<std::uint8_t> pages;  // whole pages: the payload, then padding
    std::uint32_t length = 0;         // payload bytes
};

// An 0xFF81 image for the page bootloaders, read and checked, and its plain firmware (the bytes
// after its header, deciphered, padding included).
struct CheckedImage {
    std::uint32_t fileSize = 0;
    std::vector<std::uint8_t> plain;
};

// Everything that can be known of an image without its device: read, type, layout, deciphered
// with the image key, and a firmware of the controllers (image_checks.h). kUpdaterImageUnreadable,
// kUpdaterImageSize, kUpdaterImageRejected (type, layout, decryption, firmware, key missing) or
// kUpdaterDeviceFailure (memory).
UpdaterResult LoadPageImage(const char* path, const CipherSettings& settings, CheckedImage& image);

// Lays out the payload of a checked image for `flow` on the device's flash: kUpdaterImageSize
// when it does not fit, kUpdaterImageRejected when the download key is missing.
UpdaterResult PrepareDownload(const CheckedImage& image, DownloadFlow flow,
                              const FlashGeometry& geometry, const CipherSettings& settings,
                              DownloadPayload& payload);

// The MB7300's payload: an 0xFF81 image checked (layout) and deciphered, any other file whole.
UpdaterResult PrepareBlockDownload(const char* path, const CipherSettings& settings,
                                   DownloadPayload& payload);

}  // namespace devicelib::firmware
