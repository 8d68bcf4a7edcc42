#include "descriptor_command.h"

#include <charconv>
#include <cstdio>

#include "help_text.h"
#include "scenario.h"
#include "yol/text_reading.h"
#include "yolser/report_descriptor.h"
#include "yolusb/report_descriptor.h"

namespace yolsim {
namespace {

bool ParseUnsigned(const std::string& text, unsigned max, unsigned& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out <= max;
}

// The same forms a scenario takes: "MAJOR.MINOR" or "MAJOR.MINOR.BUILD".
bool ParseVersion(const std::string& text, unsigned& major, unsigned& minor) {
    const auto version = ParseWindowsVersion(text);
    if (!version)
        return false;
    major = version->major;
    minor = version->minor;
    return true;
}

// The driver patches the size into a 16-bit signed field: what does not fit is warned about.
void WarnIfSizeDoesNotFit(const char* option, unsigned mm, std::ostream& err) {
    if (mm > 0xFFFF)
        err << "yolsim descriptor: warning: " << option << ' ' << mm
            << " does not fit the descriptor's 16-bit field: the driver writes " << (mm & 0xFFFF)
            << '\n';
    else if (mm > 0x7FFF)
        err << "yolsim descriptor: warning: " << option << ' ' << mm
            << " does not fit the descriptor's 16-bit signed field: the HID class reads it as "
            << static_cast<int>(mm) - 0x10000 << '\n';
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
        if (option == "--help" || option == "-h") {
            out << DescriptorHelp();
            return 0;
        }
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
            err << "yolsim descriptor: unknown option " << yol::EscapedForDisplay(option)
                << " (see yolsim descriptor --help)\n";
            return 2;
        }
        if (!ok) {
            err << "yolsim descriptor: bad value for " << option << ": "
                << yol::EscapedForDisplay(value)
                << (option == "--windows" ? std::string(" (") + kWindowsVersionForms + ")"
                                          : std::string(" (a whole number of mm)"))
                << '\n';
            return 2;
        }
    }
    if (driver != "usb" && driver != "serial") {
        err << "yolsim descriptor: give --driver usb or --driver serial\n";
        return 2;
    }
    if (widthGiven != heightGiven) {
        err << "yolsim descriptor: give --width and --height together\n";
        return 2;
    }
    WarnIfSizeDoesNotFit("--width", width, err);
    WarnIfSizeDoesNotFit("--height", height, err);
    std::vector<std::uint8_t> bytes;
    if (driver == "usb") {
        const auto usb = yolusb::BuildReportDescriptor(major, minor, width, height);
        bytes.assign(usb.begin(), usb.end());
    } else {
        const auto serial = yolser::BuildReportDescriptor(major, minor, width, height);
        bytes.assign(serial.begin(), serial.end());
    }
    char hex[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        out << hex << ((i % 16 == 15 || i + 1 == bytes.size()) ? '\n' : ' ');
    }
    return 0;
}

}  // namespace yolsim
