/*
 * Reads a whole file into a caller's fixed buffer through Win32. FileHandle closes the handle on
 * each return path, the size comes from seeking to the end, and the read loop continues until that
 * many bytes have arrived.
 */
#include "devicelib/firmware/image_file.h"

#include "platform/hid/win32_hid.h"

namespace devicelib::firmware {
namespace {

using namespace platform::win32;

// Owns one file handle; copying is deleted so that the handle is closed exactly once.
class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (Valid()) {
            CloseHandle(handle_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    // CreateFileA reports failure as INVALID_HANDLE_VALUE; null is also treated as no handle.
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE Get() const { return handle_; }

  private:
    HANDLE handle_;
};

}  // namespace

UpdaterResult ReadImageFile(const char* path, std::span<std::uint8_t> buffer, std::uint32_t& size) {
    size = 0;
    if (path == nullptr) {
        return kUpdaterImageUnreadable;
    }
    FileHandle file(
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.Valid()) {
        return kUpdaterImageUnreadable;
    }
    // The size is where the end of the file lies.
    LONG high = 0;
    const DWORD end = SetFilePointer(file.Get(), 0, &high, FILE_END);
    // A file of 4 GiB or more (high is not 0) is refused, as is one that would fill the buffer
    // exactly. With the 1 MiB buffer, 1048575 bytes is the largest file accepted. The pointer is
    // moved back to the start before reading.
    if ((end == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) || high != 0 ||
        end >= buffer.size() || SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN) != 0) {
        return kUpdaterImageUnreadable;
    }
    DWORD total = 0;
    while (total < end) {
        DWORD read = 0;
        // A zero-byte read before the end is reached is a failure; without this check the loop
        // would never end.
        if (!ReadFile(file.Get(), buffer.data() + total, end - total, &read, nullptr) ||
            read == 0) {
            return kUpdaterImageUnreadable;
        }
        total += read;
    }
    // An empty file gives success with size 0.
    size = total;
    return kUpdaterSuccess;
}

}  // namespace devicelib::firmware
