/*
 * Runs the page-bootloader firmware download. Each public entry reads and checks the image before
 * touching a device. RunFlow then opens the device, reads the flash geometry from the CPU id, lays
 * the payload out in pages, remembers the work mode and hands over to Download. Download enters
 * the bootloader, reopens the device, sends and programs each page, sets the length and leaves the
 * bootloader. RestoreAfterDownload then reopens the restarted firmware and puts its modes back.
 */
#include "devicelib/firmware/updater.h"

#include <algorithm>
#include <array>

#include "devicelib/catalogue/mode_bracket.h"
#include "devicelib/firmware/download_commands.h"
#include "devicelib/firmware/download_image.h"
#include "devicelib/firmware/updater_device.h"
#include "devicelib/second_generation/yol_exports.h"
#include "devicelib/transport/debug_line.h"
#include "devicelib/transport/hid_command_channel.h"
#include "platform/core/win32_base.h"
#include "yol/product_ids.h"

namespace devicelib::firmware {
namespace {

// The wait after entering the bootloader before the device is reopened.
constexpr std::uint32_t kBootloaderStartMs = 8000;
// Leaving the bootloader restarts the firmware: the device leaves the bus and comes back.
constexpr std::uint32_t kFirmwareRestartMs = 2000;
constexpr std::uint32_t kPageProgramPauseMs = 100;
constexpr int kPageProgramAttempts = 4;
// After the restart, upgrade mode is tried up to 11 times, stopping at the first success.
constexpr int kUpgradeModeAttempts = 11;
// The bootloader version byte (index 1) from which Upgrade picks the new flow.
constexpr std::uint8_t kNewFlowBootloader = 2;

// The device a flow works on, with what the download must remember of it.
struct DownloadTarget {
    // Replaced each time the device is reopened; the geometry and work mode outlive those
    // reopenings.
    UniqueDeviceHandle handle;
    FlashGeometry geometry;
    std::uint8_t workMode = 0;
    // False when the work mode could not be read, in which case RestoreAfterDownload leaves the
    // work mode alone.
    bool workModeKnown = false;
};

UpdaterResult OpenTarget(DownloadTarget& target) {
    target.handle = OpenUpdaterDevice(true);
    if (!target.handle.Valid()) {
        return kUpdaterNoDevice;
    }
    std::array<std::uint8_t, 24> cpuId{};
    // The geometry sets the page size and capacity the payload is laid out for. A CPU id that
    // yields no usable geometry therefore stops the flow before anything is sent.
    if (!Yol_GetDeviceCpuID(target.handle.Get(), cpuId.data()) ||
        !ReadFlashGeometry(cpuId, target.geometry)) {
        return kUpdaterDeviceFailure;
    }
    return kUpdaterSuccess;
}

void RememberWorkMode(DownloadTarget& target) {
    target.workModeKnown = Yol_GetWorkMode(target.handle.Get(), &target.workMode) != 0;
}

// Chunks, erase and program attempts of every page until the payload is out. Returns the bytes
// sent (whole pages) through `sent`.
bool SendPages(CommandChannel& device, const DownloadPayload& payload, std::uint32_t pageBytes,
               const DownloadReport& report, std::uint32_t& sent) {
    while (sent < payload.length) {
        // Each page goes out as pageBytes / kRomChunkBytes chunks, each indexed by its position in
        // the page. payload.pages holds whole pages, so each subspan is full.
        for (std::uint32_t offset = 0; offset < pageBytes; offset += kRomChunkBytes) {
            const auto chunk = std::span(payload.pages).subspan(sent, kRomChunkBytes);
            if (!write_ROM_buff(device, static_cast<std::uint8_t>(offset / kRomChunkBytes),
                                chunk.first<kRomChunkBytes>())) {
                WriteDebugLine("write_ROM_buff error");
                return false;
            }
            sent += kRomChunkBytes;
            report.Progress(sent, payload.length);
        }
        // sent is now a whole number of pages. With 512-byte pages, after the first page sent is
        // 512 and page 0 is programmed; after the second it is 1024 and page 1 is programmed.
        const std::uint32_t page = sent / pageBytes - 1;
        if (!Erase_Rom_Page(device, page)) {
            WriteDebugLine("Erase_Rom_Page error");
            return false;
        }
        bool written = false;
        // Up to four program attempts, each after a 100 ms pause; the page is erased only once.
        for (int attempt = 0; attempt < kPageProgramAttempts && !written; ++attempt) {
            platform::win32::Sleep(kPageProgramPauseMs);
            written = Write_Rom(device, page);
            if (!written) {
                WriteDebugLine("Write_Rom error");
            }
        }
        if (!written) {
            return false;
        }
    }
    return true;
}

// Back in user mode: upgrade mode again, the work mode from before the download, coordinate mode.
// The controller restarts its firmware after leaving the bootloader, so this waits for it.
void RestoreAfterDownload(DownloadTarget& target) {
    // Download has already closed the handle; the wait gives the firmware time to return to the
    // bus before it is looked for.
    platform::win32::Sleep(kFirmwareRestartMs);
    target.handle = ReopenUpdaterDevice();
    if (!target.handle.Valid()) {
        WriteDebugLine("Upgrade...the firmware did not come back; work mode not restored.\n");
        return;
    }
    HidCommandChannel device(target.handle.Get());
    for (int attempt = 0; attempt < kUpgradeModeAttempts; ++attempt) {
        if (catalogue::SetControllerMode(device, catalogue::kModeUpgrade)) {
            break;
        }
    }
    // Failures from here on are not reported, because the download itself has already succeeded.
    if (target.workModeKnown) {
        (void)Yol_SetWorkMode(target.handle.Get(), target.workMode, 0);
    }
    (void)catalogue::SetControllerMode(device, catalogue::kModeCoordinate);
}

UpdaterResult Download(DownloadTarget& target, const DownloadPayload& payload,
                       const DownloadReport& report) {
    {
        // The channel is scoped so that it ends before the handle it uses is closed below.
        HidCommandChannel device(target.handle.Get());
        if (!catalogue::SetControllerMode(device, catalogue::kModeUpgrade) ||
            !EnterBootloader(device, target.geometry.bootloaderOption)) {
            return kUpdaterDeviceFailure;
        }
    }
    // The old handle is closed, and a new one is opened after the bootloader has had
    // kBootloaderStartMs to start.
    target.handle.Reset();
    platform::win32::Sleep(kBootloaderStartMs);
    target.handle = ReopenUpdaterDevice();
    if (!target.handle.Valid()) {
        report.Done(0);
        return kUpdaterDeviceFailure;
    }
    std::uint32_t sent = 0;
    bool ok = false;
    {
        HidCommandChannel device(target.handle.Get());
        ok = SendPages(device, payload, target.geometry.pageBytes, report, sent);
        if (ok) {
            WriteDebugLine("download OK OK...");
            // The length given is the padded page total, not payload.length. Leaving the
            // bootloader is tried only after the length is accepted.
            ok = SetDownloadLength(device, sent) && LeaveBootloader(device);
        }
    }
    // sent can exceed payload.length by the last page's padding, so the reported count is clamped.
    report.Done(std::min(sent, payload.length));
    // On failure, RestoreAfterDownload is not run and the modes are not put back.
    if (!ok) {
        return kUpdaterDeviceFailure;
    }
    target.handle.Reset();
    RestoreAfterDownload(target);
    return kUpdaterSuccess;
}

// The flow on a device it opens itself, with an image already checked.
UpdaterResult RunFlow(const CheckedImage& image, DownloadFlow flow, const DownloadReport& report,
                      const CipherSettings& settings) {
    DownloadTarget target;
    if (const auto opened = OpenTarget(target); opened != kUpdaterSuccess) {
        return opened;
    }
    DownloadPayload payload;
    // PrepareDownload needs the geometry, so the device is opened first. A payload that does not
    // fit is refused before any mode change.
    if (const auto prepared = PrepareDownload(image, flow, target.geometry, settings, payload);
        prepared != kUpdaterSuccess) {
        return prepared;
    }
    // The work mode is read before Download changes modes, so that RestoreAfterDownload can put it
    // back.
    RememberWorkMode(target);
    report.Totals(payload.length);
    return Download(target, payload, report);
}

// The image is checked before the device is opened: opening it already sends it a command.
UpdaterResult RunFlowOnFile(const char* path, DownloadFlow flow, const DownloadReport& report,
                            const CipherSettings& settings) {
    CheckedImage image;
    if (const auto loaded = LoadPageImage(path, settings, image); loaded != kUpdaterSuccess) {
        return loaded;
    }
    return RunFlow(image, flow, report, settings);
}

}  // namespace

void DownloadReport::Totals(std::uint32_t length) const {
    // Each of the two optional outputs receives the same value; null ones are skipped.
    for (std::uint32_t* out : {total, total2}) {
        if (out != nullptr) {
            *out = length;
        }
    }
}

void DownloadReport::Done(std::uint32_t bytes) const {
    for (std::uint32_t* out : {done, done2}) {
        if (out != nullptr) {
            *out = bytes;
        }
    }
}

// sent counts whole chunks, so on the last page it can pass length.
void DownloadReport::Progress(std::uint32_t sent, std::uint32_t length) const {
    if (progress != nullptr) {
        progress(sent, length);
    }
}

// Forces the old flow whatever the bootloader reports.
UpdaterResult UpgradeOld(const char* path, const DownloadReport& report,
                         const CipherSettings& settings) {
    return RunFlowOnFile(path, DownloadFlow::Old, report, settings);
}

// Forces the new flow whatever the bootloader reports.
UpdaterResult _upgrade_new(const char* path, const DownloadReport& report,
                           const CipherSettings& settings) {
    return RunFlowOnFile(path, DownloadFlow::New, report, settings);
}

UpdaterResult Upgrade(const char* path, const DownloadReport& report,
                      const CipherSettings& settings) {
    // The image is checked before the device is opened: opening it already sends it a command.
    CheckedImage image;
    if (const auto loaded = LoadPageImage(path, settings, image); loaded != kUpdaterSuccess) {
        return loaded;
    }
    bool newFlow = false;
    {
        // This handle only serves to choose the flow. It is closed at the end of the block, before
        // RunFlow opens the device again.
        UniqueDeviceHandle handle = OpenUpdaterDevice(true);
        if (!handle.Valid()) {
            return kUpdaterDeviceFailure;
        }
        std::array<std::uint8_t, 4> version{};
        if (!Yol_GetBootLoaderSN(handle.Get(), version.data(), nullptr, 0)) {
            WriteDebugLine("Upgrade...error\n");
            return kUpdaterDeviceFailure;
        }
        HidCommandChannel device(handle.Get());
        const auto identity = device.ReadAttributes();
        // Attributes that cannot be read count as product id 0, which is not the standard id.
        const std::uint16_t productId = identity ? identity->productId : 0;
        // Example: version[1] = 2 on a non-standard product picks the new flow, while version[1] =
        // 1, or the standard product id, picks the old one.
        newFlow = version[1] >= kNewFlowBootloader && productId != yol::kStandardProductId;
    }
    if (newFlow) {
        WriteDebugLine("Upgrade...Is new upgrade flow.\n");
        return RunFlow(image, DownloadFlow::New, report, settings);
    }
    WriteDebugLine("Upgrade...Is old upgrade flow.\n");
    return RunFlow(image, DownloadFlow::Old, report, settings);
}

}  // namespace devicelib::firmware
