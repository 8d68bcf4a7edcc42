#include "yolusb/bringup/controller_info.h"

#include <array>

#include "platform/kernel/kernel_services.h"
#include "yol/command_packet.h"
#include "yolusb/channel/block_queries.h"
#include "yolusb/channel/command_channel.h"

namespace yolusb::bringup {

namespace {

using platform::kernel::DbgPrint;
using platform::kernel::KernelDelayMs;
using platform::kernel::STATUS_SUCCESS;
using platform::kernel::STATUS_UNSUCCESSFUL;

constexpr std::uint8_t kSetControllerMode = 0x71;
constexpr std::uint8_t kSetControllerWorkMode = 0x93;
constexpr std::uint8_t kDriverSelector = 0x84;
constexpr std::uint8_t kModeCoordinate = 0;
constexpr std::uint8_t kModeConfiguration = 1;
constexpr std::uint8_t kControllerWorkModeCalibration = 0xF4;

constexpr int kDeviceConfigTries = 3;
constexpr std::uint32_t kDeviceConfigRetryMs = 10;

bool SetByte(channel::ControllerPort& port, std::uint8_t code, std::uint8_t value) {
    const std::array<std::uint8_t, 1> payload{value};
    return channel::ExecuteCommand(port, yol::kCommandTypeSet, code, kDriverSelector, payload, {});
}

constexpr bool PlausibleId(std::uint8_t id) {
    return id <= 0x40 || id == 0xFF;
}

// Up to three reads until both identifiers are plausible. A failed read counts against the
// result even when a later one succeeds.
bool ReadDeviceConfig(channel::ControllerPort& port, yol::DeviceConfig& config) {
    bool anyFailed = false;
    bool plausible = false;
    for (int attempt = 0; attempt < kDeviceConfigTries && !plausible; ++attempt) {
        if (attempt > 0) {
            KernelDelayMs(kDeviceConfigRetryMs);
        }
        if (!channel::QueryDeviceConfig(port, config)) {
            anyFailed = true;
            continue;
        }
        plausible = PlausibleId(config.DeviceID) && PlausibleId(config.MonitorID);
    }
    if (!plausible && !anyFailed) {
        DbgPrint("ReadControllerInfo...device configuration ids 0x%02X 0x%02X refused\n",
                 config.DeviceID, config.MonitorID);
    }
    return plausible && !anyFailed;
}

NTSTATUS Fail(const char* step) {
    DbgPrint("ReadControllerInfo...%s failed\n", step);
    return STATUS_UNSUCCESSFUL;
}

}  // namespace

void ApplyFallbackScreenSize(yol::ScreenProperty& screen) {
    if (screen.Width == 0 || screen.Height == 0) {
        screen.Width = kFallbackWidthMm;
        screen.Height = kFallbackHeightMm;
    }
}

NTSTATUS ReadControllerInfo(channel::ControllerPort& port, DeviceRecord& record) {
    if (!SetByte(port, kSetControllerMode, kModeConfiguration)) {
        return Fail("configuration mode");
    }
    if (!SetByte(port, kSetControllerWorkMode, kControllerWorkModeCalibration)) {
        return Fail("controller work mode");
    }
    const bool screenRead = channel::QueryScreenProperty(port, record.blocks.screen);
    ApplyFallbackScreenSize(record.blocks.screen);
    if (!screenRead) {
        return Fail("screen property");
    }
    if (!ReadDeviceConfig(port, record.blocks.deviceConfig)) {
        return Fail("device configuration");
    }
    if (!channel::QueryKeyLayout(port, record.blocks.keyLayout)) {
        return Fail("key layout");
    }
    if (!channel::QueryCalibBlockX(port, record.blocks.calibX)) {
        return Fail("X calibration");
    }
    if (!channel::QueryCalibBlockY(port, record.blocks.calibY)) {
        return Fail("Y calibration");
    }
    if (!channel::QueryBarcodeSN(port, record.blocks.barcode)) {
        return Fail("barcode");
    }
    if (!channel::QueryProductSN(port, record.blocks.productSerial)) {
        return Fail("product serial");
    }
    if (!SetByte(port, kSetControllerMode, kModeCoordinate)) {
        return Fail("coordinate mode");
    }
    return STATUS_SUCCESS;
}

}  // namespace yolusb::bringup
