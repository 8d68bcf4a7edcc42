// One calibration area's device work: save the device's calibration state, switch it to
// calibration mode, fit and apply the new calibration, then write it (OK), keep the saved state
// for another try (ReCalibrate) or restore everything (Cancel). Every device call passes one
// error latch, shared by the library: after a failure the remaining calls are skipped.
#pragma once

#include <array>
#include <cstdint>

#include "corelib/calibration_infor.h"
#include "yol/calib_params.h"
#include "yol/device_config.h"
#include "yol/driver_config.h"

namespace yol::calib {

using DeviceHandle = void*;
inline const DeviceHandle kInvalidDevice = reinterpret_cast<DeviceHandle>(std::intptr_t{-1});

// Flags shared by every transaction of the library.
struct TransactionFlags {
    bool computed = false;
    bool latch = false;
};

// 4, 16 or 25 by the driver settings' CalibrateType and the product; 0 when the settings cannot
// be read. Also gives the product id. A failure here latches nothing: a later start (a good handle,
// the touchscreen plugged in again) reads the device afresh.
std::uint8_t GetCalibPointCount(DeviceHandle device, std::uint16_t& productId);

// The area code byte: 1 for the whole monitor, else 2n - 2 with odd parity; 0 beyond 64 areas.
std::uint8_t GetAreaSign(int areaCount);

// What the fit and the area rectangle need about the window and its monitor, in pixels relative
// to the monitor's top-left corner.
struct AreaGeometry {
    int left = 0, top = 0, right = 0, bottom = 0;
    int monitorWidth = 0, monitorHeight = 0;
};

class CalibTransaction {
  public:
    enum class EndKind { Ok = 0, Cancel = 1, ReCalibrate = 2 };

    CalibTransaction(TransactionFlags& flags, std::uint16_t productId);
    ~CalibTransaction();
    CalibTransaction(const CalibTransaction&) = delete;
    CalibTransaction& operator=(const CalibTransaction&) = delete;

    _CalibrationInfor& Info() { return info_; }
    const std::array<std::int32_t, 4>& Region() const { return region_; }
    bool Failed() const { return flags_.latch; }

    void Begin(DeviceHandle device, int areaIndex);
    // Fits the points (targets in 0..32768 of the monitor, touches raw), makes the result live
    // in the driver and puts the work mode back. False when the points give no calibration (the
    // fit fails, or its result maps the touches nowhere near their targets): then nothing is
    // sent, the driver keeps the calibration it had, and only its settings and work mode go back.
    bool Compute(const AreaGeometry& area, const std::int32_t* touchX, const std::int32_t* touchY,
                 std::int32_t* screenX, std::int32_t* screenY, int count, int areaCount,
                 std::int32_t* order);
    void End(EndKind kind);

  private:
    template <class Call>
    bool Latched(Call call, const char* success, const char* failure);
    void SetWindowsVersionFlag();
    bool Fit(const std::int32_t* touchX, const std::int32_t* touchY, std::int32_t* screenX,
             std::int32_t* screenY, int count, std::int32_t* order);
    void PackParams(int count, int areaCount);
    void PackAreaRecord();
    void SetWorkMode(std::uint8_t mode);

    TransactionFlags& flags_;
    const std::uint16_t productId_;
    DeviceHandle device_ = kInvalidDevice;
    int areaIndex_ = 0;
    _YOL_CALIB_PARAS savedParams_{};
    DriverConfig savedDriverConfig_{};
    DeviceConfig savedDeviceConfig_{};
    std::uint8_t savedWorkMode_ = 0;
    _YOL_CALIB_PARAS newParams_{};
    DriverConfig driverConfigCopy_{};
    DeviceConfig newDeviceConfig_{};
    std::array<std::int32_t, 4> region_{};
    std::uint8_t calibMode_ = 0xF4;
    bool recalibrate_ = false;
    _YOL_CALIB_PARAS packedParams_{};
    _CalibrationInfor info_{};
};

}  // namespace yol::calib
