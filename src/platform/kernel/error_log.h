// Error-log entries a driver writes to the machine's kernel event log.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/ntstatus.h"
#include "platform/kernel/wdf_driver.h"

namespace platform::kernel {

struct IO_ERROR_LOG_PACKET {
    std::uint8_t MajorFunctionCode;
    std::uint8_t RetryCount;
    std::uint16_t DumpDataSize;
    std::uint16_t NumberOfStrings;
    std::uint16_t StringOffset;  // from the start of the packet; UTF-16 strings, terminated
    std::uint16_t EventCategory;
    NTSTATUS ErrorCode;
    std::uint32_t UniqueErrorValue;
    NTSTATUS FinalStatus;
    std::uint32_t SequenceNumber;
    std::uint32_t IoControlCode;
    std::int64_t DeviceOffset;
    std::uint32_t DumpData[1];
};
static_assert(offsetof(IO_ERROR_LOG_PACKET, ErrorCode) == 12);
static_assert(offsetof(IO_ERROR_LOG_PACKET, FinalStatus) == 20);
static_assert(offsetof(IO_ERROR_LOG_PACKET, DumpData) == 40);
using PIO_ERROR_LOG_PACKET = IO_ERROR_LOG_PACKET*;

inline constexpr std::size_t ERROR_LOG_MAXIMUM_SIZE = 255;
inline constexpr NTSTATUS IO_ERR_DRIVER_ERROR = static_cast<NTSTATUS>(0xC0040004);

// A zeroed entry of the given size (at least the packet); null when it is too large.
PIO_ERROR_LOG_PACKET IoAllocateErrorLogEntry(PDRIVER_OBJECT driver, std::size_t entrySize);
// Writes the entry to the kernel event log and frees it. Strings that would run past the entry
// end the string list there.
void IoWriteErrorLogEntry(PIO_ERROR_LOG_PACKET entry);

}  // namespace platform::kernel
