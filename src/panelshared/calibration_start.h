// Starting and resetting a touchscreen's calibration, shared by both control panels: the device
// path recorded where the library looks for the touchscreen whose calibration data it reads, the
// orientation handed to the calibration window, and the reset of the stored calibration.
#pragma once

#include <cstdint>
#include <string>

#include "panelshared/windows_flags.h"

namespace panelshared {

// The panel's own table of display orientations holds this many entries at least.
inline constexpr int kDisplayOrientationEntries = 32;

// The region of a region calibration a counter stands for: 0 the middle of the monitor, 1 its
// left half, 2 right, 3 top, 4 bottom; the counter runs on both ways (-1 is region 4).
constexpr int RegionOf(long long counter) {
    return static_cast<int>(((counter % 5) + 5) % 5);
}
// The language key of the region calibration button's text for a region 0..4.
constexpr int RegionTextKey(int region) {
    constexpr int kKeys[5] = {4, 138, 139, 140, 141};
    return kKeys[RegionOf(region)];
}

// Records `DevPath` for the library (making its key when missing). 0 when recorded; -1 when the
// key cannot be made or opened, the value cannot be written or the path does not fit the
// reader's 260-byte buffer.
int Calib_SaveDevPath(const char* path);

struct DisplayOrientation {
    int orientation = 0;   // 0..3; 0 for a monitor at or past the display count
    int displayCount = 0;  // the displays whose orientation was read
};
// The orientation of display monitorId, read with the library's walk of all display devices.
DisplayOrientation DisplayOrientationOf(int monitorId);

// Whether the library reads a calibration's touches from the collection recorded in `DevPath`
// (Windows 8.1 and later, the Windows 8 family) rather than through the caller's handle.
bool CalibrationReadsDevPath(const std::string& path, const WindowsFlags& flags);

struct CalibrationStart {
    int areaCount = 0;  // 0 the whole monitor, 1 a region
    int orientation = 0;
    int region = 0;
    // The DriverConfig Mode taken when the touchscreen's settings cannot be read.
    std::uint8_t modeWhenUnread = 0;
    // True while the calibration window runs, so that a device change can stop it.
    bool* running = nullptr;
};

enum class CalibrationOutcome { NotOpened, PathNotRecorded, Ran };

struct CalibrationResult {
    CalibrationOutcome outcome = CalibrationOutcome::NotOpened;
    bool configRead = false;
    std::uint8_t result = 0;  // YOL_Calibrater_Start's: 1 calibrated and confirmed
};

// Runs the calibration window on the touchscreen at path; returns when its windows have closed.
// Where the library reads by `DevPath`, a path that cannot be recorded stops the start: the
// library would read the touches of whichever touchscreen was recorded before.
CalibrationResult StartCalibrater(const std::string& path, const CalibrationStart& start);

// The text either panel shows when the path cannot be recorded.
inline constexpr char kPathNotRecordedText[] =
    "Calibration : the touchscreen's path cannot be recorded; the calibration was not started.";

struct ResetRules {
    bool deleteRecord = false;       // Windows 7: the stored calibration record goes too
    bool sendDefaultMatrix = false;  // the Windows 8 family gets its default parameters
};

enum class ResetOutcome { NotOpened, ConfigUnread, NotWritten, Reset };

// Marks the touchscreen not calibrated. The DeviceConfig is read fresh and only its
// CalibrateStatus changed, so its touch areas survive whatever the panel's table holds.
ResetOutcome ResetCalibrationOf(const std::string& path, const ResetRules& rules);

}  // namespace panelshared
