// The calibration library's state in one program (each program loads its own copy of the
// library): the running calibration, the open window, the area being calibrated, the monitors,
// the targets and the touches taken. The reader thread and the window's thread share the accepted
// points, the sample state, the close box and the window the callback posts to: those are reached
// only under the module's lock.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "calibration/calib_exports.h"
#include "calibration/calib_transaction.h"
#include "calibration/target_points.h"
#include "platform/window/window_types.h"
#include "yol/device_config.h"

namespace yol::calib {

inline constexpr int kMaxMonitors = 64;

struct MonitorEntry {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width = 0, height = 0;
};

struct AreaValues {
    DeviceHandle device = kInvalidDevice;
    int areaCount = 0;
    int areaIndex = 0;
    int pointCount = 0;
    int regionType = 0;
    CalibPointCallback callback = nullptr;
    std::uint16_t productId = 0;
    DeviceConfig deviceConfig{};
};

struct SampleState {
    int count = 0;  // s: samples of the current run
    std::int32_t refX = 0, refY = 0;
    bool nearGuard = false;  // the last run took (or offered) a point
    // The guard holds for every product: collecting began again while the finger that gave the
    // last point may still be down (its lift may come while no reader runs).
    bool guardEveryProduct = false;
    std::int32_t lastX = 0, lastY = 0;
};

// In touch units relative to the touchscreen's monitor.
struct CloseBox {
    bool known = false;
    std::int32_t x = 0, y = 0, halfX = 0, halfY = 0;
};

// What the reader thread and the window share; guarded by CalibModule::mutex.
struct SharedPoints {
    std::array<TargetPoint, kMaxTargets> accepted{};
    int acceptedCount = 0;
    SampleState sample;
    CloseBox closeBox;
    platform::win32::HWND target = nullptr;  // null while not collecting
    std::uint64_t generation = 0;            // changes whenever the window changes the points
};

class CalibModule {
  public:
    // --- One calibration at a time -------------------------------------------------------------
    // False when a calibration runs already (also one told to stop whose window is still
    // closing).
    bool TryBeginRun();
    void EndRun();
    // Running and not told to stop.
    bool Running();
    // Asks the running calibration to stop and closes its open window.
    void Stop();
    // Records the window; false when Stop came first (the window must close itself).
    bool RecordOpenWindow(platform::win32::HWND window);
    void ForgetOpenWindow();

    std::mutex mutex;
    SharedPoints shared;  // guarded by mutex

    // Written and read by the window's thread only (the reader reads them only while collecting,
    // when they stand still).
    AreaValues area;
    TargetTable targets;
    TransactionFlags flags;
    std::array<MonitorEntry, kMaxMonitors> monitors{};
    int monitorCount = 0;

  private:
    std::mutex runMutex_;
    bool running_ = false;
    bool stopRequested_ = false;
    platform::win32::HWND openWindow_ = nullptr;
};

// The calling program's module.
CalibModule& Module();

}  // namespace yol::calib
