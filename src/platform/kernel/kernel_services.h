// Kernel routines outside the framework: delays and time on the machine's clock, the operating
// system version, debug print, user presence, interlocked counters and error-log entries.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/kernel/ntstatus.h"
#include "platform/kernel/wdf_object.h"

namespace platform::kernel {

using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOLEAN = std::uint8_t;

union LARGE_INTEGER {
    std::int64_t QuadPart;
};

enum KPROCESSOR_MODE { KernelMode = 0, UserMode = 1 };

// Negative intervals are relative, in 100 ns units; positive ones are absolute system times.
NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE mode, BOOLEAN alertable,
                                const LARGE_INTEGER* interval);
// Relative time-outs of the framework, in 100 ns units.
inline constexpr std::int64_t WDF_REL_TIMEOUT_IN_SEC(std::int64_t s) {
    return -s * 10000000;
}
inline constexpr std::int64_t WDF_REL_TIMEOUT_IN_MS(std::int64_t ms) {
    return -ms * 10000;
}

// Convenience for the common relative delay in milliseconds.
void KernelDelayMs(std::uint32_t ms);

// System time in 100 ns units since 1601 (boot is a fixed date), and time since boot.
void KeQuerySystemTime(LARGE_INTEGER* time);
std::uint64_t KeQueryInterruptTime();

BOOLEAN PsGetVersion(ULONG* major, ULONG* minor, ULONG* build, void* csdVersion);

// printf-style, into the machine's debug output.
ULONG DbgPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline constexpr ULONG ES_USER_PRESENT = 0x00000004;
using EXECUTION_STATE = ULONG;
void PoSetSystemState(EXECUTION_STATE flags);
// How often a user's presence was announced on the calling thread's machine.
std::uint64_t UserPresenceCount();

inline LONG InterlockedIncrement(volatile LONG* value) {
    return std::atomic_ref<LONG>(*const_cast<LONG*>(value)).fetch_add(1) + 1;
}
inline LONG InterlockedDecrement(volatile LONG* value) {
    return std::atomic_ref<LONG>(*const_cast<LONG*>(value)).fetch_sub(1) - 1;
}
inline LONG InterlockedExchange(volatile LONG* value, LONG exchange) {
    return std::atomic_ref<LONG>(*const_cast<LONG*>(value)).exchange(exchange);
}
inline LONG InterlockedOr(volatile LONG* value, LONG bits) {
    return std::atomic_ref<LONG>(*const_cast<LONG*>(value)).fetch_or(bits);
}
inline LONG InterlockedAnd(volatile LONG* value, LONG bits) {
    return std::atomic_ref<LONG>(*const_cast<LONG*>(value)).fetch_and(bits);
}
inline LONG InterlockedCompareExchange(volatile LONG* value, LONG exchange, LONG comparand) {
    std::atomic_ref<LONG>(*const_cast<LONG*>(value)).compare_exchange_strong(comparand, exchange);
    return comparand;
}

// The owner of framework objects created without a parent: they live until the machine ends.
WdfObject* CurrentDriverObjectRoot();

}  // namespace platform::kernel
