/*
 * Guards one calibration per module with runMutex_. TryBeginRun claims the run and clears an
 * earlier stop request, and EndRun frees it. Stop marks the stop and closes whatever window
 * RecordOpenWindow last recorded, and RecordOpenWindow's result tells a newly opened window
 * whether a Stop came before it.
 */
#include "calibration/calib_module.h"

#include "platform/core/machine.h"
#include "platform/window/win32_window.h"

namespace yol::calib {

bool CalibModule::TryBeginRun() {
    std::lock_guard lock(runMutex_);
    if (running_) {
        return false;
    }
    running_ = true;
    stopRequested_ = false;
    return true;
}

void CalibModule::EndRun() {
    std::lock_guard lock(runMutex_);
    running_ = false;
}

bool CalibModule::Running() {
    std::lock_guard lock(runMutex_);
    return running_ && !stopRequested_;
}

void CalibModule::Stop() {
    std::lock_guard lock(runMutex_);
    stopRequested_ = true;
    if (openWindow_ != nullptr) {
        // Posting returns without waiting on the window's thread, so Stop keeps runMutex_ only for
        // the flag and the post.
        platform::win32::PostMessageA(openWindow_, platform::win32::WM_CLOSE, 0, 0);
    }
}

bool CalibModule::RecordOpenWindow(platform::win32::HWND window) {
    std::lock_guard lock(runMutex_);
    openWindow_ = window;
    return running_ && !stopRequested_;
}

void CalibModule::ForgetOpenWindow() {
    std::lock_guard lock(runMutex_);
    openWindow_ = nullptr;
}

CalibModule& Module() {
    return platform::ThisProcess().Local<CalibModule>();
}

}  // namespace yol::calib
