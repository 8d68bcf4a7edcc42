/*
 * Carries a program's C library file calls to host files. fopen turns the Windows path into a host
 * path through the machine's file locations, refuses write modes where writes are refused, and
 * wraps the DiskFile it opens in a File. Every write goes through Put into the File's pending
 * text. Drain hands that text to the disk file and flushes it, either once 4096 bytes or more are
 * pending or on fflush and fclose. fopen reports its errors through SetLastError.
 */
#include "platform/core/crt_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/disk_file.h"
#include "platform/core/machine.h"
#include "platform/core/win32_base.h"

namespace platform::crt {

// pending holds bytes already converted for text mode. failed stays set once a seek, write or
// flush fails, so every later Drain reports failure.
struct File {
    std::shared_ptr<DiskFile> disk;
    bool text = true;
    bool append = false;
    bool failed = false;
    std::string pending;  // written but not yet handed to the disk file
};

namespace {

using namespace win32;

// Buffered bytes past this go to the disk file at once.
constexpr std::size_t kBufferBytes = 4096;

struct Mode {
    bool read = false;
    bool write = false;
    bool append = false;
    bool text = true;
    DWORD disposition = OPEN_EXISTING;
};

// The first letter picks the base mode, and the rest may only be '+', 'b' or 't', in any order.
// For example, "rb+" gives read and write, binary, OPEN_EXISTING, while "rx" or an empty string
// fails.
bool ParseMode(const char* text, Mode& mode) {
    if (text == nullptr) {
        return false;
    }
    switch (text[0]) {
        case 'r':
            mode = {true, false, false, true, OPEN_EXISTING};
            break;
        case 'w':
            mode = {false, true, false, true, CREATE_ALWAYS};
            break;
        case 'a':
            mode = {false, true, true, true, OPEN_ALWAYS};
            break;
        default:
            return false;
    }
    for (const char* c = text + 1; *c != '\0'; ++c) {
        if (*c == '+') {
            mode.read = mode.write = true;
        } else if (*c == 'b') {
            mode.text = false;
        } else if (*c != 't') {
            return false;
        }
    }
    return true;
}

bool Drain(File& file) {
    if (file.pending.empty()) {
        return !file.failed;
    }
    // Append mode seeks to the end before each drain, so the bytes land after whatever the file
    // holds by then, not where an earlier position was left.
    if (file.append && !file.disk->Seek(0, FILE_END)) {
        file.failed = true;
    }
    std::uint32_t done = 0;
    if (!file.failed && (!file.disk->Write(file.pending.data(),
                                           static_cast<std::uint32_t>(file.pending.size()), done) ||
                         done != file.pending.size())) {
        file.failed = true;
    }
    // The pending bytes are discarded whether or not the write succeeded.
    file.pending.clear();
    if (!file.failed && !file.disk->Flush()) {
        file.failed = true;
    }
    return !file.failed;
}

bool Put(File& file, std::string_view bytes) {
    // A File opened for reading only fails here and stays failed.
    if (!file.disk->CanWrite()) {
        file.failed = true;
        return false;
    }
    for (const char c : bytes) {
        if (file.text && c == '\n') {
            file.pending += '\r';
        }
        file.pending += c;
    }
    // Bytes stay buffered while fewer than kBufferBytes are pending; in text mode "a\nb" adds the
    // four bytes "a\r\nb".
    return file.pending.size() < kBufferBytes || Drain(file);
}

}  // namespace

File* fopen(const char* path, const char* modeText) {
    Mode mode;
    if (path == nullptr || !ParseMode(modeText, mode)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const FileLocations& files = ThisMachine().Files();
    const auto hostPath = files.ToHostPath(path);
    if (hostPath.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    if (mode.write && files.WritesRefused(hostPath)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::uint32_t error = ERROR_SUCCESS;
    auto disk = DiskFile::Open(hostPath, mode.read, mode.write, mode.disposition, error);
    if (!disk) {
        SetLastError(error);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return new File{std::move(disk), mode.text, mode.append, false, {}};
}

int fclose(File* file) {
    if (file == nullptr) {
        return EOF;
    }
    const bool written = Drain(*file);
    delete file;
    return written ? 0 : EOF;
}

int fflush(File* file) {
    return file != nullptr && Drain(*file) ? 0 : EOF;
}

int fputs(const char* text, File* file) {
    if (file == nullptr || text == nullptr) {
        return EOF;
    }
    return Put(*file, text) ? 0 : EOF;
}

std::size_t fwrite(const void* bytes, std::size_t size, std::size_t count, File* file) {
    // The count > SIZE_MAX / size test rejects a product size * count that would overflow. Success
    // returns count and failure 0, never a partial count.
    if (file == nullptr || bytes == nullptr || size == 0 || count == 0 || count > SIZE_MAX / size) {
        return 0;
    }
    return Put(*file, std::string_view(static_cast<const char*>(bytes), size * count)) ? count : 0;
}

int vfprintf(File* file, const char* format, va_list arguments) {
    if (file == nullptr || format == nullptr) {
        return -1;
    }
    va_list measure;
    // vsnprintf consumes the list it is given, so the measuring call gets a copy and the original
    // stays for the real formatting.
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        return -1;
    }
    // One byte more for the terminating null that vsnprintf writes; pop_back removes it again.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.pop_back();
    return Put(*file, text) ? length : -1;
}

int fprintf(File* file, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = vfprintf(file, format, arguments);
    va_end(arguments);
    return result;
}

}  // namespace platform::crt
