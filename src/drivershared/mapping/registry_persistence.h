// Which registry key each of the driver's values goes to and comes from. The driver supplies the
// keys (the service's Parameters\DriverParameters, the device's hardware key DriverParameters and
// the shared DriverParameters\DefaultCalib) through this small interface.
#pragma once

#include <cstdint>
#include <string_view>

#include "drivershared/mapping/registry_values.h"
#include "yol/calib_params.h"
#include "yol/device_config.h"
#include "yol/driver_config.h"

namespace yoldrv {

enum class DwordReadStatus : std::uint8_t {
    Ok,
    NotFound,  // the value does not exist
    Failed,    // the key or value could not be read
};

struct DwordRead {
    DwordReadStatus status = DwordReadStatus::NotFound;
    std::uint32_t value = 0;  // 0 unless Ok
};

class DwordKey {
  public:
    virtual ~DwordKey() = default;
    virtual DwordRead Read(std::string_view name) = 0;
    // Write failures are not reported: the in-memory copy stays what the device uses.
    virtual void Write(std::string_view name, std::uint32_t value) = 0;
};

// Settings, under the service key: read once at driver entry, written on each change.
yol::DriverConfig LoadDriverConfigValues(DwordKey& serviceParameters);
void SaveDriverConfigValues(const yol::DriverConfig& config, DwordKey& serviceParameters);

// The legacy controller's blocks: every value goes to the device key and to DefaultCalib.
void SaveCalibBlock(const yol::CalibAxisBlock& block, std::uint8_t calibrateStatus, ValueAxis axis,
                    DwordKey& deviceKey, DwordKey& defaultCalib);
// Calibration is read from DefaultCalib only; the result replaces the device's block whole.
yol::CalibAxisBlock LoadCalibBlock(std::uint8_t calibrateStatus, ValueAxis axis,
                                   DwordKey& defaultCalib);

void SaveDeviceConfig(const yol::DeviceConfig& config, DwordKey& deviceKey, DwordKey& defaultCalib);
// Each value from the device key, or from DefaultCalib when the device key does not have it.
yol::DeviceConfig LoadDeviceConfig(DwordKey& deviceKey, DwordKey& defaultCalib);

}  // namespace yoldrv
