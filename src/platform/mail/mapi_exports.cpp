#include "platform/mail/mapi_exports.h"

#include <cstring>

#include "platform/core/machine.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/win32_mapi.h"

namespace platform::mail {
namespace {

using namespace win32;

// Counts past these are taken as a damaged message rather than read on.
constexpr std::uint32_t kMaxRecipients = 1024;
constexpr std::uint32_t kMaxFiles = 1024;
constexpr std::size_t kMaxText = 1u << 20;

std::string Text(const char* text) {
    return text != nullptr ? std::string(text, strnlen(text, kMaxText)) : std::string();
}

std::uint32_t SendMail(LHANDLE, std::uintptr_t, lpMapiMessage message, FLAGS flags, std::uint32_t) {
    if (message == nullptr || message->nRecipCount > kMaxRecipients ||
        message->nFileCount > kMaxFiles ||
        (message->nRecipCount > 0 && message->lpRecips == nullptr) ||
        (message->nFileCount > 0 && message->lpFiles == nullptr)) {
        return MAPI_E_FAILURE;
    }
    SentMail mail;
    mail.processId = ThisProcess().Id();
    mail.flags = flags;
    mail.subject = Text(message->lpszSubject);
    mail.body = Text(message->lpszNoteText);
    for (std::uint32_t i = 0; i < message->nRecipCount; ++i) {
        const MapiRecipDesc& recipient = message->lpRecips[i];
        mail.recipients.push_back(
            {recipient.ulRecipClass, Text(recipient.lpszName), Text(recipient.lpszAddress)});
    }
    for (std::uint32_t i = 0; i < message->nFileCount; ++i) {
        const MapiFileDesc& file = message->lpFiles[i];
        mail.attachments.push_back({Text(file.lpszPathName), Text(file.lpszFileName), {}});
    }
    return ThisMachine().Component<MailSystem>().Send(std::move(mail));
}

std::uint32_t ResolveName(LHANDLE, std::uintptr_t, LPSTR name, FLAGS, std::uint32_t,
                          lpMapiRecipDesc* recipient) {
    if (recipient == nullptr) {
        return MAPI_E_FAILURE;
    }
    *recipient = nullptr;
    const std::string text = Text(name);
    if (text.empty()) {
        return MAPI_E_UNKNOWN_RECIPIENT;
    }
    *recipient = static_cast<lpMapiRecipDesc>(
        ThisMachine().Component<MailSystem>().NewResolvedRecipient(text));
    return SUCCESS_SUCCESS;
}

std::uint32_t FreeBuffer(LPVOID buffer) {
    if (buffer == nullptr) {
        return SUCCESS_SUCCESS;
    }
    return ThisMachine().Component<MailSystem>().FreeBuffer(buffer) ? SUCCESS_SUCCESS
                                                                    : MAPI_E_FAILURE;
}

template <class Proc>
ExportedProc AsExport(Proc proc) {
    return reinterpret_cast<ExportedProc>(proc);
}

}  // namespace

std::map<std::string, ExportedProc> MapiExports(unsigned which) {
    std::map<std::string, ExportedProc> exports;
    if ((which & MailSystem::kSendMail) != 0) {
        exports["MAPISendMail"] = AsExport(&SendMail);
    }
    if ((which & MailSystem::kResolveName) != 0) {
        exports["MAPIResolveName"] = AsExport(&ResolveName);
    }
    if ((which & MailSystem::kFreeBuffer) != 0) {
        exports["MAPIFreeBuffer"] = AsExport(&FreeBuffer);
    }
    return exports;
}

}  // namespace platform::mail
