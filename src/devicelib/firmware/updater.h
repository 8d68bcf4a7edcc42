// The firmware download flows: the page download of the old and new bootloaders, chosen by the
// bootloader version, and the MB7300's block download.
#pragma once

#include <cstdint>

#include "devicelib/firmware/cipher_settings.h"
#include "devicelib/firmware/updater_result.h"

namespace devicelib::firmware {

// Where a download reports its totals (the payload length) and the bytes done; each may be null.
struct DownloadReport {
    std::uint32_t* total = nullptr;
    std::uint32_t* total2 = nullptr;
    std::uint32_t* done = nullptr;
    std::uint32_t* done2 = nullptr;
    UpdaterProgressCallback progress = nullptr;

    void Totals(std::uint32_t length) const;
    void Done(std::uint32_t bytes) const;
    void Progress(std::uint32_t sent, std::uint32_t length) const;
};

UpdaterResult Upgrade(const char* path, const DownloadReport& report,
                      const CipherSettings& settings);
UpdaterResult UpgradeOld(const char* path, const DownloadReport& report,
                         const CipherSettings& settings);
UpdaterResult _upgrade_new(const char* path, const DownloadReport& report,
                           const CipherSettings& settings);
UpdaterResult MB7300_Update(const char* path, const DownloadReport& report,
                            const CipherSettings& settings);

}  // namespace devicelib::firmware
