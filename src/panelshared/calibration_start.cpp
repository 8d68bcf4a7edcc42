#include "panelshared/calibration_start.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "calibration/calib_exports.h"
#include "corelib/yol_lib_core.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "devicelib/discovery/devpath_registry.h"
#include "devicelib/discovery/open_touchscreen.h"
#include "devicelib/second_generation/yol_exports.h"
#include "platform/core/win32_registry.h"
#include "platform/display/win32_display.h"
#include "yol/calib_params.h"
#include "yol/product_ids.h"

namespace panelshared {

using namespace platform::win32;

namespace {

// The library reads DevPath into a zero-filled buffer of this size.
constexpr std::size_t kDevPathBuffer = 260;
constexpr std::uint8_t kTouchMode = 2;
// Room for displays that come while the library walks them.
constexpr std::size_t kSpareDisplayEntries = 16;

std::size_t CountDisplayDevices() {
    std::size_t count = 0;
    DISPLAY_DEVICEA device{};
    device.cb = sizeof device;
    while (EnumDisplayDevicesA(nullptr, static_cast<DWORD>(count), &device, 0) != FALSE) {
        ++count;
    }
    return count;
}

// Whether the running calibration flag is set for the length of one call.
class RunningFlag {
  public:
    explicit RunningFlag(bool* flag) : flag_(flag) {
        if (flag_ != nullptr) {
            *flag_ = true;
        }
    }
    ~RunningFlag() {
        if (flag_ != nullptr) {
            *flag_ = false;
        }
    }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

  private:
    bool* flag_;
};

}  // namespace

int Calib_SaveDevPath(const char* path) {
    // The key is made when missing: a touchscreen of the Windows 8 family may be the only one,
    // with no driver of ours to have made it, and the library still looks there.
    HKEY key = nullptr;
    const LSTATUS opened = RegCreateKeyExA(HKEY_LOCAL_MACHINE, devicelib::kDevPathKey, 0, nullptr,
                                           0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (opened != ERROR_SUCCESS) {
        char line[80];
        std::snprintf(line, sizeof line, "Calib_SaveDevPath::RegOpenKeyEx failed ErrorCode = %d\n",
                      static_cast<int>(opened));
        OutputDebugStringA(line);
        return -1;
    }
    // The reader's buffer keeps a terminator: a longer path would name another device.
    const std::size_t length = path != nullptr ? strnlen(path, kDevPathBuffer) : kDevPathBuffer;
    LSTATUS written = ERROR_INVALID_DATA;
    if (length < kDevPathBuffer) {
        written = RegSetValueExA(key, devicelib::kDevPathValue, 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(path), static_cast<DWORD>(length));
    }
    RegCloseKey(key);
    if (written != ERROR_SUCCESS) {
        char line[48];
        std::snprintf(line, sizeof line, "RegSetValueEx Error code = %08X.\n",
                      static_cast<unsigned>(written));
        OutputDebugStringA(line);
        return -1;
    }
    return 0;
}

DisplayOrientation DisplayOrientationOf(int monitorId) {
    // The library fills one entry per display device and is given no size: the table is made as
    // large as the displays there are, never smaller than the panel's own.
    std::vector<std::int32_t> orientations(
        std::max<std::size_t>(CountDisplayDevices(), kDisplayOrientationEntries) +
            kSpareDisplayEntries,
        0);
    DisplayOrientation shown;
    shown.displayCount =
        std::clamp<std::int32_t>(Yol_GetMultiDisplayOrientation(orientations.data()), 0,
                                 static_cast<std::int32_t>(orientations.size()));
    if (monitorId >= 0 && monitorId < shown.displayCount) {
        shown.orientation = orientations[static_cast<std::size_t>(monitorId)];
    }
    return shown;
}

bool CalibrationReadsDevPath(const std::string& path, const WindowsFlags& flags) {
    if (flags.isWin81Or10) {
        return true;
    }
    std::uint16_t productId = 0;
    return GetProductID_P(path.c_str(), &productId) != 0 && yol::IsWin8ProductId(productId);
}

CalibrationResult StartCalibrater(const std::string& path, const CalibrationStart& start) {
    CalibrationResult outcome;
    const devicelib::OpenTouchscreen touchscreen(path.c_str());
    if (!touchscreen.IsOpen()) {
        return outcome;
    }
    yol::DriverConfig config{};
    outcome.configRead = Yol_GetDriverConfig(touchscreen.Handle(), &config) != 0;
    const std::uint8_t mode = outcome.configRead ? config.Mode : start.modeWhenUnread;
    if (Calib_SaveDevPath(path.c_str()) != 0 &&
        CalibrationReadsDevPath(path, WindowsFlags::OfThisSystem())) {
        outcome.outcome = CalibrationOutcome::PathNotRecorded;
        return outcome;
    }
    // The calibration window turns its targets only in touch mode.
    const auto orientation = static_cast<DWORD>(start.orientation);
    const DWORD word = mode == kTouchMode ? (orientation | orientation << 16) : orientation << 16;
    {
        const RunningFlag running(start.running);
        outcome.result = YOL_Calibrater_Start(touchscreen.Handle(), start.areaCount, word,
                                              start.region, nullptr);
    }
    outcome.outcome = CalibrationOutcome::Ran;
    return outcome;
}

ResetOutcome ResetCalibrationOf(const std::string& path, const ResetRules& rules) {
    if (rules.deleteRecord) {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, yol::core::kCalibrationInforKey);
    }
    const devicelib::OpenTouchscreen touchscreen(path.c_str());
    if (!touchscreen.IsOpen()) {
        return ResetOutcome::NotOpened;
    }
    yol::DeviceConfig config{};
    if (GetDeviceConfig(touchscreen.Handle(), &config) == 0) {
        return ResetOutcome::ConfigUnread;
    }
    config.CalibrateStatus = 0;
    if (SetDeviceConfig(touchscreen.Handle(), config) == 0) {
        return ResetOutcome::NotWritten;
    }
    std::uint16_t productId = 0;
    if (rules.sendDefaultMatrix && GetProductID_H(touchscreen.Handle(), &productId, 0) != 0 &&
        yol::IsWin8ProductId(productId)) {
        yol::_YOL_CALIB_PARAS params{};
        params.win8 = yol::kWin8DefaultCalib;
        SetCalibPara(touchscreen.Handle(), params);
    }
    return ResetOutcome::Reset;
}

}  // namespace panelshared
