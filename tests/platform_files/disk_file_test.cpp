// Files on drive C: are host files below the machine's root folder, opened, read, written and
// positioned through the Win32 calls a program makes; copied; written as the C library's text
// files; refused in a folder closed to writing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/crt_file.h"
#include "platform/core/machine.h"
#include "platform/core/win32_file.h"
#include "platform/hid/win32_hid.h"

namespace platform::win32 {
namespace {

// Each test gets a fresh Machine. Because scope_ is declared after machine_, it is built after the
// machine and destroyed before it. For the whole test it makes that machine the one the Win32 and
// C-library calls below act on.
class DiskFiles : public ::testing::Test {
  protected:
    // Share mode 0, no security attributes and no template file, so only access and disposition
    // vary between calls. Failure returns INVALID_HANDLE_VALUE with the reason left for
    // GetLastError.
    HANDLE Open(const char* path, DWORD access, DWORD disposition) {
        return CreateFileA(path, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // Reads the host file behind a drive-C path with a plain stream, going round the handles under
    // test. It therefore shows only bytes that have reached the host file, and a file that cannot
    // be opened gives an empty string.
    std::string HostText(const char* path) {
        std::ifstream in(machine_.Files().ToHostPath(path), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    Machine machine_;
    MachineScope scope_{machine_};
};

// Traces one file of ten bytes: seeking 4 back from its end lands at 10 - 4 = 6, reads at 6 and at
// 10 return 4 and then 0 bytes, and a write at 2 overwrites in place.
TEST_F(DiskFiles, WrittenBytesAreReadBackWithSizeAndPosition) {
    HANDLE file = Open("C:\\Windows\\Temp\\image.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done, nullptr));
    EXPECT_EQ(done, 10u);
    // The high word starts at 7 so the check proves GetFileSize overwrites it with 0 for a 10-byte
    // file.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(file, &high), 10u);
    EXPECT_EQ(high, 0u);

    EXPECT_EQ(SetFilePointer(file, -4, nullptr, FILE_END), 6u);
    std::array<char, 8> buffer{};
    // Asking for 8 bytes at position 6 of 10 yields only the 4 that are left, and the call still
    // succeeds.
    ASSERT_TRUE(ReadFile(file, buffer.data(), 8, &done, nullptr));
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(std::string(buffer.data(), done), "6789");
    ASSERT_TRUE(ReadFile(file, buffer.data(), 8, &done, nullptr));
    EXPECT_EQ(done, 0u);  // the end of the file reads nothing, and succeeds

    // A target before the start fails with INVALID_SET_FILE_POINTER and ERROR_NEGATIVE_SEEK. The
    // following FILE_CURRENT query shows the position stayed at 10, where the reads left it.
    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 10u);
    EXPECT_EQ(SetFilePointer(file, 2, nullptr, FILE_BEGIN), 2u);
    // Writing "ab" at position 2 replaces "23" without changing the size, which gives "01ab456789"
    // once the handle is closed.
    ASSERT_TRUE(WriteFile(file, "ab", 2, &done, nullptr));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(HostText("C:\\Windows\\Temp\\image.bin"), "01ab456789");
}

TEST_F(DiskFiles, DispositionsAndAccess) {
    // A missing file in an existing folder gives ERROR_FILE_NOT_FOUND. A missing folder gives
    // ERROR_PATH_NOT_FOUND even when the disposition would create the file.
    EXPECT_EQ(Open("C:\\Windows\\Temp\\none.bin", GENERIC_READ, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Open("C:\\No Such Folder\\x.bin", GENERIC_WRITE, CREATE_ALWAYS),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // A path that climbs above the drive's root with ".." is refused, and so is any drive but C:.
    // Neither case checks an error code.
    EXPECT_EQ(Open("C:\\Windows\\..\\..\\escape.bin", GENERIC_WRITE, CREATE_ALWAYS),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open("D:\\data.bin", GENERIC_READ, OPEN_ALWAYS), INVALID_HANDLE_VALUE);

    // CREATE_NEW succeeds only while the file is absent; a second call fails with
    // ERROR_FILE_EXISTS.
    HANDLE created = Open("C:\\Windows\\Temp\\new.bin", GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    CloseHandle(created);
    EXPECT_EQ(Open("C:\\Windows\\Temp\\new.bin", GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

    // Forward slashes name the same file as backslashes.
    HANDLE readOnly = Open("C:/Windows/Temp/new.bin", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
    // done starts at 5 to show that a refused write still resets the count to 0.
    DWORD done = 5;
    EXPECT_FALSE(WriteFile(readOnly, "x", 1, &done, nullptr));
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(readOnly);
    // After CloseHandle the value is stale, and calls on it fail with ERROR_INVALID_HANDLE.
    EXPECT_EQ(GetFileSize(readOnly, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(DiskFiles, CopiesReplaceOrKeepTheTargetAndFailWithTheSystemsCodes) {
    // Writes the text without its terminator into a new or truncated file. The ASSERT_NE inside
    // the lambda returns only from the lambda, not from the test.
    const auto write = [this](const char* path, const char* text) {
        HANDLE file = Open(path, GENERIC_WRITE, CREATE_ALWAYS);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD done = 0;
        WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &done, nullptr);
        CloseHandle(file);
    };
    write("C:\\Windows\\Temp\\report.txt", "new");
    write("C:\\Windows\\Temp\\kept.txt", "old");
    // With TRUE an existing target is kept and the copy fails with ERROR_FILE_EXISTS; with FALSE
    // the target's contents are replaced.
    EXPECT_FALSE(CopyFileA("C:\\Windows\\Temp\\report.txt", "C:\\Windows\\Temp\\kept.txt", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(HostText("C:\\Windows\\Temp\\kept.txt"), "old");
    EXPECT_TRUE(CopyFileA("C:\\Windows\\Temp\\report.txt", "C:\\Windows\\Temp\\kept.txt", FALSE));
    EXPECT_EQ(HostText("C:\\Windows\\Temp\\kept.txt"), "new");

    struct Case {
        const char* from;
        const char* to;
        DWORD error;
    };
    // The failures, in order: a missing source, a missing target folder, another drive, a folder
    // as the target, and the source named again in other letter case. The last shows that paths
    // compare without regard to case.
    const Case cases[] = {
        {"C:\\Windows\\Temp\\none.txt", "C:\\Windows\\Temp\\x.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\Windows\\Temp\\report.txt", "C:\\No Folder\\x.txt", ERROR_PATH_NOT_FOUND},
        {"C:\\Windows\\Temp\\report.txt", "D:\\x.txt", ERROR_PATH_NOT_FOUND},
        {"C:\\Windows\\Temp\\report.txt", "C:\\Windows\\Temp", ERROR_ACCESS_DENIED},
        {"C:\\Windows\\Temp\\report.txt", "C:\\WINDOWS\\temp\\Report.txt", ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(CopyFileA(c.from, c.to, FALSE)) << c.to;
        EXPECT_EQ(GetLastError(), c.error) << c.to;
    }
    // None of the failed copies altered the source.
    EXPECT_EQ(HostText("C:\\Windows\\Temp\\report.txt"), "new");
}

TEST_F(DiskFiles, AFolderClosedToWritingRefusesNewFilesCopiesAndReplacementsButReads) {
    // The folder and its file are made directly on the host below Root(), where the guest sees
    // them as C:\Shared.
    std::filesystem::create_directories(machine_.Files().Root() / "Shared");
    std::ofstream(machine_.Files().Root() / "Shared" / "old.txt") << "old";
    // The folder is marked with a trailing slash and cleared without one, and the guest writes
    // both "shared" and "Shared". All of these forms reach the same folder.
    machine_.Files().SetReadOnlyFolder(machine_.Files().Root() / "Shared/", true);

    // Creating a file, copying into the folder and opening for append all fail with
    // ERROR_ACCESS_DENIED, while reading and copying out of the folder still work.
    EXPECT_EQ(Open("C:\\shared\\new.txt", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CopyFileA("C:\\Shared\\old.txt", "C:\\Shared\\copy.txt", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(crt::fopen("C:\\Shared\\old.txt", "a"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    HANDLE read = Open("C:\\Shared\\old.txt", GENERIC_READ, OPEN_EXISTING);
    EXPECT_NE(read, INVALID_HANDLE_VALUE);
    CloseHandle(read);
    EXPECT_TRUE(CopyFileA("C:\\Shared\\old.txt", "C:\\Windows\\Temp\\old.txt", FALSE));

    // Clearing the mark lets the same copy into the folder succeed.
    machine_.Files().SetReadOnlyFolder(machine_.Files().Root() / "Shared", false);
    EXPECT_TRUE(CopyFileA("C:\\Shared\\old.txt", "C:\\Shared\\copy.txt", FALSE));
}

TEST_F(DiskFiles, TextFilesWriteWindowsLineEndsAndBinaryOnesWriteBytesAsGiven) {
    crt::File* text = crt::fopen("C:\\Windows\\Temp\\report.txt", "w+");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(crt::fprintf(text, "Line %d\n%s", 1, "two\n"), 11);
    EXPECT_EQ(HostText("C:\\Windows\\Temp\\report.txt"), "");  // still buffered
    EXPECT_EQ(crt::fflush(text), 0);
    EXPECT_EQ(HostText("C:\\Windows\\Temp\\report.txt"), "Line 1\r\ntwo\r\n");
    EXPECT_EQ(crt::fclose(text), 0);

    // The "b" in "ab" keeps "\n" as one byte, and appending leaves the earlier text in place.
    crt::File* append = crt::fopen("C:\\Windows\\Temp\\report.txt", "ab");
    ASSERT_NE(append, nullptr);
    EXPECT_EQ(crt::fputs("three\n", append), 0);
    EXPECT_EQ(crt::fwrite("!!", 1, 2, append), 2u);
    EXPECT_EQ(crt::fclose(append), 0);
    EXPECT_EQ(HostText("C:\\Windows\\Temp\\report.txt"), "Line 1\r\ntwo\r\nthree\n!!");

    // "w" empties the file; a long text goes out past the buffer in one piece.
    crt::File* again = crt::fopen("C:/Windows/Temp/report.txt", "wt");
    // The 10000 characters are more than the buffer holds, yet they arrive whole. The "wt" open
    // first emptied the file.
    const std::string long_(10000, 'x');
    EXPECT_EQ(crt::fprintf(again, "%s", long_.c_str()), 10000);
    EXPECT_EQ(crt::fclose(again), 0);
    EXPECT_EQ(HostText("C:\\Windows\\Temp\\report.txt"), long_);

    // A missing file gives ERROR_FILE_NOT_FOUND, a missing folder gives ERROR_PATH_NOT_FOUND, and
    // an unknown mode letter gives ERROR_INVALID_PARAMETER.
    EXPECT_EQ(crt::fopen("C:\\Windows\\Temp\\none.txt", "r"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(crt::fopen("C:\\No Folder\\report.txt", "w+"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(crt::fopen("C:\\Windows\\Temp\\report.txt", "q"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    crt::File* reading = crt::fopen("C:\\Windows\\Temp\\report.txt", "r");
    ASSERT_NE(reading, nullptr);
    // A stream opened with "r" refuses writes and returns EOF.
    EXPECT_EQ(crt::fputs("x", reading), EOF);
    EXPECT_EQ(crt::fclose(reading), EOF);  // the write it refused is reported at the end too
}

}  // namespace
}  // namespace platform::win32
