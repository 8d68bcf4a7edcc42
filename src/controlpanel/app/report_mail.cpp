/*
 * Mails the report file as an attachment through Simple MAPI functions looked up in MAPI32.DLL at
 * run time. SendReportMail loads the library, then tries to resolve the support address and
 * otherwise falls back to an "SMTP:" recipient built from it. It sends with the client's dialog
 * and logon interface, frees the resolved recipient, and puts the earlier foreground window back.
 * The MailOutcome it returns holds an English text for a library that cannot be loaded or lacks a
 * function, a language key for other send errors, or nothing.
 */
#include "controlpanel/app/report_mail.h"

#include <memory>
#include <vector>

#include "platform/core/win32_base.h"
#include "platform/mail/win32_mapi.h"
#include "platform/window/win32_window.h"

namespace controlpanel::app {

using namespace platform::win32;

namespace {

constexpr int kTextNotSent = 190;

// "This mail carries the touchscreen device's diagnostic information and no virus." in the
// Chinese code page (936), as the mail client takes the program's 8-bit text.
constexpr char kChineseLine[] =
    "\xb4\xcb\xd3\xca\xbc\xfe\xb0\xfc\xba\xac\xb4\xa5\xc3\xfe\xc6\xc1\xc9\xe8\xb1\xb8\xb5\xc4"
    "\xd5\xef\xb6\xcf\xd0\xc5\xcf\xa2\xa3\xac\xb2\xbb\xba\xac\xb2\xa1\xb6\xbe\xa1\xa3";
constexpr char kBody[] =
    "Hi,\r\n\t\t\t%s\r\n\t\t\tthis E-mail about YOL TouchScreen device "
    "diagnose information is harmless and does not contain viruses.\r\n\t\t\t"
    "Thanks.";

// Frees the library on every return of SendReportMail, including the early ones.
struct Library {
    explicit Library(const char* name) : module(LoadLibraryA(name)) {}
    ~Library() {
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    HMODULE module;
};

std::string MailBody() {
    // The buffer holds the format and the inserted line together, so snprintf has room for the
    // whole body.
    std::vector<char> body(sizeof kBody + sizeof kChineseLine);
    std::snprintf(body.data(), body.size(), kBody, kChineseLine);
    return body.data();
}

}  // namespace

MailOutcome SendReportMail(HWND owner, const std::string& reportPath) {
    Library mapi("MAPI32.DLL");
    if (mapi.module == nullptr) {
        return {"Unable to load mail system support.", 0};
    }
    const auto send = reinterpret_cast<LPMAPISENDMAIL>(GetProcAddress(mapi.module, "MAPISendMail"));
    const auto resolve =
        reinterpret_cast<LPMAPIRESOLVENAME>(GetProcAddress(mapi.module, "MAPIResolveName"));
    const auto freeBuffer =
        reinterpret_cast<LPMAPIFREEBUFFER>(GetProcAddress(mapi.module, "MAPIFreeBuffer"));
    if (send == nullptr || resolve == nullptr || freeBuffer == nullptr) {
        return {"Mail system DLL is invalid.", 0};
    }
    // These copies exist because the MAPI structures take non-const char pointers. The report path
    // serves as both the attachment's path and its name.
    std::string path = reportPath;
    std::string address = kSupportMailAddress;
    MapiFileDesc attachment{0, 0, 0xFFFFFFFFu, path.data(), path.data(), nullptr};
    lpMapiRecipDesc resolved = nullptr;
    // On failure, resolved is set back to null so that it is not freed below and the given
    // recipient is used instead.
    if (resolve(0, 0, address.data(), 0, 0, &resolved) != SUCCESS_SUCCESS) {
        resolved = nullptr;
    }
    // An address the client cannot resolve still goes as given.
    std::string smtp = "SMTP:" + address;
    MapiRecipDesc given{0, MAPI_TO, address.data(), smtp.data(), 0, nullptr};
    std::string subject = "Device diagnose information";
    std::string body = MailBody();
    MapiMessage message{};
    message.lpszSubject = subject.data();
    message.lpszNoteText = body.data();
    message.nRecipCount = 1;
    message.lpRecips = resolved != nullptr ? resolved : &given;
    message.nFileCount = 1;
    message.lpFiles = &attachment;
    // The mail client's window can take the foreground, so the window active before the send is
    // restored afterwards.
    const HWND active = GetForegroundWindow();
    const std::uint32_t result =
        send(0, reinterpret_cast<std::uintptr_t>(owner), &message, MAPI_LOGON_UI | MAPI_DIALOG, 0);
    // The resolved recipient was allocated by MAPIResolveName and goes back through
    // MAPIFreeBuffer.
    if (resolved != nullptr) {
        freeBuffer(resolved);
    }
    if (active != nullptr) {
        SetForegroundWindow(active);
    }
    // A cancelled mail and a failed logon show nothing, like a successful send.
    if (result == SUCCESS_SUCCESS || result == MAPI_USER_ABORT || result == MAPI_E_LOGON_FAILURE) {
        return {};
    }
    return {{}, kTextNotSent};
}

}  // namespace controlpanel::app
