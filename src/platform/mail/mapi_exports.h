// The entry points of the stand-in "MAPI32.DLL"; each acts on the calling thread's machine.
#pragma once

#include <map>
#include <string>

#include "platform/core/module_table.h"

namespace platform::mail {

// The exports chosen by MailSystem::Export bits, by name.
std::map<std::string, ExportedProc> MapiExports(unsigned which);

}  // namespace platform::mail
