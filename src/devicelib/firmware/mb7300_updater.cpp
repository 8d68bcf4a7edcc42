// The MB7300 controller's block download: no mode commands and no bootloader; the block count,
// then the payload in blocks of at most 32 bytes.
#include <algorithm>

#include "devicelib/firmware/download_commands.h"
#include "devicelib/firmware/download_image.h"
#include "devicelib/firmware/updater.h"
#include "devicelib/firmware/updater_device.h"
#include "devicelib/transport/debug_line.h"
#include "devicelib/transport/hid_command_channel.h"
#include "platform/core/win32_base.h"

namespace devicelib::firmware {
namespace {

constexpr std::uint32_t kSettleMs = 2000;

bool SendBlocks(CommandChannel& device, const DownloadPayload& payload,
                const DownloadReport& report, std::uint32_t& sent) {
    if (!MB7300_SetBlockCount(device, payload.length)) {
        WriteDebugLine("enter firmware error");
        return false;
    }
    while (sent < payload.length) {
        report.Progress(sent, payload.length);
        const std::uint32_t count = std::min(kRomChunkBytes, payload.length - sent);
        if (!MB7300_WriteBlock(device, std::span(payload.pages).subspan(sent, count))) {
            WriteDebugLine("Update_firmware error");
            return false;
        }
        sent += kRomChunkBytes;
    }
    WriteDebugLine("download OK OK...");
    return true;
}

}  // namespace

UpdaterResult MB7300_Update(const char* path, const DownloadReport& report,
                            const CipherSettings& settings) {
    // The image is read and checked before the device is opened: opening it already sends it a
    // command.
    DownloadPayload payload;
    if (const auto prepared = PrepareBlockDownload(path, settings, payload);
        prepared != kUpdaterSuccess) {
        return prepared;
    }
    UniqueDeviceHandle handle = OpenUpdaterDevice(true);
    if (!handle.Valid()) {
        return kUpdaterNoDevice;
    }
    report.Totals(payload.length);
    handle.Reset();
    platform::win32::Sleep(kSettleMs);
    handle = ReopenUpdaterDevice();
    if (!handle.Valid()) {
        report.Done(0);
        return kUpdaterDeviceFailure;
    }
    std::uint32_t sent = 0;
    HidCommandChannel device(handle.Get());
    const bool ok = SendBlocks(device, payload, report, sent);
    report.Done(std::min(sent, payload.length));
    return ok ? kUpdaterSuccess : kUpdaterDeviceFailure;
}

}  // namespace devicelib::firmware
