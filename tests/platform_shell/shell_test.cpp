// Opening documents (found, missing, no folder, no association), tray icons clicked by a person,
// message boxes answered at once or while their program keeps handling messages, and the save
// dialog's answers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/core/win32_registry.h"
#include "platform/shell/shell_records.h"
#include "platform/shell/win32_shell.h"
#include "platform/window/win32_window.h"
#include "support/machine_test.h"

namespace platform::shell {
namespace {

using namespace platform::win32;

class Shell : public yol::testing::MachineTest {
  protected:
    // The Windows path is mapped to the machine's host folder and its parents are created, so the
    // shell finds the file under its Windows name.
    void WriteFile(const std::string& windowsPath) {
        const auto host = machine().Files().ToHostPath(windowsPath);
        std::filesystem::create_directories(host.parent_path());
        std::ofstream(host) << "%PDF";
    }
    void Associate(const char* extension) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, extension, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // sizeof counts the terminating null, so the REG_SZ data is stored with it: 15 characters
        // plus one make 16 bytes.
        const char programId[] = "Reader.Document";
        // A null value name sets the key's default value, which holds the program id for the
        // extension.
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(programId),
                       sizeof programId);
        RegCloseKey(key);
    }
    // The HINSTANCE result is an error code at 32 or below and success above it; casting to an
    // integer lets tests compare it with the SE_ERR codes.
    static std::uintptr_t Open(const char* file) {
        return reinterpret_cast<std::uintptr_t>(
            ShellExecuteA(nullptr, "open", file, nullptr, nullptr, SW_SHOWNORMAL));
    }
};

TEST_F(Shell, DocumentsOpenByTheirTypesAssociationOrFailWithTheShellsCodes) {
    const char manual[] = "C:\\Program Files\\Yol\\1033\\UserManual.pdf";
    // The 2052 folder does not exist, so the shell reports a missing path rather than a missing
    // file.
    EXPECT_EQ(Open("C:\\Program Files\\Yol\\2052\\UserManual.pdf"), SE_ERR_PNF);
    // Writing a sibling creates the 1033 folder, so the next open fails only because the file
    // itself is missing.
    WriteFile("C:\\Program Files\\Yol\\1033\\Other.pdf");
    EXPECT_EQ(Open(manual), SE_ERR_FNF);
    WriteFile(manual);
    // The file exists now, but nothing is registered for .pdf yet, and these failed opens leave no
    // record.
    EXPECT_EQ(Open(manual), SE_ERR_NOASSOC);
    EXPECT_TRUE(machine().Component<ShellRecords>().Opened().empty());
    Associate(".pdf");
    // Only the default value of the extension's key is set, and here that is enough for the open
    // to succeed and be recorded.
    EXPECT_GT(Open(manual), 32u);
    const auto opened = machine().Component<ShellRecords>().Opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].file, manual);
    EXPECT_EQ(opened[0].verb, "open");
    EXPECT_EQ(opened[0].show, SW_SHOWNORMAL);
    // An empty name counts as a missing file, and a drive the machine lacks counts as a missing
    // path.
    EXPECT_EQ(Open(""), SE_ERR_FNF);
    EXPECT_EQ(Open("D:\\x.pdf"), SE_ERR_PNF);
}

// Records each message from WM_USER up as (wParam, lParam) in the vector whose address MakeWindow
// stored in the window's user data; other messages get default handling.
LRESULT CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_USER) {
        auto* seen = reinterpret_cast<std::vector<std::pair<UINT, LPARAM>>*>(
            GetWindowLongPtrA(window, GWLP_USERDATA));
        seen->emplace_back(static_cast<UINT>(wParam), lParam);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(std::vector<std::pair<UINT, LPARAM>>& seen) {
    WNDCLASSA description{};
    description.lpfnWndProc = &CountingProc;
    description.lpszClassName = "ShellTestWindow";
    RegisterClassA(&description);
    const HWND window = CreateWindowExA(0, "ShellTestWindow", "", 0, 0, 0, 10, 10, nullptr, nullptr,
                                        nullptr, nullptr);
    // The vector's address is stored only after creation, so nothing may be posted to the window
    // before MakeWindow returns.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&seen));
    return window;
}

// Drains the calling thread's queue without waiting and dispatches each message, so clicks posted
// to the window reach CountingProc before the checks run.
void Pump() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&message);
    }
}

TEST_F(Shell, TrayIconsKeepTheirTipAndTellTheirWindowOfClicks) {
    std::vector<std::pair<UINT, LPARAM>> seen;
    const HWND window = MakeWindow(seen);
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 240;
    data.uFlags = NIF_TIP | NIF_ICON | NIF_MESSAGE;
    // Clicks come back as this message, with the icon id in wParam and the mouse message in
    // lParam, as the checks on seen show.
    data.uCallbackMessage = WM_USER + 1;
    data.hIcon = reinterpret_cast<HICON>(std::uintptr_t{0x20001});
    std::strcpy(data.szTip, "Touch settings");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
    // A second add for the same window and id is refused.
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data));
    auto& area = machine().Component<NotificationArea>();
    ASSERT_EQ(area.Icons().size(), 1u);
    EXPECT_EQ(area.Icons()[0].tip, "Touch settings");
    EXPECT_EQ(area.Icons()[0].icon, data.hIcon);

    // An unterminated tip is cut at its field's end.
    std::memset(data.szTip, 'x', sizeof data.szTip);
    data.uFlags = NIF_TIP;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &data));
    EXPECT_EQ(area.Icons()[0].tip, std::string(127, 'x'));

    // Click posts the callback only for an icon added under that window and id; id 241 returns
    // false and posts nothing, so Pump delivers a single message.
    EXPECT_TRUE(area.Click(window, 240, WM_LBUTTONDBLCLK));
    EXPECT_FALSE(area.Click(window, 241, WM_LBUTTONDBLCLK));
    Pump();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 240u);
    EXPECT_EQ(seen[0].second, static_cast<LPARAM>(WM_LBUTTONDBLCLK));

    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &data));
    EXPECT_TRUE(area.Icons().empty());
    // The icon is gone and its id is free again, so this add fails because of the cbSize of 20
    // alone.
    data.cbSize = 20;
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data));
}

TEST_F(Shell, AMessageBoxIsRecordedAndTakesTheAnswerersAnswer) {
    auto& boxes = machine().Component<MessageBoxes>();
    // MB_TYPEMASK drops the icon bits, so MB_YESNO | MB_ICONQUESTION is matched as a yes/no box
    // and answered IDNO; every other type gets IDOK.
    boxes.SetAnswerer([](const MessageBoxRecord& box) {
        return (box.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    });
    EXPECT_EQ(MessageBoxA(nullptr, "Replace the file?", "Save", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "Out of range", nullptr, MB_OK), IDOK);
    const auto records = boxes.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "Replace the file?");
    EXPECT_EQ(records[0].caption, "Save");
    EXPECT_EQ(records[0].answer, IDNO);
    // A null caption is recorded as "Error".
    EXPECT_EQ(records[1].caption, "Error");
}

TEST_F(Shell, AWaitingBoxKeepsItsProgramsWindowsWorkingUntilATestAnswers) {
    std::atomic<int> answer{-1};
    std::atomic<HWND> window{nullptr};
    std::vector<std::pair<UINT, LPARAM>> seen;
    // The program runs on its own thread, and its MessageBoxA blocks until the test answers while
    // the test thread goes on below.
    auto program = machine().StartProgram({"Boxes.exe", {}}, [&] {
        window = MakeWindow(seen);
        answer = MessageBoxA(window, "Out of range", "YolCpl", MB_OK);
        return 0;
    });
    auto& boxes = machine().Component<MessageBoxes>();
    // Polls for up to 100 steps of 10 ms on the machine clock for the box to appear.
    for (int i = 0; i < 100 && boxes.Records().empty(); ++i) {
        machine().Clock().Sleep(10);
    }
    ASSERT_EQ(boxes.Records().size(), 1u);
    // An entry (3, 4) in seen shows that the open box keeps dispatching its program's messages.
    PostMessageA(window, WM_USER + 5, 3, 4);
    for (int i = 0; i < 100 && seen.empty(); ++i) {
        machine().Clock().Sleep(10);
    }
    EXPECT_EQ(seen.size(), 1u);
    // The answer is still -1, so MessageBoxA has not returned even though the window's message was
    // handled.
    EXPECT_EQ(answer.load(), -1);
    // Answer succeeds only while a box is waiting, so the second call finds none.
    EXPECT_TRUE(boxes.Answer(IDOK));
    EXPECT_FALSE(boxes.Answer(IDOK));
    ASSERT_EQ(program->Wait(2000), WaitResult::Signaled);
    EXPECT_EQ(answer.load(), IDOK);
    EXPECT_EQ(boxes.Records()[0].answer, IDOK);
}

TEST_F(Shell, TheSaveDialogGivesTheChosenPathOrACancelOrAsksForRoom) {
    auto& dialogs = machine().Component<FileDialogs>();
    // Answers are handed out in order: a chosen path, a cancel, then a path too long for the
    // 40-byte buffer.
    std::vector<std::optional<std::string>> answers = {
        FileDialogs::Choose("C:\\Users\\Saved\\Yol_Report.txt"), FileDialogs::Cancel(),
        FileDialogs::Choose("C:\\A folder with a rather long name\\Yol_Report.txt")};
    std::size_t next = 0;
    dialogs.SetAnswerer([&](const FileDialogRecord&) { return answers[next++]; });
    char file[40] = "Yol_Report.txt";
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    // Each filter is a description and a pattern separated by nulls; the literal's own terminator
    // after the last explicit \0 ends the list, which gives two pairs.
    dialog.lpstrFilter = "Text File (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file;
    dialog.lpstrDefExt = "txt";
    ASSERT_TRUE(GetSaveFileNameA(&dialog));
    EXPECT_STREQ(file, "C:\\Users\\Saved\\Yol_Report.txt");
    // In the chosen path "C:\Users\Saved\" has 15 characters, so nFileOffset is 15, and
    // nFileExtension, past "Yol_Report.", is 26.
    EXPECT_STREQ(file + dialog.nFileOffset, "Yol_Report.txt");
    EXPECT_STREQ(file + dialog.nFileExtension, "txt");
    const auto records = dialogs.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].fileName, "Yol_Report.txt");
    ASSERT_EQ(records[0].filter.size(), 2u);
    EXPECT_EQ(records[0].filter[1].first, "All Files (*.*)");
    EXPECT_EQ(records[0].filter[1].second, "*.*");

    EXPECT_FALSE(GetSaveFileNameA(&dialog));
    // A cancel returns FALSE with extended error 0, which is how it differs from a failure.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_FALSE(GetSaveFileNameA(&dialog));
    // The 50-character path plus its terminator needs 51 bytes, more than the 40 given.
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    WORD needed = 0;
    // On FNERR_BUFFERTOOSMALL the needed size sits in the buffer's first two bytes, and memcpy
    // reads it regardless of alignment.
    std::memcpy(&needed, file, sizeof needed);
    EXPECT_EQ(needed, std::strlen("C:\\A folder with a rather long name\\Yol_Report.txt") + 1);
}

}  // namespace
}  // namespace platform::shell
