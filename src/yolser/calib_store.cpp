/*
 * Saves and loads the alternate controller's calibration blocks and device configuration as DWORD
 * values in the driver's service parameters. Each save copies the data from the device context
 * under its spin lock, then writes every value to both the port's key and the shared key after the
 * lock is released. Each load reads the registry first and then assigns the result into the
 * context under the lock. Reads prefer the port's value and fall back to the shared one.
 */
#include "yolser/calib_store.h"

#include <optional>
#include <string>

#include "drivershared/dword_key_store.h"
#include "drivershared/mapping/registry_values.h"

namespace yolser {

using namespace platform::kernel;
using yoldrv::DwordRead;
using yoldrv::DwordReadStatus;
using yoldrv::WdfDwordKey;

namespace {

// Opens the port's key, named after ctx.comNumber (COM3 gives DriverParameters\COM3), and the
// shared DefaultCalib key. It is built anew for every call, so a claim that changes comNumber
// takes effect on the next save or load.
struct StoreKeys {
    explicit StoreKeys(DEVICE_CONTEXT& ctx)
        : port(WdfDwordKey::ServiceParameters(
              WdfDeviceGetDriver(ctx.device),
              ("DriverParameters\\COM" + std::to_string(ctx.comNumber)).c_str())),
          shared(WdfDwordKey::ServiceParameters(WdfDeviceGetDriver(ctx.device),
                                                "DriverParameters\\DefaultCalib")) {}

    // Each value goes to both keys, so the shared copy follows the latest save of whichever port
    // made it.
    void Write(const std::vector<yoldrv::DwordValue>& values) {
        for (const auto& v : values) {
            port.Write(v.name, v.value);
            shared.Write(v.name, v.value);
        }
    }

    // The port's value, or the shared one where the port's is missing or 0.
    yoldrv::DwordReader Reader() {
        return [this](std::string_view name) -> std::optional<std::uint32_t> {
            // A stored 0 counts as missing, so a port value of 0 yields the shared value, while a
            // shared value of 0 is taken as it is. When neither key reads Ok, the name is reported
            // missing and the caller's conversion decides what it becomes.
            const DwordRead own = port.Read(name);
            if (own.status == DwordReadStatus::Ok && own.value != 0)
                return own.value;
            const DwordRead fallback = shared.Read(name);
            if (fallback.status == DwordReadStatus::Ok)
                return fallback.value;
            return std::nullopt;
        };
    }

    WdfDwordKey port;
    WdfDwordKey shared;
};

// Axis 0 maps to X and every other number to Y, the same choice made between calibX and calibY
// below.
yoldrv::ValueAxis AxisOf(int axis) {
    return axis == 0 ? yoldrv::ValueAxis::X : yoldrv::ValueAxis::Y;
}

}  // namespace

void SaveCalibBlock(DEVICE_CONTEXT& ctx, int axis) {
    WdfSpinLockAcquire(ctx.lock);
    // The block is copied under the lock and written after release, because registry calls cannot
    // run at the raised IRQL a spin lock holds.
    const yol::CalibAxisBlock block = axis == 0 ? ctx.calibX : ctx.calibY;
    WdfSpinLockRelease(ctx.lock);
    StoreKeys keys(ctx);
    keys.Write(yoldrv::CalibBlockBothForms(block, AxisOf(axis)));
}

void LoadCalibBlock(DEVICE_CONTEXT& ctx, int axis) {
    StoreKeys keys(ctx);
    // The registry is read before the lock is taken, for the same reason; only the assignment
    // happens under it.
    const yol::CalibAxisBlock block = yoldrv::CalibBlockFromBothForms(keys.Reader(), AxisOf(axis));
    WdfSpinLockAcquire(ctx.lock);
    (axis == 0 ? ctx.calibX : ctx.calibY) = block;
    WdfSpinLockRelease(ctx.lock);
}

void SaveDeviceConfig(DEVICE_CONTEXT& ctx) {
    WdfSpinLockAcquire(ctx.lock);
    const yol::DeviceConfig config = ctx.deviceConfig;
    WdfSpinLockRelease(ctx.lock);
    StoreKeys keys(ctx);
    keys.Write(yoldrv::DeviceConfigValues(config));
}

void LoadDeviceConfig(DEVICE_CONTEXT& ctx) {
    StoreKeys keys(ctx);
    const yol::DeviceConfig config = yoldrv::DeviceConfigFromValues(keys.Reader());
    WdfSpinLockAcquire(ctx.lock);
    ctx.deviceConfig = config;
    // A stored touch area of 0 leaves the current size alone: MaxX 4095 with MaxY 0 sets only
    // Width, to 4095.
    if (config.DefaultTouchArea.MaxX != 0)
        ctx.screenProperty.Width = config.DefaultTouchArea.MaxX;
    if (config.DefaultTouchArea.MaxY != 0)
        ctx.screenProperty.Height = config.DefaultTouchArea.MaxY;
    WdfSpinLockRelease(ctx.lock);
}

}  // namespace yolser
