#include "devicelib/firmware/download_image.h"

#include <algorithm>
#include <memory>
#include <new>

#include "devicelib/firmware/image_checks.h"
#include "devicelib/firmware/image_file.h"
#include "devicelib/firmware/image_packaging.h"
#include "devicelib/firmware/rc4_cipher.h"
#include "devicelib/firmware/secure_wipe.h"
#include "devicelib/transport/debug_line.h"

namespace devicelib::firmware {
namespace {

constexpr std::uint32_t kMaxPageBytes = 8192;

std::uint32_t RoundUp(std::uint32_t value, std::uint32_t unit) {
    return (value + unit - 1) / unit * unit;
}

// The file in a zero-filled buffer of 1 MiB.
struct LoadedImage {
    std::vector<std::uint8_t> bytes;
    std::uint32_t size = 0;
};

UpdaterResult LoadImage(const char* path, LoadedImage& image) {
    try {
        image.bytes.assign(kImageBufferBytes, 0);
    } catch (const std::bad_alloc&) {
        return kUpdaterDeviceFailure;
    }
    return ReadImageFile(path, image.bytes, image.size);
}

bool IsAesImage(const LoadedImage& image) {
    std::uint32_t type = 0;
    return ReadImageType(image.bytes.data(), image.size, type) && type == kImageTypeAes;
}

// The plain payload of an 0xFF81 image (after its 32-byte header).
UpdaterResult Decipher(const LoadedImage& image, const CipherSettings& settings,
                       std::vector<std::uint8_t>& plain) {
    std::vector<std::uint8_t> output;
    try {
        output.assign(std::size_t{image.size} * 2, 0);
    } catch (const std::bad_alloc&) {
        return kUpdaterDeviceFailure;
    }
    auto outputSize = static_cast<std::uint32_t>(output.size());
    if (!DecryptImage_AES(settings, image.bytes.data(), image.size, output.data(), &outputSize,
                          nullptr) ||
        outputSize < kImageHeaderBytes) {
        return kUpdaterImageRejected;
    }
    WriteDebugLine("***Using AES encryption download\n");
    plain.assign(output.begin() + kImageHeaderBytes, output.begin() + outputSize);
    return kUpdaterSuccess;
}

}  // namespace

bool ReadFlashGeometry(std::span<const std::uint8_t, 24> cpuId, FlashGeometry& geometry) {
    geometry.pageBytes = cpuId[0] + 256u * cpuId[1];
    geometry.pageCount = cpuId[2];
    geometry.bootloaderOption = cpuId[3];
    return geometry.pageBytes != 0 && geometry.pageBytes % 32 == 0 &&
           geometry.pageBytes <= kMaxPageBytes && geometry.pageCount != 0;
}

UpdaterResult LoadPageImage(const char* path, const CipherSettings& settings, CheckedImage& image) {
    LoadedImage file;
    if (const auto read = LoadImage(path, file); read != kUpdaterSuccess) {
        return read;
    }
    if (file.size < kImageHeaderBytes) {
        return kUpdaterImageSize;
    }
    if (!IsAesImage(file)) {
        return kUpdaterImageRejected;
    }
    if (const auto layout = CheckAesImageLayout(std::span(file.bytes).first(file.size));
        layout != kUpdaterSuccess) {
        return layout;
    }
    if (const auto deciphered = Decipher(file, settings, image.plain);
        deciphered != kUpdaterSuccess) {
        return deciphered;
    }
    if (!IsControllerFirmware(image.plain)) {
        return kUpdaterImageRejected;
    }
    image.fileSize = file.size;
    return kUpdaterSuccess;
}

UpdaterResult PrepareDownload(const CheckedImage& image, DownloadFlow flow,
                              const FlashGeometry& geometry, const CipherSettings& settings,
                              DownloadPayload& payload) {
    if (flow == DownloadFlow::Old && image.fileSize > geometry.Capacity()) {
        return kUpdaterImageSize;
    }
    const auto& plain = image.plain;
    const bool enciphered = flow == DownloadFlow::New;
    const std::uint32_t length = enciphered ? RoundUp(static_cast<std::uint32_t>(plain.size()),
                                                      static_cast<std::uint32_t>(kRc4BlockBytes))
                                            : static_cast<std::uint32_t>(plain.size());
    if (length == 0 || length > geometry.Capacity()) {
        return kUpdaterImageSize;
    }
    const std::uint8_t padding = enciphered ? 0xFF : 0x00;
    payload.length = length;
    payload.pages.assign(RoundUp(length, geometry.pageBytes), padding);
    std::copy(plain.begin(), plain.end(), payload.pages.begin());
    if (enciphered) {
        Rc4KeyTable table{};
        const bool haveKey = settings.ReadDownloadRc4Table(table);
        const bool done =
            haveKey && Rc4_EncipherDownloadPayload(std::span(payload.pages).first(length), table);
        SecureWipe(table.data(), table.size());
        if (!done) {
            return kUpdaterImageRejected;
        }
        WriteDebugLine("....................RC4\n");
    }
    return kUpdaterSuccess;
}

UpdaterResult PrepareBlockDownload(const char* path, const CipherSettings& settings,
                                   DownloadPayload& payload) {
    LoadedImage image;
    if (const auto read = LoadImage(path, image); read != kUpdaterSuccess) {
        return read;
    }
    if (image.size < kImageHeaderBytes) {
        return kUpdaterImageSize;
    }
    std::vector<std::uint8_t> plain;
    if (IsAesImage(image)) {
        if (const auto layout = CheckAesImageLayout(std::span(image.bytes).first(image.size));
            layout != kUpdaterSuccess) {
            return layout;
        }
        if (const auto deciphered = Decipher(image, settings, plain);
            deciphered != kUpdaterSuccess) {
            return deciphered;
        }
    } else {
        plain.assign(image.bytes.begin(), image.bytes.begin() + image.size);
    }
    if (plain.empty()) {
        return kUpdaterImageSize;
    }
    payload.length = static_cast<std::uint32_t>(plain.size());
    payload.pages = std::move(plain);
    return kUpdaterSuccess;
}

}  // namespace devicelib::firmware
