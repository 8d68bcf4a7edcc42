// The control panel program: one panel at a time. A second start brings the running panel
// forward (even one hidden in the notification area) and ends.
#pragma once

#include "platform/framework/application.h"

namespace controlpanel::app {

class CYolCplApp : public platform::framework::CWinApp {
  public:
    platform::win32::BOOL InitInstance() override;
};

// The program's main function.
int RunYolCpl();

}  // namespace controlpanel::app
