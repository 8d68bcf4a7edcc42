#include "platform/kernel/error_log.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/core/machine.h"

namespace platform::kernel {

namespace {

struct ErrorLogAllocation {
    std::string source;
    std::size_t size = 0;
    alignas(8) std::uint8_t bytes[ERROR_LOG_MAXIMUM_SIZE + 1];
};

ErrorLogAllocation* AllocationOf(PIO_ERROR_LOG_PACKET entry) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(entry);
    return reinterpret_cast<ErrorLogAllocation*>(bytes - offsetof(ErrorLogAllocation, bytes));
}

// UTF-16 to UTF-8 for the text the log keeps (the basic plane is all a driver writes).
std::string Narrow(const std::uint8_t* p, std::size_t units) {
    std::string out;
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned c = p[2 * i] | (p[2 * i + 1] << 8);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

PIO_ERROR_LOG_PACKET IoAllocateErrorLogEntry(PDRIVER_OBJECT driver, std::size_t entrySize) {
    if (driver == nullptr || entrySize < sizeof(IO_ERROR_LOG_PACKET) ||
        entrySize > ERROR_LOG_MAXIMUM_SIZE)
        return nullptr;
    auto* allocation = new ErrorLogAllocation{};
    allocation->source = driver->ServiceName;
    allocation->size = entrySize;
    return reinterpret_cast<PIO_ERROR_LOG_PACKET>(allocation->bytes);
}

void IoWriteErrorLogEntry(PIO_ERROR_LOG_PACKET entry) {
    if (entry == nullptr)
        return;
    std::unique_ptr<ErrorLogAllocation> allocation(AllocationOf(entry));
    EventLogEntry record;
    record.source = allocation->source;
    record.eventId = static_cast<std::uint32_t>(entry->ErrorCode);
    record.status = static_cast<std::uint32_t>(entry->FinalStatus);
    record.category = entry->EventCategory;
    std::size_t offset = entry->StringOffset;
    for (std::uint16_t s = 0; s < entry->NumberOfStrings; ++s) {
        std::size_t units = 0;
        bool terminated = false;
        while (offset + 2 * units + 1 < allocation->size) {
            const std::uint8_t* unit = allocation->bytes + offset + 2 * units;
            if (unit[0] == 0 && unit[1] == 0) {
                terminated = true;
                break;
            }
            ++units;
        }
        if (!terminated)
            break;
        record.strings.push_back(Narrow(allocation->bytes + offset, units));
        offset += 2 * (units + 1);
    }
    const std::size_t dumpBytes = std::min<std::size_t>(
        entry->DumpDataSize, allocation->size - offsetof(IO_ERROR_LOG_PACKET, DumpData));
    const auto* dump = reinterpret_cast<const std::uint8_t*>(entry->DumpData);
    record.data.assign(dump, dump + dumpBytes);
    ThisMachine().KernelEventLog().Write(std::move(record));
}

}  // namespace platform::kernel
