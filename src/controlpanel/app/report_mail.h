// The report mailed to the support address through Simple MAPI, loaded at run time from
// "MAPI32.DLL": the user writes the mail in the mail client's own window.
#pragma once

#include <string>

#include "platform/window/window_types.h"

namespace controlpanel::app {

// Where the report goes; the support address of the package.
inline constexpr char kSupportMailAddress[] = "support@yoltouch.example";

// What the information line shows after a send: a fixed text, or a language text, or nothing.
struct MailOutcome {
    std::string text;
    int textKey = 0;
};

MailOutcome SendReportMail(platform::win32::HWND owner, const std::string& reportPath);

}  // namespace controlpanel::app
