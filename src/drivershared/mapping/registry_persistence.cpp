/*
 * Connects the pure value lists of registry_values to concrete DwordKey stores. Loads turn each
 * DwordRead into an optional value for the mapping functions, and saves write every listed value
 * in list order. Calibration and device configuration are mirrored to a second key, DefaultCalib,
 * on save. Loading the device configuration prefers the device key and falls back to DefaultCalib
 * only for values the device key lacks.
 */
#include "drivershared/mapping/registry_persistence.h"

namespace yoldrv {
namespace {

// Each value goes to the first key and then, when given, to the second before the next value is
// written; a null second key means only the first key is written.
void WriteAll(const std::vector<DwordValue>& values, DwordKey& first, DwordKey* second) {
    for (const auto& v : values) {
        first.Write(v.name, v.value);
        if (second) {
            second->Write(v.name, v.value);
        }
    }
}

// NotFound and Failed both become nullopt, so the mapping functions treat any unreadable value as
// missing.
std::optional<std::uint32_t> ValueOf(const DwordRead& read) {
    return read.status == DwordReadStatus::Ok ? std::optional(read.value) : std::nullopt;
}

}  // namespace

yol::DriverConfig LoadDriverConfigValues(DwordKey& serviceParameters) {
    return DriverConfigFromValues(
        [&](std::string_view name) { return ValueOf(serviceParameters.Read(name)); });
}

void SaveDriverConfigValues(const yol::DriverConfig& config, DwordKey& serviceParameters) {
    WriteAll(DriverConfigValues(config), serviceParameters, nullptr);
}

void SaveCalibBlock(const yol::CalibAxisBlock& block, std::uint8_t calibrateStatus, ValueAxis axis,
                    DwordKey& deviceKey, DwordKey& defaultCalib) {
    WriteAll(CalibBlockValues(block, calibrateStatus, axis), deviceKey, &defaultCalib);
}

yol::CalibAxisBlock LoadCalibBlock(std::uint8_t calibrateStatus, ValueAxis axis,
                                   DwordKey& defaultCalib) {
    return CalibBlockFromValues(
        [&](std::string_view name) { return ValueOf(defaultCalib.Read(name)); }, calibrateStatus,
        axis);
}

void SaveDeviceConfig(const yol::DeviceConfig& config, DwordKey& deviceKey,
                      DwordKey& defaultCalib) {
    WriteAll(DeviceConfigValues(config), deviceKey, &defaultCalib);
}

yol::DeviceConfig LoadDeviceConfig(DwordKey& deviceKey, DwordKey& defaultCalib) {
    return DeviceConfigFromValues([&](std::string_view name) -> std::optional<std::uint32_t> {
        const DwordRead own = deviceKey.Read(name);
        // Only a missing value falls back. When DefaultCalib also lacks a numbered extend name,
        // the nullopt returned here is what makes DeviceConfigFromValues try the shared name next.
        if (own.status == DwordReadStatus::NotFound) {
            return ValueOf(defaultCalib.Read(name));
        }
        // A value that exists but cannot be read counts as 0, without the fallback.
        return own.status == DwordReadStatus::Ok ? own.value : 0u;
    });
}

}  // namespace yoldrv
