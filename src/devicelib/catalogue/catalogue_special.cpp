#include "devicelib/catalogue/catalogue_special.h"

#include <algorithm>
#include <array>

#include "devicelib/catalogue/catalogue_access.h"
#include "devicelib/transport/protocol_processer.h"

namespace devicelib::catalogue {
namespace {

constexpr std::uint8_t kConfigurationMode = 1;
constexpr std::uint8_t kResetConfirm = 0x55;
constexpr std::size_t kMaskChunkHeader = 2;

}  // namespace

bool GetCalibParams(CommandChannel& device, std::span<std::uint8_t> block0,
                    std::span<std::uint8_t> block1) {
    const bool first = RunGet(device, Entry::GetCalibBlock0, 0, {}, block0);
    const bool second = RunGet(device, Entry::GetCalibBlock1, 0, {}, block1);
    return first && second;
}

bool SetCalibParams(CommandChannel& device, std::span<const std::uint8_t> block0,
                    std::span<const std::uint8_t> block1) {
    const bool first = RunSet(device, Entry::SetCalibBlock0, 0, block0);
    const bool second = RunSet(device, Entry::SetCalibBlock1, 0, block1);
    return first && second;
}

bool SetResetScreen(CommandChannel& device, std::uint8_t selector) {
    const std::uint8_t mode = kConfigurationMode;
    if (!RunSet(device, Entry::SetMode, selector, std::span(&mode, 1))) {
        return false;
    }
    const std::uint8_t confirm = kResetConfirm;
    return RunSet(device, Entry::ConfirmScreenReset, selector, std::span(&confirm, 1));
}

bool GetSensorMaskValue(CommandChannel& device, int lightCount, std::span<std::uint8_t> out,
                        std::uint8_t* lengthOut) {
    const std::uint8_t countLowByte = static_cast<std::uint8_t>(lightCount & 0xFF);
    const int quotient = lightCount / kSensorMaskChunk;
    if (quotient < 0 || lightCount > kSensorMaskMaxLights) {
        if (lengthOut != nullptr) {
            *lengthOut = countLowByte;
        }
        return false;
    }
    const CatalogueRow& row = RowOf(Entry::GetSensorMaskChunk);
    // The offset is as wide as the buffer, so screens of 256 lights and more are read whole.
    std::size_t offset = 0;
    bool last = false;
    for (int request = 0; request <= quotient; ++request) {
        RawReply reply;
        last = ExchangeGet(device, row, row.selector, {}, false, reply);
        if (!last || reply.length <= kMaskChunkHeader) {
            continue;
        }
        const std::size_t count =
            std::min<std::size_t>(reply.length - kMaskChunkHeader, out.size() - offset);
        std::copy_n(reply.bytes.begin() + kMaskChunkHeader, count, out.begin() + offset);
        offset += count;
    }
    if (lengthOut != nullptr) {
        *lengthOut = countLowByte;
    }
    return last;
}

bool GetScreenStatus(CommandChannel& device, std::uint32_t* status) {
    const CatalogueRow& row = RowOf(Entry::GetScreenStatus);
    RawReply reply;
    if (!ExchangeGet(device, row, row.selector, {}, false, reply)) {
        return false;
    }
    std::array<std::uint8_t, 58> buffer{};
    std::copy_n(reply.bytes.begin(), std::min<std::size_t>(reply.length, buffer.size()),
                buffer.begin());
    if (status != nullptr) {
        *status = static_cast<std::uint32_t>(buffer[0]) |
                  static_cast<std::uint32_t>(buffer[1]) << 8 |
                  static_cast<std::uint32_t>(buffer[2]) << 16 |
                  static_cast<std::uint32_t>(buffer[3]) << 24;
    }
    return true;
}

bool GetCpuId(CommandChannel& device, std::span<std::uint8_t, 24> out) {
    return RunGet(device, Entry::GetCpuId, 0, {}, out);
}

bool SetLedSensorStatus(CommandChannel& device) {
    static constexpr std::uint8_t kStatus[] = {2, 1};
    return RunSet(device, Entry::SetLedSensorStatus, 0, kStatus);
}

bool GetSpindleData(CommandChannel& device, std::span<std::uint8_t> out) {
    std::array<std::uint8_t, 58> request{};
    request[0] = 8;
    return RunGet(device, Entry::GetSpindleData, 0, request, out);
}

bool GetSpindleThreshold(CommandChannel& device, std::span<std::uint8_t> out, int packets,
                         std::size_t* lengthOut) {
    const CatalogueRow& row = RowOf(Entry::GetSpindleThreshold);
    // Eight bytes 8 open the request; the rest of it stays zero.
    std::array<std::uint8_t, 58> request{};
    std::fill_n(request.begin(), 8, std::uint8_t{8});
    RawReply reply;
    std::size_t total = 0;
    if (!ProtocolProcesser_GetCommand(device, row.selector, row.code, request.data(),
                                      static_cast<int>(request.size()), reply.bytes.data(),
                                      reply.bytes.size(), &reply.length, 1, packets, &total)) {
        return false;
    }
    std::copy_n(reply.bytes.begin(), std::min({total, reply.bytes.size(), out.size()}),
                out.begin());
    if (lengthOut != nullptr) {
        *lengthOut = total;
    }
    return true;
}

}  // namespace devicelib::catalogue
