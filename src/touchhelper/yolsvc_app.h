// The helper program's application object: one instance per user (a named mutex of the program's
// name); a second start brings the first one's window forward and ends at once.
#pragma once

#include <string>

#include "platform/framework/application.h"

namespace touchhelper {

class CYolSvcApp : public platform::framework::CWinApp {
  public:
    platform::win32::BOOL InitInstance() override;

    const std::string& RegistryKey() const { return registryKey_; }

  private:
    std::string registryKey_;
};

// The program's main function, run as the process "YolSvc.exe" of a machine.
int YolSvcMain();

// The application name: the program file's name without folder and extension.
std::string ApplicationName();

}  // namespace touchhelper
