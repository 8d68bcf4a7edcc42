#include "devicelib/catalogue/driver_report.h"

#include <algorithm>

namespace devicelib::catalogue {
namespace {

constexpr std::size_t kDataOffset = 2;

}  // namespace

bool BuildDriverReport(std::uint8_t code, std::span<const std::uint8_t> data,
                       DriverReportBytes& report) {
    report.fill(0);
    if (data.size() > report.size() - kDataOffset) {
        return false;
    }
    report[0] = yol::kDriverReportId;
    report[1] = code;
    std::copy(data.begin(), data.end(), report.begin() + kDataOffset);
    return true;
}

bool SendDriverReport(CommandChannel& device, std::uint8_t code,
                      std::span<const std::uint8_t> data) {
    DriverReportBytes report;
    return BuildDriverReport(code, data, report) && device.SetFeature(report);
}

bool ReadDriverReport(CommandChannel& device, std::uint8_t code, DriverReportBytes& report) {
    return BuildDriverReport(code, {}, report) && device.GetFeature(report);
}

bool SetDriverWorkMode(CommandChannel& device, std::uint8_t mode, std::uint8_t argument) {
    if (!IsSettableWorkMode(mode)) {
        return false;
    }
    const std::uint8_t data[] = {mode, argument};
    return SendDriverReport(device, yol::kDriverCmdWorkMode, data);
}

bool GetDriverWorkMode(CommandChannel& device, std::uint8_t& mode) {
    DriverReportBytes report;
    if (!ReadDriverReport(device, yol::kDriverCmdWorkMode, report)) {
        return false;
    }
    mode = report[kDataOffset];
    return true;
}

bool ReadDriverConfig(CommandChannel& device, yol::DriverConfig& config) {
    DriverReportBytes report;
    if (!ReadDriverReport(device, yol::kDriverCmdGetConfig, report)) {
        return false;
    }
    // The driver answers with the settings from byte 0, over the report id and the code.
    std::copy_n(report.begin(), sizeof config, reinterpret_cast<std::uint8_t*>(&config));
    return true;
}

}  // namespace devicelib::catalogue
