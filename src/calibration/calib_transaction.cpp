/*
 * Carries one calibration through the device driver libraries. Begin saves the device's
 * calibration parameters, its device and driver configuration and its work mode, then switches to
 * calibration mode. Compute fits the collected touches, packs the result for the product and sends
 * it, with the area's touch rectangle, to the driver. End writes to the device on Ok, restores the
 * saved copies on Cancel after a compute, or only marks a recalibration so the next Begin keeps
 * the saved copies.
 */
#include "calibration/calib_transaction.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "calibration/calib_debug.h"
#include "calibration/calib_fit_check.h"
#include "calibration/target_points.h"
#include "corelib/yol_lib_core.h"
#include "devicelib/calibration/calib_exports.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "devicelib/second_generation/yol_exports.h"
#include "yol/product_ids.h"

namespace yol::calib {

namespace {

constexpr std::uint8_t kCalibrationMode = 0xF4;

bool IsWindows7OrLater(const platform::win32::OSVERSIONINFOA& version) {
    return version.dwMajorVersion >= 10 ||
           (version.dwMajorVersion == 6 && version.dwMinorVersion > 0);
}

bool IsWindows81OrLater(const platform::win32::OSVERSIONINFOA& version) {
    return version.dwMajorVersion >= 10 ||
           (version.dwMajorVersion >= 6 && version.dwMinorVersion >= 3);
}

// The area rectangle in the screen property's units, turned by the orientation. Products are
// taken in 64 bits; a monitor size of 0 gives 0.
std::array<std::int32_t, 4> AreaInPropertyUnits(const AreaGeometry& a, std::uint32_t orientation,
                                                std::int64_t pw, std::int64_t ph) {
    // Orientation 0 scales each side straight: left 960 of a 1920-pixel monitor with a property
    // width of 4096 gives 2048. Orientations 1 and 3 swap the axes and 2 mirrors both, measuring
    // from the far side as mw - r or mh - b.
    const std::int64_t mw = a.monitorWidth;
    const std::int64_t mh = a.monitorHeight;
    const auto scale = [](std::int64_t value, std::int64_t by, std::int64_t over) {
        return over == 0 ? std::int32_t{0} : static_cast<std::int32_t>(value * by / over);
    };
    const std::int64_t l = a.left, t = a.top, r = a.right, b = a.bottom;
    switch (orientation) {
        case 1:
            return {scale(t, pw, mh), scale(mw - r, ph, mw), scale(b, pw, mh),
                    scale(mw - l, ph, mw)};
        case 2:
            return {scale(mw - r, pw, mw), scale(mh - b, ph, mh), scale(mw - l, pw, mw),
                    scale(mh - t, ph, mh)};
        case 3:
            return {scale(mh - b, pw, mh), scale(l, ph, mw), scale(mh - t, pw, mh),
                    scale(r, ph, mw)};
        default:
            return {scale(l, pw, mw), scale(t, ph, mh), scale(r, pw, mw), scale(b, ph, mh)};
    }
}

}  // namespace

// Returns 0 when the driver configuration cannot be read, leaving productId as it was. Otherwise
// products that IsWin8CalibProduct accepts take 16 points, and the others take 4 when
// CalibrateType is 0 and 25 otherwise.
std::uint8_t GetCalibPointCount(DeviceHandle device, std::uint16_t& productId) {
    DriverConfig config{};
    if (Yol_GetDriverConfig(device, &config) != 1) {
        DebugLine("Yol_GetDriverConfig failed.\n");
        return 0;
    }
    productId = 0;
    GetProductID_H(device, &productId, 0);
    const bool win8 = IsWin8CalibProduct(productId);
    if (config.CalibrateType == 0) {
        return win8 ? 16 : 4;
    }
    return win8 ? 16 : 25;
}

// Count 0 gives 1, and counts outside 1..64 give 0. Otherwise v = 2 * count - 2 gets 0x80 added
// when its number of set bits is even, so count 1 gives 0x80, count 2 gives 2 and count 4 gives
// 0x86.
std::uint8_t GetAreaSign(int areaCount) {
    if (areaCount == 0) {
        return 1;
    }
    if (areaCount < 0 || areaCount > 64) {
        return 0;
    }
    const auto v = static_cast<std::uint8_t>(2 * areaCount - 2);
    return std::popcount(v) % 2 == 0 ? static_cast<std::uint8_t>(v + 0x80) : v;
}

CalibTransaction::CalibTransaction(TransactionFlags& flags, std::uint16_t productId)
    : flags_(flags), productId_(productId) {
    flags_.computed = false;
    flags_.latch = false;
}

CalibTransaction::~CalibTransaction() {
    flags_.latch = false;
}

template <class Call>
bool CalibTransaction::Latched(Call call, const char* success, const char* failure) {
    if (flags_.latch) {
        return false;
    }
    if (call() != 1) {
        flags_.latch = true;
        if (failure != nullptr) {
            DebugLine(failure);
        }
        return false;
    }
    flags_.latch = false;
    if (success != nullptr) {
        DebugLine(success);
    }
    return true;
}

void CalibTransaction::SetWorkMode(std::uint8_t mode) {
    Latched([&] { return Yol_SetWorkMode(device_, mode, 0); }, "Set work Mode success.\n",
            "Set work Mode failed.\n");
}

// Works on a copy of the saved driver configuration, so savedDriverConfig_ keeps what the device
// had, for Cancel to restore.
void CalibTransaction::SetWindowsVersionFlag() {
    DriverConfig copy = savedDriverConfig_;
    reinterpret_cast<std::uint8_t*>(&copy)[39] =
        IsWindows81OrLater(Yol_GetWindowsVersion()) ? 1 : 0;
    Latched([&] { return Yol_SetDriverConfig(device_, copy); },
            "Set windows version successfully.\n", "Set windows version failed.\n");
}

// On a recalibration only the version flag and calibration mode are set again; device_, the area
// and all saved copies stay from the first Begin.
void CalibTransaction::Begin(DeviceHandle device, int areaIndex) {
    flags_.latch = false;
    if (recalibrate_) {
        SetWindowsVersionFlag();
        SetWorkMode(kCalibrationMode);
        return;
    }
    device_ = device;
    areaIndex_ = areaIndex;
    savedParams_ = {};
    Latched([&] { return GetCalibPara(device_, &savedParams_); }, nullptr,
            "GetCalibPara failed.\n");
    savedDeviceConfig_ = {};
    Latched([&] { return GetDeviceConfig(device_, &savedDeviceConfig_); }, nullptr,
            "GetDeviceConfig failed.\n");
    savedDriverConfig_ = {};
    Latched([&] { return Yol_GetDriverConfig(device_, &savedDriverConfig_); }, nullptr,
            "Yol_GetDriverConfig failed.\n");
    SetWindowsVersionFlag();
    Latched([&] { return Yol_GetWorkMode(device_, &savedWorkMode_); }, nullptr,
            "Yol_GetWorkMode failed.\n");
    // A device found already in calibration mode would otherwise be put back into it at the end,
    // so the mode to restore is replaced by one chosen from the Windows version.
    if (savedWorkMode_ == kCalibrationMode) {
        savedWorkMode_ = IsWindows7OrLater(Yol_GetWindowsVersion()) ? 0xF2 : 0xF1;
    }
    std::memset(newParams_.bytes, 0, 58);
    // The new configuration starts as the saved one, so Compute changes only the calibration
    // status and the area's touch rectangle.
    newDeviceConfig_ = savedDeviceConfig_;
    driverConfigCopy_ = savedDriverConfig_;
    calibMode_ = kCalibrationMode;
    SetWorkMode(kCalibrationMode);
}

// The driver maps area k of a calibration of several areas with linear record k of each axis
// block. The fit writes its linear record first; it moves to the area's own place, and the
// records of the areas confirmed before this one (they are in the saved parameters) stay, so a
// later area never overwrites an earlier one.
void CalibTransaction::PackAreaRecord() {
    // Each record is three floats, 12 bytes, so area 2 lands at byte 24 of each axis block. Area 0
    // starts from the buffer PackParams zeroed, and areaIndex_ is clamped to 0..3.
    constexpr std::size_t kRecordBytes = 3 * sizeof(float);
    constexpr std::size_t kBlockBytes = sizeof(CalibAxisBlock);
    const auto area = static_cast<std::size_t>(std::clamp(areaIndex_, 0, 3));
    if (area > 0) {
        packedParams_ = savedParams_;
    }
    for (const std::size_t block : {std::size_t{0}, kBlockBytes}) {
        std::memcpy(packedParams_.bytes + block + area * kRecordBytes, newParams_.bytes + block,
                    kRecordBytes);
    }
}

// The product checks are independent, so an id matching more than one branch has its later copy
// written over the start of the buffer. For a classic product with 4 points and no areas, 12 bytes
// go to offset 28 of the first 58-byte block and of the second.
void CalibTransaction::PackParams(int count, int areaCount) {
    packedParams_ = {};
    if (IsInFamily(ProductFamily::Classic, productId_)) {
        if (areaCount == 0 && count == 4) {
            std::memcpy(packedParams_.bytes + 28, newParams_.bytes, 12);
            std::memcpy(packedParams_.bytes + 58 + 28, newParams_.bytes + 58, 12);
        } else if (areaCount > 0) {
            PackAreaRecord();
        } else if (count == 25) {
            std::memcpy(packedParams_.bytes, newParams_.bytes, 116);
        }
    }
    if (productId_ == kStandardProductId) {
        std::memcpy(packedParams_.bytes, newParams_.bytes, 16);
    }
    if (IsWin8CalibProduct(productId_) &&
        ((areaCount == 0 && (count == 4 || count == 16)) || areaCount > 0)) {
        std::memcpy(packedParams_.bytes, newParams_.bytes, 36);
    }
}

bool CalibTransaction::Fit(const std::int32_t* touchX, const std::int32_t* touchY,
                           std::int32_t* screenX, std::int32_t* screenY, int count,
                           std::int32_t* order) {
    // Clamping keeps the copies below inside the kMaxTargets arrays.
    count = std::clamp(count, 0, kMaxTargets);
    // The points as the fit pairs them (product 0x81: target i with touch order[i]), taken
    // before the fit rewrites elements of its arrays.
    std::array<FitPoint, kMaxTargets> points{};
    for (int i = 0; i < count; ++i) {
        int touch = i;
        // Product kStandardProductId pairs through order, so a null order or an index outside
        // 0..count-1 fails before the fit runs.
        if (productId_ == kStandardProductId) {
            touch = order != nullptr ? order[i] : -1;
            if (touch < 0 || touch >= count) {
                return false;
            }
        }
        points[i] = {touchX[touch], touchY[touch], screenX[i], screenY[i]};
    }
    // The fit gets copies of the touches sized for 16 points at least.
    std::array<std::int32_t, kMaxTargets> tx{}, ty{};
    std::copy_n(touchX, count, tx.begin());
    std::copy_n(touchY, count, ty.begin());
    // Exactly 25 points ask for the cubic fit.
    const bool cubic = count == 25;
    // Success needs both the library fit returning 1 and the check that the new parameters bring
    // the saved touches onto their targets.
    return GetCalibrateData(static_cast<std::int16_t>(productId_), screenX, screenY, tx.data(),
                            ty.data(), count, order, &newParams_, cubic ? 1 : 0) == 1 &&
           FitPlacesTouchesOnTargets(productId_, newParams_, cubic,
                                     std::span(points.data(), static_cast<std::size_t>(count)));
}

bool CalibTransaction::Compute(const AreaGeometry& area, const std::int32_t* touchX,
                               const std::int32_t* touchY, std::int32_t* screenX,
                               std::int32_t* screenY, int count, int areaCount,
                               std::int32_t* order) {
    if (!Fit(touchX, touchY, screenX, screenY, count, order)) {
        DebugLine("GetCalibrateData failed: the points give no calibration.\n");
        // Nothing reaches the driver: it keeps the calibration it had; the settings and the work
        // mode it had before collecting go back.
        Latched([&] { return Yol_SetDriverConfig(device_, driverConfigCopy_); },
                "Set Driver Config success.\n", "Set Driver Config failed.\n");
        SetWorkMode(savedWorkMode_);
        return false;
    }
    PackParams(count, areaCount);
    Latched([&] { return SetCalibParaToDriver(device_, packedParams_); },
            "Set Calibrate to driver parameters success.\n",
            "Set Calibrate to driver parameters failed.\n");
    // CalibrateStatus takes the area sign, for example 0x80 for one area.
    newDeviceConfig_.CalibrateStatus = GetAreaSign(areaCount);
    ScreenProperty property{};
    Latched([&] { return GetScreenProperty(device_, &property); }, nullptr,
            "GetScreenProperty failed.\n");
    const std::uint32_t orientation = info_.Orientation & 0xFFFF;
    const auto box = AreaInPropertyUnits(area, orientation, property.Width, property.Height);
    DebugFormat(
        "scrProp.width=%d, scrProp.height=%d, AreaIndex=%d, areacount=%d, sign=%d, "
        "dmDisplayOrientation=%d\n",
        static_cast<int>(property.Width), static_cast<int>(property.Height), areaIndex_, areaCount,
        newDeviceConfig_.CalibrateStatus, static_cast<int>(orientation));
    DebugFormat(
        "region.left=%d, region.top=%d, region.right=%d, region.bottom=%d, scrWidth=%d, "
        "scrHeight=%d\n",
        box[0], box[1], box[2], box[3], area.monitorWidth, area.monitorHeight);
    region_ = box;
    const TouchArea cut{static_cast<std::uint16_t>(box[0]), static_cast<std::uint16_t>(box[1]),
                        static_cast<std::uint16_t>(box[2]), static_cast<std::uint16_t>(box[3])};
    // Area 0 sets the default touch area and 1..3 set the extended ones; any other index changes
    // neither, though region_ still keeps the box.
    if (areaIndex_ == 0) {
        newDeviceConfig_.DefaultTouchArea = cut;
    } else if (areaIndex_ >= 1 && areaIndex_ <= 3) {
        newDeviceConfig_.ExtendTouchArea[areaIndex_ - 1] = cut;
    }
    Latched([&] { return SetDeviceConfigToDriver(device_, newDeviceConfig_); },
            "Set Device Config success.\n", "Set Device Config failed.\n");
    // Sending back the copy taken in Begin undoes the version flag set for collecting.
    Latched([&] { return Yol_SetDriverConfig(device_, driverConfigCopy_); },
            "Set Driver Config success.\n", "Set Driver Config failed.\n");
    SetWorkMode(savedWorkMode_);
    flags_.computed = true;
    return true;
}

// ReCalibrate only marks the transaction, so the next Begin reuses the saved copies. Without a
// compute, the saved work mode goes back. After a compute, Ok writes the packed parameters and the
// new configuration to the device, and Cancel writes back the saved parameters and both saved
// configurations.
void CalibTransaction::End(EndKind kind) {
    if (kind == EndKind::ReCalibrate) {
        recalibrate_ = true;
        return;
    }
    if (!flags_.computed) {
        SetWorkMode(savedWorkMode_);
    } else if (kind == EndKind::Ok) {
        const auto version = Yol_GetWindowsVersion();
        // The calibration information is also handed to the core only on Windows 6.1, and only for
        // products other than kLegacyProductId that Yol_IsSerialSinglePoint does not report.
        if (productId_ != kLegacyProductId && Yol_IsSerialSinglePoint(productId_) != 1 &&
            version.dwMajorVersion == 6 && version.dwMinorVersion == 1) {
            Yol_SGCalibrationInformation(core::kCalibrationInforKey, &info_, 1);
        }
        Latched([&] { return SetCalibPara(device_, packedParams_); },
                "Set Calibrate to device parameters success.\n",
                "Set Calibrate to device parameters failed.\n");
        Latched([&] { return SetDeviceConfig(device_, newDeviceConfig_); },
                "Set Device Config success.\n", "Set Device Config failed.\n");
    }
    recalibrate_ = false;
    if (kind == EndKind::Cancel && flags_.computed) {
        Latched([&] { return SetCalibPara(device_, savedParams_); },
                "Set Calibrate to device parameters success.\n",
                "Set Calibrate to device parameters failed.\n");
        Latched([&] { return SetDeviceConfig(device_, savedDeviceConfig_); },
                "Set Device Config success.\n", "Set Device Config failed.\n");
        Latched([&] { return Yol_SetDriverConfig(device_, savedDriverConfig_); },
                "Set Driver Config success.\n", "Set Driver Config failed.\n");
        flags_.computed = false;
    }
    // When no call has failed, the work mode is read back and set again only if the device reports
    // a different one.
    if (!flags_.latch) {
        std::uint8_t mode = 0;
        Yol_GetWorkMode(device_, &mode);
        if (mode != savedWorkMode_) {
            SetWorkMode(savedWorkMode_);
        }
    }
    // ReCalibrate returns before this line, so a recalibration keeps its device.
    device_ = kInvalidDevice;
}

}  // namespace yol::calib
