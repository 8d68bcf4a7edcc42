// YolCplClassic's application object: one instance per user (a named mutex of the program's
// name); a second start raises the first one's window and ends; else the main dialog runs.
#pragma once

#include <string>

#include "platform/framework/application.h"

namespace cplclassic {

class CYolCplApp : public platform::framework::CWinApp {
  public:
    platform::win32::BOOL InitInstance() override;
};

// The program's main function, run as "YolCplClassic.exe".
int YolCplClassicMain();

inline constexpr char kProgramFile[] = "YolCplClassic.exe";

}  // namespace cplclassic
