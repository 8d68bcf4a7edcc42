// What `yolsim --help`, `yolsim run --help` and `yolsim descriptor --help` print.
#pragma once

#include <string>

namespace yolsim {

const char* MainHelp();
// The run command, the scenario format (every key with its unit and range) and the replay
// format.
std::string RunHelp();
const char* DescriptorHelp();

}  // namespace yolsim
