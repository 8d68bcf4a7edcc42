// Every message of the service is one information event of the source "Linkfitter".
#include <cstdarg>
#include <cstdio>

#include "linkfitter/linkfitter.h"

namespace linkfitter {

void WriteEventLog(const char* format, ...) {
    char text[kEventTextLimit + 1];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length < 0) {
        return;
    }
    HANDLE source = RegisterEventSourceA(nullptr, kServiceName);
    if (source == nullptr) {
        return;
    }
    LPCSTR strings[] = {text};
    ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}

}  // namespace linkfitter
