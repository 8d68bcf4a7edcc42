// The library's own application object: it only passes its start and end to the framework.
#pragma once

#include "platform/framework/application.h"

namespace yol::calib {

class CalibApp : public platform::framework::CWinApp {
  public:
    platform::win32::BOOL InitInstance() override { return CWinApp::InitInstance(); }
    int ExitInstance() override { return CWinApp::ExitInstance(); }
};

}  // namespace yol::calib
