#include "platform/process_times/win32_process_info.h"

#include <cstring>
#include <vector>

#include "platform/core/machine.h"
#include "platform/process_times/process_times.h"

namespace platform::win32 {
namespace {

constexpr std::size_t kAlign = alignof(SYSTEM_PROCESS_INFORMATION);

std::size_t AlignUp(std::size_t n) {
    return (n + kAlign - 1) / kAlign * kAlign;
}

// Entry, then the name in UTF-16 with its terminator; the next entry starts aligned.
std::size_t EntrySize(const ProcessTimeEntry& e) {
    return AlignUp(sizeof(SYSTEM_PROCESS_INFORMATION) + (e.imageName.size() + 1) * 2);
}

void WriteEntry(std::uint8_t* at, const ProcessTimeEntry& e, bool last) {
    SYSTEM_PROCESS_INFORMATION info{};
    info.NextEntryOffset = last ? 0 : static_cast<ULONG>(EntrySize(e));
    info.NumberOfThreads = e.threads;
    info.UserTime = static_cast<std::int64_t>(e.userTime);
    info.KernelTime = static_cast<std::int64_t>(e.kernelTime);
    auto* name = reinterpret_cast<WCHAR16*>(at + sizeof(SYSTEM_PROCESS_INFORMATION));
    for (std::size_t i = 0; i < e.imageName.size(); ++i) {
        name[i] = static_cast<unsigned char>(e.imageName[i]);
    }
    name[e.imageName.size()] = 0;
    // The idle process has no name, as on Windows.
    const bool named = e.processId != 0;
    info.ImageName.Length = named ? static_cast<std::uint16_t>(e.imageName.size() * 2) : 0;
    info.ImageName.MaximumLength =
        named ? static_cast<std::uint16_t>(info.ImageName.Length + 2) : 0;
    info.ImageName.Buffer = named ? name : nullptr;
    info.UniqueProcessId = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(e.processId));
    std::memcpy(at, &info, sizeof(info));
}

}  // namespace

NTSTATUS NtQuerySystemInformation(ULONG informationClass, LPVOID information, ULONG length,
                                  ULONG* returnLength) {
    if (informationClass != SystemProcessInformation) {
        return STATUS_INVALID_INFO_CLASS;
    }
    std::vector<ProcessTimeEntry> list = ThisMachine().Component<ProcessTimes>().Snapshot();
    for (ProcessTimeEntry& e : list) {
        // UNICODE_STRING lengths are 16-bit byte counts.
        if (e.imageName.size() > 1000) {
            e.imageName.resize(1000);
        }
    }
    std::size_t needed = 0;
    for (const ProcessTimeEntry& e : list) {
        needed += EntrySize(e);
    }
    if (returnLength != nullptr) {
        *returnLength = static_cast<ULONG>(needed);
    }
    if (length < needed) {
        return STATUS_INFO_LENGTH_MISMATCH;
    }
    if (information == nullptr || reinterpret_cast<std::uintptr_t>(information) % kAlign != 0) {
        return STATUS_ACCESS_VIOLATION;
    }
    auto* at = static_cast<std::uint8_t*>(information);
    for (std::size_t i = 0; i < list.size(); ++i) {
        WriteEntry(at, list[i], i + 1 == list.size());
        at += EntrySize(list[i]);
    }
    return STATUS_SUCCESS;
}

}  // namespace platform::win32
