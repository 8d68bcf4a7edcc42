// A mail client of a machine, as far as Simple MAPI reaches it: installed, it is the module
// "MAPI32.DLL" in the system folder. A mail it sends goes nowhere: it is written, with copies of
// its attachments, into a folder of the machine's drive (C:\Mail\Sent\<n>\), and recorded. A test
// chooses what each send answers (0 sent, 1 the user cancelled, any other code a failure), which
// exports the module has, or leaves the client out altogether.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace platform {

class Machine;

struct MailRecipient {
    std::uint32_t recipientClass = 0;  // MAPI_TO, MAPI_CC...
    std::string name;
    std::string address;
};

struct MailAttachment {
    std::string pathName;          // the Windows path the program gave
    std::string fileName;          // the name it goes under
    std::filesystem::path stored;  // the copy in the mail's folder (host path); empty if unsent
};

struct SentMail {
    std::uint32_t processId = 0;
    std::uint32_t flags = 0;
    std::uint32_t result = 0;  // what the send answered
    std::string subject;
    std::string body;
    std::vector<MailRecipient> recipients;
    std::vector<MailAttachment> attachments;
    std::filesystem::path folder;  // host folder of a sent mail; empty otherwise
};

class MailSystem {
  public:
    explicit MailSystem(Machine& machine);
    ~MailSystem();
    MailSystem(const MailSystem&) = delete;
    MailSystem& operator=(const MailSystem&) = delete;

    enum Export : unsigned { kSendMail = 1, kResolveName = 2, kFreeBuffer = 4, kAllExports = 7 };
    // Registers "MAPI32.DLL" with the exports chosen; a second call replaces the module.
    void Install(unsigned exports = kAllExports);
    void Uninstall();

    // What the following sends answer; 0 (sent) at first.
    void SetSendResult(std::uint32_t result);
    std::vector<SentMail> Sends() const;
    // Where sent mails are written (host path of C:\Mail\Sent).
    std::filesystem::path SentFolder() const;
    // Recipient records MAPIResolveName handed out and MAPIFreeBuffer has not taken back.
    std::size_t OutstandingBuffers() const;

    // --- The exports' side ---------------------------------------------------------------------
    // Records the mail and, when the send is to succeed, writes it with its attachments. A
    // missing attachment fails the send with MAPI_E_ATTACHMENT_NOT_FOUND.
    std::uint32_t Send(SentMail mail);
    // One block holding the recipient record and its texts, until FreeBuffer.
    void* NewResolvedRecipient(const std::string& name);
    bool FreeBuffer(void* buffer);

  private:
    Machine& machine_;
    mutable std::mutex mutex_;
    std::uint32_t sendResult_ = 0;
    std::vector<SentMail> sends_;
    std::set<void*> buffers_;
    unsigned sentCount_ = 0;
};

}  // namespace platform
