// The stand-in mail client: found through LoadLibraryA / GetProcAddress like a real one, writing a
// sent mail with its attachment into the machine's folder, answering as the test chose, missing
// an export or missing altogether.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/win32_mapi.h"
#include "support/machine_test.h"

namespace platform {
namespace {

using namespace platform::win32;

// A test has to call MailSystem::Install before loading MAPI32.DLL, because until then no module
// answers to that name.
class Mail : public yol::testing::MachineTest {
  protected:
    // Binary mode keeps the stored bytes unchanged, so comparisons see exactly what the client
    // wrote to the host file.
    std::string ReadHost(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Sends one mail to `to` with the attachment, through the module's exports.
    std::uint32_t SendOne(const char* to, const char* attachment) {
        // The client is reached only through its exports, the way a real program finds it; nothing
        // in MailSystem is called directly here.
        HMODULE module = LoadLibraryA("MAPI32.DLL");
        EXPECT_NE(module, nullptr);
        auto resolve =
            reinterpret_cast<LPMAPIRESOLVENAME>(GetProcAddress(module, "MAPIResolveName"));
        auto send = reinterpret_cast<LPMAPISENDMAIL>(GetProcAddress(module, "MAPISendMail"));
        auto free = reinterpret_cast<LPMAPIFREEBUFFER>(GetProcAddress(module, "MAPIFreeBuffer"));
        lpMapiRecipDesc recipient = nullptr;
        // MAPIResolveName allocates the recipient it hands back, and that buffer stays counted
        // until MAPIFreeBuffer releases it, which the first test checks through
        // OutstandingBuffers.
        EXPECT_EQ(resolve(0, 0, const_cast<LPSTR>(to), 0, 0, &recipient), SUCCESS_SUCCESS);
        // Fields in MapiFileDesc order: reserved, flags, a position of all ones (MAPI's -1, no
        // place in the note text), the Windows path to read, the name to show, and no file type.
        MapiFileDesc file{
            0,      0, 0xFFFFFFFFu, const_cast<LPSTR>(attachment), const_cast<LPSTR>(attachment),
            nullptr};
        MapiMessage message{};
        message.lpszSubject = const_cast<LPSTR>("Device diagnose information");
        message.lpszNoteText = const_cast<LPSTR>("Hi,\r\n\t\t\tThanks.");
        message.nRecipCount = 1;
        message.lpRecips = recipient;
        message.nFileCount = 1;
        message.lpFiles = &file;
        // The result is returned rather than asserted, so callers can check the aborts and
        // failures they arranged with SetSendResult.
        const std::uint32_t result = send(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0);
        // The recipient is freed and the library released whatever the send returned, so no buffer
        // outlives a send.
        EXPECT_EQ(free(recipient), SUCCESS_SUCCESS);
        FreeLibrary(module);
        return result;
    }
};

TEST_F(Mail, ASentMailAndItsAttachmentAreWrittenIntoTheMachinesFolder) {
    auto& mail = machine().Component<MailSystem>();
    mail.Install();
    // The file goes to the host side of the machine's temp folder, and the client reads it back
    // through the Windows path C:\Windows\Temp passed below.
    std::ofstream(machine().Files().TempFolder() / "TempResult.txt") << "report";
    ASSERT_EQ(SendOne("support@example.com", "C:\\Windows\\Temp\\TempResult.txt"), SUCCESS_SUCCESS);
    const auto sends = mail.Sends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].subject, "Device diagnose information");
    ASSERT_EQ(sends[0].recipients.size(), 1u);
    EXPECT_EQ(sends[0].recipients[0].recipientClass, MAPI_TO);
    // Resolving a bare address gives a MAPI_TO recipient whose address has "SMTP:" put in front.
    EXPECT_EQ(sends[0].recipients[0].address, "SMTP:support@example.com");
    EXPECT_EQ(sends[0].flags, MAPI_LOGON_UI | MAPI_DIALOG);
    ASSERT_EQ(sends[0].attachments.size(), 1u);
    EXPECT_EQ(sends[0].attachments[0].fileName, "TempResult.txt");  // no folders of the sender
    EXPECT_EQ(ReadHost(sends[0].attachments[0].stored), "report");
    // Each send gets its own folder directly inside SentFolder, and message.txt is written there.
    EXPECT_EQ(sends[0].folder.parent_path(), mail.SentFolder());
    const std::string message = ReadHost(sends[0].folder / "message.txt");
    EXPECT_NE(message.find("Subject: Device diagnose information"), std::string::npos) << message;
    EXPECT_NE(message.find("Thanks."), std::string::npos);
    EXPECT_EQ(mail.OutstandingBuffers(), 0u);
}

TEST_F(Mail, AnAbortOrFailureWritesNothingAndAMissingAttachmentFails) {
    auto& mail = machine().Component<MailSystem>();
    mail.Install();
    std::ofstream(machine().Files().TempFolder() / "a.txt") << "a";
    // The chosen result replaces the client's answer for every later send until it is set again.
    mail.SetSendResult(MAPI_USER_ABORT);
    EXPECT_EQ(SendOne("x", "C:\\Windows\\Temp\\a.txt"), MAPI_USER_ABORT);
    mail.SetSendResult(MAPI_E_FAILURE);
    EXPECT_EQ(SendOne("x", "C:\\Windows\\Temp\\a.txt"), MAPI_E_FAILURE);
    mail.SetSendResult(SUCCESS_SUCCESS);
    // With SUCCESS_SUCCESS restored, the missing gone.txt alone makes this send fail.
    EXPECT_EQ(SendOne("x", "C:\\Windows\\Temp\\gone.txt"), MAPI_E_ATTACHMENT_NOT_FOUND);
    // All three unsuccessful sends are still recorded, yet none of them creates the sent folder.
    EXPECT_EQ(mail.Sends().size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(mail.SentFolder()));
}

TEST_F(Mail, TheClientCanLackAnExportOrBeAbsent) {
    auto& mail = machine().Component<MailSystem>();
    EXPECT_EQ(LoadLibraryA("MAPI32.DLL"), nullptr);
    // The mask lists the exports to provide, so MAPIResolveName is left out.
    mail.Install(MailSystem::kSendMail | MailSystem::kFreeBuffer);
    // The name matches without regard to case and without the .dll extension.
    HMODULE module = LoadLibraryA("mapi32");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "MAPISendMail"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "MAPIResolveName"), nullptr);
    FreeLibrary(module);
    // Uninstall removes the module again, so a later load fails as it did before Install.
    mail.Uninstall();
    EXPECT_EQ(LoadLibraryA("MAPI32.DLL"), nullptr);
}

}  // namespace
}  // namespace platform
