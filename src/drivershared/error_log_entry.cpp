#include "drivershared/error_log_entry.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace yoldrv {

using namespace platform::kernel;

void WriteErrorLogEntry(PDRIVER_OBJECT driverObject, std::uint32_t code, const char16_t* text) {
    const std::size_t chars = text != nullptr ? std::char_traits<char16_t>::length(text) + 1 : 0;
    constexpr std::size_t kPacketSize = offsetof(IO_ERROR_LOG_PACKET, DumpData);
    const std::size_t size =
        std::max<std::size_t>(kPacketSize + chars * 2, sizeof(IO_ERROR_LOG_PACKET));
    if (size > ERROR_LOG_MAXIMUM_SIZE)
        return;
    PIO_ERROR_LOG_PACKET entry = IoAllocateErrorLogEntry(driverObject, size);
    if (entry == nullptr)
        return;
    entry->ErrorCode = static_cast<NTSTATUS>(code);
    entry->FinalStatus = STATUS_UNSUCCESSFUL;
    entry->NumberOfStrings = chars > 0 ? 1 : 0;
    entry->StringOffset = static_cast<std::uint16_t>(kPacketSize);
    // The text goes in as little-endian UTF-16 with its terminator.
    auto* strings = reinterpret_cast<std::uint8_t*>(entry) + kPacketSize;
    for (std::size_t i = 0; i < chars; ++i) {
        strings[2 * i] = static_cast<std::uint8_t>(text[i]);
        strings[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    IoWriteErrorLogEntry(entry);
}

}  // namespace yoldrv
