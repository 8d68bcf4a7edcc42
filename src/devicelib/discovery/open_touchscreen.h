// For the library's callers: a touchscreen opened through the device access library for one job,
// closed when the job ends.
#pragma once

#include "devicelib/discovery/discovery_exports.h"
#include "platform/core/win32_base.h"

namespace devicelib {

class OpenTouchscreen {
  public:
    explicit OpenTouchscreen(const char* path) {
        if (Yol_OpenTouchScreen(path, &handle_) == 0) {
            handle_ = nullptr;
        }
    }
    ~OpenTouchscreen() {
        if (IsOpen()) {
            Yol_CloseTouchScreen(handle_);
        }
    }
    OpenTouchscreen(const OpenTouchscreen&) = delete;
    OpenTouchscreen& operator=(const OpenTouchscreen&) = delete;

    bool IsOpen() const {
        return handle_ != nullptr && handle_ != platform::win32::INVALID_HANDLE_VALUE;
    }
    YolDeviceHandle Handle() const { return handle_; }

  private:
    YolDeviceHandle handle_ = nullptr;
};

}  // namespace devicelib
