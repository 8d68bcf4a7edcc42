#include "descriptor_command.h"

#include <charconv>
#include <cstdio>

#include "yolusb/report_descriptor.h"

namespace yolsim {
namespace {

bool ParseUnsigned(const std::string& text, unsigned max, unsigned& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out <= max;
}

bool ParseVersion(const std::string& text, unsigned& major, unsigned& minor) {
    const std::size_t dot = text.find('.');
    return dot != std::string::npos && ParseUnsigned(text.substr(0, dot), 99, major) &&
           ParseUnsigned(text.substr(dot + 1), 99, minor);
}

}  // namespace

int RunDescriptorCommand(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
    std::string driver;
    unsigned major = 10, minor = 0;
    unsigned width = kDefaultDescriptorWidthMm, height = kDefaultDescriptorHeightMm;
    bool widthGiven = false, heightGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) {
            err << "yolsim descriptor: " << option << " needs a value\n";
            return 2;
        }
        const std::string& value = args[++i];
        bool ok = true;
        if (option == "--driver") {
            driver = value;
        } else if (option == "--windows") {
            ok = ParseVersion(value, major, minor);
        } else if (option == "--width") {
            ok = ParseUnsigned(value, 0xFFFFFFFFu, width);
            widthGiven = true;
        } else if (option == "--height") {
            ok = ParseUnsigned(value, 0xFFFFFFFFu, height);
            heightGiven = true;
        } else {
            err << "yolsim descriptor: unknown option " << option << '\n';
            return 2;
        }
        if (!ok) {
            err << "yolsim descriptor: bad value for " << option << ": " << value << '\n';
            return 2;
        }
    }
    if (driver != "usb") {
        err << "yolsim descriptor: give --driver usb (the serial driver is not built yet)\n";
        return 2;
    }
    if (widthGiven != heightGiven) {
        err << "yolsim descriptor: give --width and --height together\n";
        return 2;
    }
    const auto bytes = yolusb::BuildReportDescriptor(major, minor, width, height);
    char hex[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        out << hex << ((i % 16 == 15 || i + 1 == bytes.size()) ? '\n' : ' ');
    }
    return 0;
}

}  // namespace yolsim
