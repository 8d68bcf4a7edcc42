#include <cstdio>
#include <cstring>

#include "corelib/yol_lib_core.h"
#include "platform/local_time/win32_local_time.h"

using namespace platform::win32;

std::int32_t GetCurrentTimeString(char* buffer, std::int32_t size) {
    if (buffer == nullptr || size <= 0) {
        return -1;
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[64];
    const int length =
        std::snprintf(text, sizeof(text), "time: %d-%02d-%02d %02d:%02d:%02d:%d", now.wYear,
                      now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    if (length < 0 || length >= size) {
        buffer[0] = '\0';
        return -1;
    }
    std::memcpy(buffer, text, static_cast<std::size_t>(length) + 1);
    return length;
}
