#pragma once
// The system process list as user-mode code queries it (NtQuerySystemInformation, class 5).

#include <cstddef>

#include "platform/core/win32_types.h"

namespace platform::win32 {

using WCHAR16 = char16_t;

inline constexpr NTSTATUS STATUS_SUCCESS = 0;
inline constexpr NTSTATUS STATUS_INVALID_INFO_CLASS = static_cast<NTSTATUS>(0xC0000003u);
inline constexpr NTSTATUS STATUS_INFO_LENGTH_MISMATCH = static_cast<NTSTATUS>(0xC0000004u);
inline constexpr NTSTATUS STATUS_ACCESS_VIOLATION = static_cast<NTSTATUS>(0xC0000005u);

inline constexpr ULONG SystemProcessInformation = 5;

struct UNICODE_STRING {
    std::uint16_t Length;  // bytes, without terminator
    std::uint16_t MaximumLength;
    WCHAR16* Buffer;
};

// One entry of the list; the image name's characters follow the entry inside the same buffer.
// NextEntryOffset is 0 on the last entry.
struct SYSTEM_PROCESS_INFORMATION {
    ULONG NextEntryOffset;
    ULONG NumberOfThreads;
    std::int64_t WorkingSetPrivateSize;
    ULONG HardFaultCount;
    ULONG NumberOfThreadsHighWatermark;
    std::uint64_t CycleTime;
    std::int64_t CreateTime;
    std::int64_t UserTime;    // 100 ns units
    std::int64_t KernelTime;  // 100 ns units
    UNICODE_STRING ImageName;
    LONG BasePriority;
    HANDLE UniqueProcessId;
    HANDLE InheritedFromUniqueProcessId;
    ULONG HandleCount;
    ULONG SessionId;
};
static_assert(offsetof(SYSTEM_PROCESS_INFORMATION, UserTime) == 40);
static_assert(offsetof(SYSTEM_PROCESS_INFORMATION, KernelTime) == 48);
static_assert(offsetof(SYSTEM_PROCESS_INFORMATION, UniqueProcessId) == 80);

// STATUS_INFO_LENGTH_MISMATCH, with the size needed in *returnLength, when the buffer is short;
// nothing is written then.
NTSTATUS NtQuerySystemInformation(ULONG informationClass, LPVOID information, ULONG length,
                                  ULONG* returnLength);

}  // namespace platform::win32
