// The run loop: one window per area on the caller's thread, as long as every area ends with OK.
#include "calibration/calib_exports.h"

#include "calibration/calib_app.h"
#include "calibration/calib_control.h"
#include "calibration/calib_module.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/desktop/win32_gdiplus.h"

namespace {

using namespace yol::calib;
namespace gp = platform::win32::Gdiplus;

// The image face for the length of one call.
class ImageFace {
  public:
    // When GDI+ fails to start, Started() is false, the destructor skips the shutdown and
    // YOL_Calibrater_Start returns 0 before touching the module.
    ImageFace() {
        const gp::GdiplusStartupInput input;
        started_ = gp::GdiplusStartup(&token_, &input, nullptr) == gp::Ok;
    }
    ~ImageFace() {
        if (started_) {
            gp::GdiplusShutdown(token_);
        }
    }
    ImageFace(const ImageFace&) = delete;
    ImageFace& operator=(const ImageFace&) = delete;
    bool Started() const { return started_; }

  private:
    std::uintptr_t token_ = 0;
    bool started_ = false;
};

// The pointer's show counter comes back to what it was, however the windows ended.
class CursorCounterKeeper {
  public:
    // ShowCursor returns the counter after its change, so raising it once and subtracting 1 reads
    // the current counter; the FALSE call then undoes the raise.
    CursorCounterKeeper() : counter_(platform::win32::ShowCursor(TRUE) - 1) {
        platform::win32::ShowCursor(FALSE);
    }
    ~CursorCounterKeeper() {
        // Reading the counter raises it by one, so the loops step it back one call at a time:
        // saved -1 and read 2 takes three FALSE calls (1, 0, -1).
        int now = platform::win32::ShowCursor(TRUE);
        while (now > counter_) {
            now = platform::win32::ShowCursor(FALSE);
        }
        while (now < counter_) {
            now = platform::win32::ShowCursor(TRUE);
        }
    }
    CursorCounterKeeper(const CursorCounterKeeper&) = delete;
    CursorCounterKeeper& operator=(const CursorCounterKeeper&) = delete;

  private:
    int counter_;
};

bool RunAreas(CalibModule& module, CalibArea area) {
    // A whole-monitor run is a single window whose area index and region type are forced to 0.
    if (area.areaCount == 0) {
        area.areaIndex = 0;
        area.regionType = 0;
        return RunCalibDialog(module, area);
    }
    // Any count other than 0, 1 or 4 fails without opening a window.
    if (area.areaCount != 1 && area.areaCount != 4) {
        return false;
    }
    bool confirmed = false;
    for (int index = 0; index < area.areaCount; ++index) {
        // Checked before each area, so a Stop from another thread or an invalid device ends the
        // run before the next window opens.
        if (area.device == kInvalidDevice || !module.Running()) {
            return false;
        }
        area.areaIndex = index;
        confirmed = RunCalibDialog(module, area);
        // The first area not ended with OK fails the whole run; later areas never open.
        if (!confirmed) {
            return false;
        }
    }
    return confirmed;
}

}  // namespace

std::uint8_t YOL_Calibrater_Start(platform::win32::HANDLE device, std::int32_t areaCount,
                                  platform::win32::DWORD orientationWord, std::int32_t regionType,
                                  CalibPointCallback pointCallback) {
    ImageFace images;
    if (!images.Started()) {
        return 0;
    }
    CalibModule& module = Module();
    // A second concurrent run is refused here, and EndRun is reached only after this succeeded.
    if (!module.TryBeginRun()) {
        return 0;
    }
    CalibApp app;
    app.InitInstance();
    std::uint8_t result = 0;
    {
        // Scoped so the cursor counter is restored before ExitInstance and EndRun.
        CursorCounterKeeper cursor;
        // Every start begins with clear flags, whatever an earlier start or window left.
        module.flags = {};
        std::uint16_t productId = 0;
        // A point count of 0 opens no window and leaves the result 0; any positive area count then
        // forces 4 points per area.
        int count = GetCalibPointCount(device, productId);
        module.area.productId = productId;
        if (count != 0 && module.Running()) {
            if (areaCount > 0) {
                count = 4;
            }
            const CalibArea area{device,     areaCount,    0, count, orientationWord,
                                 regionType, pointCallback};
            result = RunAreas(module, area) ? 1 : 0;
        }
    }
    app.ExitInstance();
    module.EndRun();
    return result;
}

std::uint8_t YOL_Calibrater_Stop() {
    Module().Stop();
    return 1;
}
