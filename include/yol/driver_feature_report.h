// DriverFeatureReport: the 64-byte feature report 0x55 addressed to the driver itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yol {

inline constexpr std::uint8_t kDriverReportId = 0x55;
inline constexpr std::size_t kDriverFeatureReportSize = 64;

enum DriverCommand : std::uint8_t {
    kDriverCmdWorkMode = 1,        // set or read the work mode and its argument
    kDriverCmdReset = 15,          // ignored by the drivers
    kDriverCmdSerialIgnored = 23,  // serial driver only, ignored
    kDriverCmdGetConfig = 18,      // answer: DriverConfig from byte 0
    kDriverCmdSetConfig = 19,      // DriverConfig at byte 2
    kDriverCmdSwitchComPort = 32,  // serial driver only
    kDriverCmdOrientation = 33,    // display orientation at byte 2
    kDriverCmdCalibY = 44,         // Y CalibAxisBlock at byte 2
    kDriverCmdCalibX = 46,         // X CalibAxisBlock at byte 2
    kDriverCmdDeviceConfig = 49,   // DeviceConfig at byte 2
};

#pragma pack(push, 1)
struct DriverFeatureReport {
    std::uint8_t ReportId;  // 0x55
    std::uint8_t Code;
    std::uint8_t Data[62];  // a 58-byte block occupies Data[0..57]
};
#pragma pack(pop)
static_assert(sizeof(DriverFeatureReport) == kDriverFeatureReportSize);
static_assert(offsetof(DriverFeatureReport, Code) == 1);
static_assert(offsetof(DriverFeatureReport, Data) == 2);

}  // namespace yol
