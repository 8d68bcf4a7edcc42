// Files on drive C: are host files below the machine's root folder, opened, read, written and
// positioned through the Win32 calls a program makes.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>

#include "platform/core/machine.h"
#include "platform/hid/win32_hid.h"

namespace platform::win32 {
namespace {

class DiskFiles : public ::testing::Test {
  protected:
    HANDLE Open(const char* path, DWORD access, DWORD disposition) {
        return CreateFileA(path, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    std::string HostText(const char* path) {
        std::ifstream in(machine_.Files().ToHostPath(path), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    Machine machine_;
    MachineScope scope_{machine_};
};

TEST_F(DiskFiles, WrittenBytesAreReadBackWithSizeAndPosition) {
    HANDLE file = Open("C:\\Windows\\Temp\\image.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done, nullptr));
    EXPECT_EQ(done, 10u);
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(file, &high), 10u);
    EXPECT_EQ(high, 0u);

    EXPECT_EQ(SetFilePointer(file, -4, nullptr, FILE_END), 6u);
    std::array<char, 8> buffer{};
    ASSERT_TRUE(ReadFile(file, buffer.data(), 8, &done, nullptr));
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(std::string(buffer.data(), done), "6789");
    ASSERT_TRUE(ReadFile(file, buffer.data(), 8, &done, nullptr));
    EXPECT_EQ(done, 0u);  // the end of the file reads nothing, and succeeds

    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 10u);
    EXPECT_EQ(SetFilePointer(file, 2, nullptr, FILE_BEGIN), 2u);
    ASSERT_TRUE(WriteFile(file, "ab", 2, &done, nullptr));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(HostText("C:\\Windows\\Temp\\image.bin"), "01ab456789");
}

TEST_F(DiskFiles, DispositionsAndAccess) {
    EXPECT_EQ(Open("C:\\Windows\\Temp\\none.bin", GENERIC_READ, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Open("C:\\No Such Folder\\x.bin", GENERIC_WRITE, CREATE_ALWAYS),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Open("C:\\Windows\\..\\..\\escape.bin", GENERIC_WRITE, CREATE_ALWAYS),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open("D:\\data.bin", GENERIC_READ, OPEN_ALWAYS), INVALID_HANDLE_VALUE);

    HANDLE created = Open("C:\\Windows\\Temp\\new.bin", GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    CloseHandle(created);
    EXPECT_EQ(Open("C:\\Windows\\Temp\\new.bin", GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

    HANDLE readOnly = Open("C:/Windows/Temp/new.bin", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
    DWORD done = 5;
    EXPECT_FALSE(WriteFile(readOnly, "x", 1, &done, nullptr));
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(readOnly);
    EXPECT_EQ(GetFileSize(readOnly, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace platform::win32
