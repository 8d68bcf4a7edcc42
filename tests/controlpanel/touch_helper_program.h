// YolSvc.exe running on a test's machine: started and listening before the test's first touch,
// closed when the test ends.
#pragma once

#include <memory>

#include "platform/core/machine.h"
#include "platform/window/win32_window.h"
#include "touchhelper/yolsvc_app.h"

namespace controlpanel::testing {

class TouchHelperProgram {
  public:
    explicit TouchHelperProgram(platform::Machine& machine)
        : process_(machine.StartProgram({"YolSvc.exe", {}, false},
                                        [] { return touchhelper::YolSvcMain(); })) {
        for (int i = 0; i < 500 && !Running(); ++i) {
            machine.Clock().Sleep(10);
        }
        machine.Clock().Sleep(100);  // its registrations are done
    }
    ~TouchHelperProgram() {
        platform::win32::PostMessageA(platform::win32::FindWindowA(nullptr, "YolSvc"),
                                      platform::win32::WM_CLOSE, 0, 0);
        process_->Wait(5000);
    }
    TouchHelperProgram(const TouchHelperProgram&) = delete;
    TouchHelperProgram& operator=(const TouchHelperProgram&) = delete;

    // Its window is there: it hears the broadcasts.
    static bool Running() { return platform::win32::FindWindowA(nullptr, "YolSvc") != nullptr; }

  private:
    std::shared_ptr<platform::Process> process_;
};

}  // namespace controlpanel::testing
