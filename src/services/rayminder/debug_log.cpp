// The service's trace file: one time-stamped line per step, appended to "IRDbgFile.ica" beside the
// program.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/hid/win32_hid.h"
#include "platform/local_time/win32_local_time.h"
#include "rayminder/rayminder.h"

namespace rayminder {

// For a program at "C:\Svc\Rayminder.exe" the buffer becomes "C:\Svc\", cut just after the last
// backslash.
void GetModuleFolder(char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    const DWORD length = GetModuleFileNameA(nullptr, buffer, size);
    // A length equal to size means GetModuleFileNameA truncated the path.
    if (length == 0 || length >= size) {
        buffer[0] = '\0';  // a cut path names no folder
        return;
    }
    char* last = std::strrchr(buffer, '\\');
    if (last == nullptr) {
        buffer[0] = '\0';
        return;
    }
    last[1] = '\0';
}

// The file is opened with the caller's disposition and recreated empty once it is over
// kLogFileLimit (0x300000 bytes). The caller's bytes are then appended at the end; when the seek
// fails, a fixed error line is written in their place.
bool AppendToFile(const char* path, const void* bytes, DWORD length, DWORD disposition) {
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD size = GetFileSize(file, nullptr);
    // An unreadable size keeps the file as it is rather than starting it afresh.
    if (size != INVALID_FILE_SIZE && size > kLogFileLimit) {
        CloseHandle(file);
        file =
            CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return false;
        }
    }
    DWORD written = 0;
    BOOL ok = FALSE;
    if (SetFilePointer(file, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) {
        static constexpr char kSeekError[] = "SetFilePoint error\r\n";
        ok = WriteFile(file, kSeekError, sizeof kSeekError - 1, &written, nullptr);
    } else {
        ok = WriteFile(file, bytes, length, &written, nullptr);
    }
    CloseHandle(file);
    return ok != FALSE;
}

void WriteDebugLog(const char* format, ...) {
    char folder[MAX_PATH] = {};
    GetModuleFolder(folder, sizeof folder);
    const std::size_t folderLength = std::strlen(folder);
    // sizeof kLogFileName counts its terminator (13 characters plus 1), so the condition passes
    // only when the whole path, terminator included, fits in MAX_PATH.
    if (folderLength == 0 || folderLength + sizeof kLogFileName > MAX_PATH) {
        return;  // no room for the file name: no log
    }
    char path[MAX_PATH];
    std::memcpy(path, folder, folderLength);
    std::memcpy(path + folderLength, kLogFileName, sizeof kLogFileName);

    SYSTEMTIME now{};
    GetLocalTime(&now);
    char line[kLogLineLimit + 1];
    // The stamp takes 17 characters ("YYYY/MM/DD hh:mm "), which leaves room = 1023 - 2 - 17 =
    // 1004 characters for the message.
    int used = std::snprintf(line, sizeof line, "%.4d/%.2d/%.2d %.2d:%.2d ", now.wYear, now.wMonth,
                             now.wDay, now.wHour, now.wMinute);
    // The message fills what the stamp and CR LF leave of the line.
    const std::size_t room = kLogLineLimit - 2 - static_cast<std::size_t>(used);
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf writes at most room characters plus a terminator but returns the full length it
    // wanted. A 1500-character message therefore returns 1500, used grows only by 1004 to 1021,
    // and CR LF go into line[1021] and line[1022].
    const int message = std::vsnprintf(line + used, room + 1, format, arguments);
    va_end(arguments);
    if (message < 0) {
        return;
    }
    used += static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(message), room));
    line[used++] = '\r';
    line[used++] = '\n';
    AppendToFile(path, line, static_cast<DWORD>(used), OPEN_ALWAYS);  // a failed write is dropped
}

}  // namespace rayminder
