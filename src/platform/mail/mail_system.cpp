#include "platform/mail/mail_system.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/core/machine.h"
#include "platform/mail/mapi_exports.h"
#include "platform/mail/win32_mapi.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr char kModuleName[] = "MAPI32.DLL";

// The last part of a name a program gave, so that an attachment cannot leave its mail's folder.
std::string PlainFileName(const std::string& name) {
    const std::size_t slash = name.find_last_of("\\/:");
    std::string plain = slash == std::string::npos ? name : name.substr(slash + 1);
    if (plain.empty() || plain == "." || plain == "..") {
        plain = "attachment";
    }
    return plain;
}

void WriteMessage(const fs::path& file, const SentMail& mail) {
    std::ofstream out(file, std::ios::binary);
    out << "Subject: " << mail.subject << "\n";
    for (const MailRecipient& recipient : mail.recipients) {
        const char* role = recipient.recipientClass == win32::MAPI_CC    ? "Cc"
                           : recipient.recipientClass == win32::MAPI_BCC ? "Bcc"
                                                                         : "To";
        out << role << ": " << recipient.name << " <" << recipient.address << ">\n";
    }
    for (const MailAttachment& attachment : mail.attachments) {
        out << "Attachment: " << attachment.fileName << "\n";
    }
    out << "\n" << mail.body;
}

}  // namespace

MailSystem::MailSystem(Machine& machine) : machine_(machine) {}

MailSystem::~MailSystem() {
    for (void* buffer : buffers_) {
        delete[] static_cast<char*>(buffer);
    }
}

void MailSystem::Install(unsigned exports) {
    machine_.Modules().Unregister(kModuleName);
    machine_.Modules().Register(kModuleName, mail::MapiExports(exports));
}

void MailSystem::Uninstall() {
    machine_.Modules().Unregister(kModuleName);
}

void MailSystem::SetSendResult(std::uint32_t result) {
    std::lock_guard lock(mutex_);
    sendResult_ = result;
}

std::vector<SentMail> MailSystem::Sends() const {
    std::lock_guard lock(mutex_);
    return sends_;
}

fs::path MailSystem::SentFolder() const {
    return machine_.Files().Root() / "Mail" / "Sent";
}

std::size_t MailSystem::OutstandingBuffers() const {
    std::lock_guard lock(mutex_);
    return buffers_.size();
}

std::uint32_t MailSystem::Send(SentMail mail) {
    std::lock_guard lock(mutex_);
    mail.result = sendResult_;
    std::vector<fs::path> sources;
    for (MailAttachment& attachment : mail.attachments) {
        fs::path source = machine_.Files().ToHostPath(attachment.pathName);
        std::error_code ec;
        if (source.empty() || !fs::is_regular_file(source, ec)) {
            mail.result = win32::MAPI_E_ATTACHMENT_NOT_FOUND;
        }
        attachment.fileName =
            PlainFileName(attachment.fileName.empty() ? attachment.pathName : attachment.fileName);
        sources.push_back(std::move(source));
    }
    if (mail.result == win32::SUCCESS_SUCCESS) {
        char name[32];
        std::snprintf(name, sizeof name, "%04u", ++sentCount_);
        mail.folder = SentFolder() / name;
        std::error_code ec;
        fs::create_directories(mail.folder, ec);
        for (std::size_t i = 0; i < mail.attachments.size(); ++i) {
            MailAttachment& attachment = mail.attachments[i];
            attachment.stored = mail.folder / attachment.fileName;
            fs::copy_file(sources[i], attachment.stored, fs::copy_options::overwrite_existing, ec);
        }
        WriteMessage(mail.folder / "message.txt", mail);
    }
    sends_.push_back(mail);
    return mail.result;
}

void* MailSystem::NewResolvedRecipient(const std::string& name) {
    const std::string address = "SMTP:" + name;
    const std::size_t size = sizeof(win32::MapiRecipDesc) + name.size() + 1 + address.size() + 1;
    char* block = new char[size]();
    auto* recipient = reinterpret_cast<win32::MapiRecipDesc*>(block);
    char* nameText = block + sizeof(win32::MapiRecipDesc);
    char* addressText = nameText + name.size() + 1;
    std::memcpy(nameText, name.c_str(), name.size() + 1);
    std::memcpy(addressText, address.c_str(), address.size() + 1);
    recipient->ulRecipClass = win32::MAPI_TO;
    recipient->lpszName = nameText;
    recipient->lpszAddress = addressText;
    std::lock_guard lock(mutex_);
    buffers_.insert(block);
    return block;
}

bool MailSystem::FreeBuffer(void* buffer) {
    std::lock_guard lock(mutex_);
    if (buffers_.erase(buffer) == 0) {
        return false;
    }
    delete[] static_cast<char*>(buffer);
    return true;
}

}  // namespace platform
