#include "platform/kernel/kernel_services.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/core/machine.h"

namespace platform::kernel {

namespace {

// 2026-01-01 00:00 UTC in 100 ns units since 1601: the moment every machine boots.
constexpr std::int64_t kBootSystemTime = 134116128000000000;

// Per-machine kernel state that has no better home.
class KernelState {
  public:
    explicit KernelState(Machine&) {}
    WdfObject root;
    std::atomic<std::uint64_t> userPresence{0};
};

}  // namespace

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE, BOOLEAN, const LARGE_INTEGER* interval) {
    if (interval == nullptr)
        return STATUS_INVALID_PARAMETER;
    Clock& clock = ThisMachine().Clock();
    if (interval->QuadPart < 0) {
        clock.SleepUs(-interval->QuadPart / 10);
    } else {
        clock.SleepUntilUs((interval->QuadPart - kBootSystemTime) / 10);
    }
    return STATUS_SUCCESS;
}

void KernelDelayMs(std::uint32_t ms) {
    LARGE_INTEGER interval;
    interval.QuadPart = -static_cast<std::int64_t>(ms) * 10000;
    KeDelayExecutionThread(KernelMode, 0, &interval);
}

void KeQuerySystemTime(LARGE_INTEGER* time) {
    if (time != nullptr)
        time->QuadPart = kBootSystemTime + ThisMachine().Clock().NowUs() * 10;
}

std::uint64_t KeQueryInterruptTime() {
    return static_cast<std::uint64_t>(ThisMachine().Clock().NowUs()) * 10;
}

BOOLEAN PsGetVersion(ULONG* major, ULONG* minor, ULONG* build, void*) {
    const WindowsVersion& v = ThisMachine().Os().version;
    if (major != nullptr)
        *major = v.major;
    if (minor != nullptr)
        *minor = v.minor;
    if (build != nullptr)
        *build = v.build;
    return 0;  // not a checked build
}

ULONG DbgPrint(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    if (std::strcmp(format, "%s") == 0) {
        // A line made ready by the caller (the report writers print one per report sent) is
        // taken as it stands, cut where formatting would cut it.
        const char* line = va_arg(args, const char*);
        va_end(args);
        if (line == nullptr)
            line = "(null)";
        ThisMachine().DebugOutput().Write(std::string_view(line).substr(0, sizeof text - 1));
        return 0;
    }
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ThisMachine().DebugOutput().Write(text);
    return 0;
}

void PoSetSystemState(EXECUTION_STATE flags) {
    if (flags & ES_USER_PRESENT)
        ThisMachine().Component<KernelState>().userPresence++;
}

std::uint64_t UserPresenceCount() {
    return ThisMachine().Component<KernelState>().userPresence;
}

WdfObject* CurrentDriverObjectRoot() {
    return &ThisMachine().Component<KernelState>().root;
}

}  // namespace platform::kernel
