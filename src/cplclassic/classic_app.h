// YolCplClassic's application object: one instance per user (a named mutex of the program's
// name); a second start raises the first one's window and ends; else the main dialog runs.
#pragma once

#include <filesystem>
#include <string>

#include "platform/framework/application.h"

namespace platform {
class Machine;
}

namespace cplclassic {

class CYolCplApp : public platform::framework::CWinApp {
  public:
    platform::win32::BOOL InitInstance() override;
};

// The program's main function, run as "YolCplClassic.exe".
int YolCplClassicMain();

inline constexpr char kProgramFile[] = "YolCplClassic.exe";
// Its own folder below the machine's program folder: its language texts share key numbers with
// the other control panel's but not their meanings.
inline constexpr char kProgramFolder[] = "Classic";

// Installs the program as setup does: its resources, and its folder with the English language
// file. The folder to start it in; empty when the file could not be written.
std::filesystem::path InstallClassicPanel(platform::Machine& machine);

}  // namespace cplclassic
