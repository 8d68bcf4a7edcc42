/*
 * Exported entry points that turn plain pointer arguments into the firmware flows' types. The four
 * counters and the callback become a DownloadReport, keys come from a RegistryCipherSettings built
 * for each call, and raw handles are wrapped in owning or channel types. Results go back as the
 * flow's UpdaterResult byte or as 1 or 0.
 */
#include "devicelib/firmware/updater_exports.h"

#include "devicelib/catalogue/export_support.h"
#include "devicelib/firmware/download_commands.h"
#include "devicelib/firmware/registry_cipher_settings.h"
#include "devicelib/firmware/updater.h"
#include "devicelib/firmware/updater_device.h"
#include "devicelib/transport/hid_command_channel.h"

namespace {

using namespace devicelib;
using namespace devicelib::firmware;

// The aggregate order must match DownloadReport's fields: total, total2, done, done2, progress.
DownloadReport ReportOf(std::uint32_t* total, std::uint32_t* total2, std::uint32_t* done,
                        std::uint32_t* done2, UpdaterProgressCallback progress) {
    return DownloadReport{total, total2, done, done2, progress};
}

}  // namespace

std::uint8_t Yol_Updater(const char* imagePath, std::uint32_t* total, std::uint32_t* total2,
                         std::uint32_t* done, std::uint32_t* done2,
                         UpdaterProgressCallback progress) {
    const RegistryCipherSettings settings;
    return Upgrade(imagePath, ReportOf(total, total2, done, done2, progress), settings);
}

std::uint8_t MB7300_Updater(const char* imagePath, std::uint32_t* total, std::uint32_t* total2,
                            std::uint32_t* done, std::uint32_t* done2,
                            UpdaterProgressCallback progress) {
    const RegistryCipherSettings settings;
    return MB7300_Update(imagePath, ReportOf(total, total2, done, done2, progress), settings);
}

std::int32_t Yol_GetUpdaterDeviceHandle(YolDeviceHandle* handle, std::int32_t fallback) {
    if (handle == nullptr) {
        return 0;
    }
    // Any nonzero fallback enables the first-collection fallback. On success Release hands
    // ownership to the caller; on failure the out handle is set invalid.
    UniqueDeviceHandle opened = OpenUpdaterDevice(fallback != 0);
    if (!opened.Valid()) {
        *handle = UniqueDeviceHandle::Invalid();
        return 0;
    }
    *handle = opened.Release();
    return 1;
}

std::int32_t Get_Firmware_Area(YolDeviceHandle device, std::uint8_t* area) {
    if (area == nullptr || !catalogue::HasHandle(device)) {
        return 0;
    }
    HidCommandChannel channel(device);
    // The channel command writes the area byte into the caller's storage, and AsBool turns its
    // result into 1 or 0.
    return catalogue::AsBool(devicelib::firmware::Get_Firmware_Area(channel, *area));
}
