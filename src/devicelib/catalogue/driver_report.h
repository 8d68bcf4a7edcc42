// Feature report 0x55: commands to the driver itself (work mode, settings, blocks that take
// effect in the driver at once). A get carries its code in the request buffer and the driver
// answers in place.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "devicelib/transport/command_channel.h"
#include "yol/driver_config.h"
#include "yol/driver_feature_report.h"

namespace devicelib::catalogue {

using DriverReportBytes = std::array<std::uint8_t, yol::kDriverFeatureReportSize>;

// A zeroed report with the id, the code and `data` from byte 2 (false when data does not fit).
bool BuildDriverReport(std::uint8_t code, std::span<const std::uint8_t> data,
                       DriverReportBytes& report);

bool SendDriverReport(CommandChannel& device, std::uint8_t code,
                      std::span<const std::uint8_t> data = {});
// The answer replaces `report`, which went down carrying the code.
bool ReadDriverReport(CommandChannel& device, std::uint8_t code, DriverReportBytes& report);

// Work modes a caller may set through the driver: 0xF1 to 0xF5.
constexpr bool IsSettableWorkMode(std::uint8_t mode) {
    return mode >= 0xF1 && mode <= 0xF5;
}

bool SetDriverWorkMode(CommandChannel& device, std::uint8_t mode, std::uint8_t argument);
bool GetDriverWorkMode(CommandChannel& device, std::uint8_t& mode);

// The settings in force in the driver (code 18, answered from byte 0 of the report); `config`
// is left as it was when the read fails.
bool ReadDriverConfig(CommandChannel& device, yol::DriverConfig& config);

}  // namespace devicelib::catalogue
