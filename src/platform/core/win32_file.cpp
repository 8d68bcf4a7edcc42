#include "platform/core/win32_file.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/core/disk_file.h"
#include "platform/core/machine.h"
#include "platform/core/win32_base.h"

namespace platform::win32 {
namespace {

std::shared_ptr<DiskFile> DiskFileOf(HANDLE handle) {
    Machine* machine = TryThisMachine();
    if (machine == nullptr || handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    return machine->Handles().Get<DiskFile>(reinterpret_cast<std::uintptr_t>(handle));
}

std::shared_ptr<DiskFile> CheckedDiskFile(HANDLE handle) {
    auto file = DiskFileOf(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return file;
}

}  // namespace

bool IsDrivePath(LPCSTR path) {
    return path != nullptr && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           (path[2] == '\\' || path[2] == '/');
}

HANDLE CreateDiskFileA(LPCSTR path, DWORD access, DWORD disposition) {
    Machine& machine = ThisMachine();
    const auto hostPath = machine.Files().ToHostPath(path != nullptr ? path : "");
    if (hostPath.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const bool read = (access & (GENERIC_READ | FILE_READ_DATA)) != 0;
    const bool write = (access & (GENERIC_WRITE | FILE_WRITE_DATA)) != 0;
    if (write && machine.Files().WritesRefused(hostPath)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    std::uint32_t error = ERROR_SUCCESS;
    auto file = DiskFile::Open(hostPath, read, write, disposition, error);
    if (!file) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(machine.Handles().Insert(std::move(file)));
}

bool IsDiskFileHandle(HANDLE file) {
    return DiskFileOf(file) != nullptr;
}

BOOL ReadDiskFile(HANDLE handle, LPVOID buffer, DWORD length, LPDWORD read) {
    if (read != nullptr) {
        *read = 0;
    }
    auto file = CheckedDiskFile(handle);
    if (!file) {
        return FALSE;
    }
    std::uint32_t done = 0;
    if (!file->Read(buffer, length, done)) {
        SetLastError(file->CanRead() ? ERROR_GEN_FAILURE : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (read != nullptr) {
        *read = done;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD length, LPDWORD written, LPOVERLAPPED) {
    if (written != nullptr) {
        *written = 0;
    }
    auto file = CheckedDiskFile(handle);
    if (!file) {
        return FALSE;
    }
    std::uint32_t done = 0;
    const bool ok = file->Write(buffer, length, done);
    if (written != nullptr) {
        *written = done;
    }
    SetLastError(ok ? ERROR_SUCCESS : (file->CanWrite() ? ERROR_GEN_FAILURE : ERROR_ACCESS_DENIED));
    return ok ? TRUE : FALSE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD high) {
    auto file = CheckedDiskFile(handle);
    const auto size = file ? file->Size() : std::nullopt;
    if (!size) {
        if (file) {
            SetLastError(ERROR_GEN_FAILURE);
        }
        return INVALID_FILE_SIZE;
    }
    if (high != nullptr) {
        *high = static_cast<DWORD>(*size >> 32);
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(*size & 0xFFFFFFFFu);
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
    auto file = CheckedDiskFile(handle);
    if (!file) {
        return INVALID_SET_FILE_POINTER;
    }
    // Without the high half the distance is a signed 32-bit number.
    const std::int64_t move =
        distanceHigh != nullptr
            ? static_cast<std::int64_t>(
                  static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32 |
                  static_cast<std::uint32_t>(distance))
            : std::int64_t{distance};
    const auto position = file->Seek(move, method);
    if (!position) {
        SetLastError(method > FILE_END ? ERROR_INVALID_PARAMETER : ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh != nullptr) {
        *distanceHigh = static_cast<LONG>(*position >> 32);
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(*position & 0xFFFFFFFFu);
}

BOOL CopyFileA(LPCSTR existingFile, LPCSTR newFile, BOOL failIfExists) {
    namespace fs = std::filesystem;
    const FileLocations& files = ThisMachine().Files();
    const fs::path source = files.ToHostPath(existingFile != nullptr ? existingFile : "");
    const fs::path target = files.ToHostPath(newFile != nullptr ? newFile : "");
    std::error_code ec;
    const auto fail = [](DWORD error) {
        SetLastError(error);
        return FALSE;
    };
    if (source.empty() || !fs::exists(source, ec)) {
        return fail(ERROR_FILE_NOT_FOUND);
    }
    if (target.empty() || !fs::is_directory(target.parent_path(), ec)) {
        return fail(ERROR_PATH_NOT_FOUND);
    }
    if (fs::is_directory(source, ec) || fs::is_directory(target, ec) ||
        files.WritesRefused(target)) {
        return fail(ERROR_ACCESS_DENIED);
    }
    const bool targetExists = fs::exists(target, ec);
    if (targetExists && failIfExists != FALSE) {
        return fail(ERROR_FILE_EXISTS);
    }
    if (targetExists && fs::equivalent(source, target, ec)) {
        return fail(ERROR_SHARING_VIOLATION);
    }
    if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec)) {
        return fail(ERROR_ACCESS_DENIED);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace platform::win32
