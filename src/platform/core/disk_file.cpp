/*
 * Opens host files and gives them a Windows-style interface over a C stdio stream. Open checks the
 * host path and turns a Windows creation disposition into a binary fopen mode or a Windows error
 * code. Each later call holds the file's mutex for its whole stdio sequence, so threads sharing
 * the shared_ptr see whole calls. Read, Write, Size and Seek flush or reposition first, because an
 * update stream must not switch between reading and writing without one.
 */
#include "platform/core/disk_file.h"

#include <system_error>

#include "platform/core/win32_types.h"

namespace platform {
namespace {

using namespace win32;

// The C library mode for a disposition on a file that does or does not exist yet.
const char* ModeFor(bool exists, bool read, bool write, std::uint32_t disposition,
                    std::uint32_t& error) {
    // Every mode is binary, so stdio translates no line ends. "w+b" creates or truncates and "r+b"
    // keeps the contents; OPEN_ALWAYS gives "w+b" on a missing file and "r+b" on an existing one
    // opened for writing.
    switch (disposition) {
        case CREATE_NEW:
            if (exists) {
                error = ERROR_FILE_EXISTS;
                return nullptr;
            }
            return "w+b";
        case CREATE_ALWAYS:
            return "w+b";
        case OPEN_EXISTING:
            if (!exists) {
                error = ERROR_FILE_NOT_FOUND;
                return nullptr;
            }
            return write ? "r+b" : "rb";
        case OPEN_ALWAYS:
            return exists ? (write ? "r+b" : "rb") : "w+b";
        case TRUNCATE_EXISTING:
            if (!exists) {
                error = ERROR_FILE_NOT_FOUND;
                return nullptr;
            }
            if (!write) {
                error = ERROR_INVALID_PARAMETER;
                return nullptr;
            }
            return "w+b";
        default:
            break;
    }
    (void)read;
    error = ERROR_INVALID_PARAMETER;
    return nullptr;
}

}  // namespace

std::shared_ptr<DiskFile> DiskFile::Open(const std::filesystem::path& hostPath, bool read,
                                         bool write, std::uint32_t disposition,
                                         std::uint32_t& error) {
    std::error_code ec;
    // The error_code overloads do not throw; a failed check counts as no directory or no file.
    if (hostPath.empty() || !std::filesystem::is_directory(hostPath.parent_path(), ec)) {
        error = ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    if (std::filesystem::is_directory(hostPath, ec)) {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    const bool exists = std::filesystem::exists(hostPath, ec);
    const char* mode = ModeFor(exists, read, write, disposition, error);
    if (mode == nullptr) {
        return nullptr;
    }
    std::FILE* file = std::fopen(hostPath.c_str(), mode);
    if (file == nullptr) {
        // Any fopen failure reports ERROR_ACCESS_DENIED, whatever its host cause.
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    error = ERROR_SUCCESS;
    return std::shared_ptr<DiskFile>(new DiskFile(file, read, write));
}

DiskFile::~DiskFile() {
    std::fclose(file_);
}

bool DiskFile::Read(void* buffer, std::uint32_t length, std::uint32_t& done) {
    std::lock_guard lock(mutex_);
    done = 0;
    if (!canRead_ || (buffer == nullptr && length > 0)) {
        return false;
    }
    std::fflush(file_);
    done = static_cast<std::uint32_t>(std::fread(buffer, 1, length, file_));
    // A read that stops at end of file still succeeds, with done smaller than length.
    return !std::ferror(file_);
}

bool DiskFile::Write(const void* buffer, std::uint32_t length, std::uint32_t& done) {
    std::lock_guard lock(mutex_);
    done = 0;
    if (!canWrite_ || (buffer == nullptr && length > 0)) {
        return false;
    }
    // A read may have left the stream at the end of its input: reposition before writing.
    std::fseek(file_, 0, SEEK_CUR);
    done = static_cast<std::uint32_t>(std::fwrite(buffer, 1, length, file_));
    return done == length;
}

bool DiskFile::Flush() {
    std::lock_guard lock(mutex_);
    return std::fflush(file_) == 0;
}

std::optional<std::uint64_t> DiskFile::Size() {
    std::lock_guard lock(mutex_);
    // Flushing first makes bytes still buffered count toward the size. The position is put back
    // afterwards, so the next read or write continues where it was.
    std::fflush(file_);
    const long position = std::ftell(file_);
    if (position < 0 || std::fseek(file_, 0, SEEK_END) != 0) {
        return std::nullopt;
    }
    const long end = std::ftell(file_);
    std::fseek(file_, position, SEEK_SET);
    return end < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(end));
}

std::optional<std::uint64_t> DiskFile::Seek(std::int64_t distance, std::uint32_t origin) {
    std::lock_guard lock(mutex_);
    std::fflush(file_);
    const long previous = std::ftell(file_);
    std::int64_t base = 0;
    if (origin == FILE_CURRENT) {
        base = previous;
    } else if (origin == FILE_END) {
        if (std::fseek(file_, 0, SEEK_END) != 0) {
            return std::nullopt;
        }
        base = std::ftell(file_);
    } else if (origin != FILE_BEGIN) {
        return std::nullopt;
    }
    // Targets are absolute: at position 100, FILE_CURRENT with -30 gives 70, and FILE_END with 0
    // gives the length, which is how append mode in crt_file finds the end. On a negative or
    // unreachable target the old position is restored.
    const std::int64_t target = base + distance;
    if (previous < 0 || base < 0 || target < 0 ||
        std::fseek(file_, static_cast<long>(target), SEEK_SET) != 0) {
        std::fseek(file_, previous, SEEK_SET);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(target);
}

}  // namespace platform
