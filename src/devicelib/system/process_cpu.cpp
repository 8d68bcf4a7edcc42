// The CPU share of a process: its part of all CPU time charged since the caller's previous call.
#include <cstring>
#include <optional>
#include <vector>

#include "devicelib/system/cpu_share_state.h"
#include "devicelib/system/system_exports.h"
#include "platform/core/machine.h"
#include "platform/process_times/win32_process_info.h"

namespace yol::system {

using platform::win32::NtQuerySystemInformation;
using platform::win32::NTSTATUS;
using platform::win32::STATUS_INFO_LENGTH_MISMATCH;
using platform::win32::STATUS_SUCCESS;
using platform::win32::SYSTEM_PROCESS_INFORMATION;
using platform::win32::SystemProcessInformation;
using platform::win32::ULONG;

namespace {

constexpr ULONG kInitialListBytes = 128 * 1024;
constexpr int kQueryAttempts = 4;

// The process list; it may grow between the size query and the read, hence the retries.
bool QueryProcessList(std::vector<std::uint64_t>& buffer, ULONG& bytes) {
    ULONG size = kInitialListBytes;
    for (int attempt = 0; attempt < kQueryAttempts; ++attempt) {
        buffer.assign((size + 7) / 8, 0);
        ULONG needed = 0;
        const NTSTATUS status =
            NtQuerySystemInformation(SystemProcessInformation, buffer.data(), size, &needed);
        if (status == STATUS_SUCCESS) {
            bytes = size;
            return true;
        }
        if (status != STATUS_INFO_LENGTH_MISMATCH || needed <= size) {
            return false;
        }
        size = needed + needed / 8;
    }
    return false;
}

CpuShareState::Totals SumTimes(const std::uint8_t* list, ULONG bytes, std::uint32_t processId) {
    CpuShareState::Totals sums;
    std::size_t offset = 0;
    while (offset + sizeof(SYSTEM_PROCESS_INFORMATION) <= bytes) {
        SYSTEM_PROCESS_INFORMATION entry;
        std::memcpy(&entry, list + offset, sizeof(entry));
        const std::uint64_t t = static_cast<std::uint64_t>(entry.UserTime) +
                                static_cast<std::uint64_t>(entry.KernelTime);
        sums.all += t;
        if (reinterpret_cast<std::uintptr_t>(entry.UniqueProcessId) == processId) {
            sums.process += t;
        }
        if (entry.NextEntryOffset == 0) {
            break;
        }
        offset += entry.NextEntryOffset;
    }
    return sums;
}

}  // namespace
}  // namespace yol::system

double GetProessCPU(std::uint32_t processId) {
    using yol::system::CpuShareState;
    std::vector<std::uint64_t> buffer;
    platform::win32::ULONG bytes = 0;
    if (!yol::system::QueryProcessList(buffer, bytes)) {
        return 0.0;
    }
    const CpuShareState::Totals now = yol::system::SumTimes(
        reinterpret_cast<const std::uint8_t*>(buffer.data()), bytes, processId);
    const std::uint32_t caller = platform::ThisProcess().Id();
    const std::optional<CpuShareState::Totals> previous =
        platform::ThisMachine().Component<CpuShareState>().Exchange(caller, processId, now);
    if (!previous) {
        return 0.0;
    }
    const auto dT = static_cast<std::int64_t>(now.all - previous->all);
    const auto dP = static_cast<std::int64_t>(now.process - previous->process);
    if (dT <= 0 || dP < 0) {
        return 0.0;
    }
    return static_cast<double>(dP) * 100.0 / static_cast<double>(dT);
}
