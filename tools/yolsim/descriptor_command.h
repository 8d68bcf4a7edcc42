// yolsim descriptor --driver usb [--windows MAJOR.MINOR] [--width MM --height MM]: the report
// descriptor the driver serves to the HID class, in hex.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace yolsim {

// Screen size printed when none is given: the default scenario's touchscreen.
inline constexpr unsigned kDefaultDescriptorWidthMm = 708;
inline constexpr unsigned kDefaultDescriptorHeightMm = 398;

// `args` are the words after "descriptor". Writes the bytes, sixteen to a line, and returns 0;
// on a bad argument writes the reason to `err` and returns 2.
int RunDescriptorCommand(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err);

}  // namespace yolsim
