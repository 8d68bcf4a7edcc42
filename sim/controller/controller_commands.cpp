// What the controller does with each command it understands.
#include <algorithm>
#include <cstring>

#include "controller/usb_controller.h"
#include "yol/command_packet.h"

namespace sim {
namespace {

using Payload = std::vector<std::uint8_t>;

// Codes that are no block of the table.
enum : std::uint8_t {
    kEnterBootArea = 0x4E,  // selector 0x84: open the boot area; selector 0: enter the bootloader
    kLeaveBootArea = 0xBB,  // selector 0x84: close the boot area; selector 0: leave the bootloader
    kImageBlockCount = 0x50,
    kImageSize = 0x52,
    kCollectStartRow = 0x53,
    kImageBlock = 0x60,
    kSetImageStartRow = 0x61,
    kGetImageStartRow = 0x62,
    kSpindleThreshold = 0x63,
    kImageLineTop = 0x64,
    kImageLineData = 0x66,  // selector 0x80: sensor mask
    kSpindleData = 0x67,
    kImageLineReference = 0x68,  // selector 0x80: screen status
    kSetMode = 0x71,
    kScreenReset = 0x73,
    kDownloadedLength = 0x74,
    kLinearUpgrade = 0x75,
    kWriteRomBuffer = 0xB3,
    kEraseRomPage = 0xB5,
    kWriteRom = 0xB6,
    kMbBlockCount = 0xC2,  // MB7300: the number of 32-byte blocks to come, high byte first
    kMbWriteBlock = 0xC3,  // MB7300: the next block
    kFirmwareArea = 0xC4,  // selector 0x89: which firmware area runs
};

constexpr std::size_t kRomChunk = 32;
constexpr std::uint8_t kErased = 0xFF;

constexpr std::uint8_t kBootAreaSelector = 0x84;
constexpr std::uint8_t kDiagnosticSelector = 0x80;
constexpr std::uint8_t kConfirmByte = 0x55;

// The captured sensor image: 128 columns by 32 rows, served in 32-byte blocks and lines.
constexpr std::uint16_t kImageWidth = 128;
constexpr std::uint16_t kImageHeight = 32;
constexpr std::size_t kImageChunk = 32;

std::uint8_t Pixel(std::size_t row, std::size_t column, std::uint8_t plane) {
    return static_cast<std::uint8_t>(row * 7 + column * 3 + plane);
}

Payload Le16(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

std::uint16_t ReadLe16(std::span<const std::uint8_t> payload) {
    if (payload.size() < 2) {
        return payload.empty() ? 0 : payload[0];
    }
    return static_cast<std::uint16_t>(payload[0] | payload[1] << 8);
}

Payload ImageLine(std::span<const std::uint8_t> request, std::uint8_t plane) {
    if (request.empty() || request[0] >= kImageHeight) {
        return {};
    }
    Payload line(kImageChunk);
    for (std::size_t c = 0; c < line.size(); ++c) {
        line[c] = Pixel(request[0], c, plane);
    }
    return line;
}

}  // namespace

std::optional<Payload> UsbController::Execute(const Request& request) {
    if (FlashArrays::Handles(request.code)) {
        return flashArrays_.Execute(request.type == yol::kCommandTypeSet, request.code,
                                    request.selector, request.payload);
    }
    return request.type == yol::kCommandTypeSet ? ExecuteSet(request) : ExecuteGet(request);
}

std::optional<Payload> UsbController::ExecuteSet(const Request& request) {
    const auto payload = request.payload;
    const std::uint8_t first = payload.empty() ? 0 : payload[0];
    switch (request.code) {
        case kEnterBootArea:
            if (request.selector == kBootAreaSelector) {
                bootAreaOpen_ = true;
            } else if (request.selector == 0) {
                inBootloader_ = true;
                restartPending_ = RestartKind::ToBootloader;
            }
            return Payload{};
        case kLeaveBootArea:
            if (request.selector == kBootAreaSelector) {
                bootAreaOpen_ = false;
            } else if (request.selector == 0) {
                inBootloader_ = false;
                restartPending_ = RestartKind::ToFirmware;
            }
            return Payload{};
        case kScreenReset:
            // A reset restarts the firmware: back to coordinate mode, boot area closed.
            if (first == kConfirmByte) {
                ++screenResets_;
                blocks_.Bytes(BlockId::ControllerMode)[0] = kModeCoordinate;
                bootAreaOpen_ = false;
                sensorMaskCursor_ = 0;
            }
            return Payload{};
        case kLinearUpgrade:
            if (first == kConfirmByte) {
                ++linearUpgrades_;
            }
            return Payload{};
        case kCollectStartRow:
            collectStartRow_ = ReadLe16(payload);
            return Payload{};
        case kSetImageStartRow:
            imageStartRow_ = ReadLe16(payload);
            return Payload{};
        case kDownloadedLength:
            if (payload.size() >= 4) {
                downloadedLength_ = static_cast<std::uint32_t>(payload[0] | payload[1] << 8 |
                                                               payload[2] << 16 | payload[3] << 24);
            }
            return Payload{};
        case kWriteRomBuffer:
        case kEraseRomPage:
        case kWriteRom:
            return ExecuteBootloaderSet(request);
        case kMbBlockCount:
        case kMbWriteBlock:
            return ExecuteBlockDownload(request);
        case kSetMode:
            // Modes beyond upgrade are acknowledged and not taken.
            if (!payload.empty() && first <= kModeUpgrade) {
                blocks_.Bytes(BlockId::ControllerMode)[0] = first;
                sensorMaskCursor_ = 0;
            }
            return Payload{};
        default:
            break;
    }

    const BlockCommand* row = FindBlockCommand(request.code, request.selector, true);
    if (!row) {
        // A block code with a selector that names no block is acknowledged and changes nothing.
        return IsBlockCode(request.code, true) ? std::optional<Payload>(Payload{}) : std::nullopt;
    }
    // Identity blocks live in the boot area, which takes writes only while it is open.
    if (row->bootArea && !bootAreaOpen_) {
        return Payload{};
    }
    // A short payload changes only the bytes it carries; a long one is cut at the block's size.
    const std::size_t count = std::min<std::size_t>(payload.size(), row->size);
    std::copy_n(payload.begin(), count, blocks_.Bytes(row->block).begin());
    return Payload{};
}

std::size_t UsbController::FlashPageSize() const {
    const auto cpu = blocks_.Bytes(BlockId::CpuId);
    return std::size_t{cpu[0]} + 256 * std::size_t{cpu[1]};
}

std::size_t UsbController::FlashPageCount() const {
    return blocks_.Bytes(BlockId::CpuId)[2];
}

// Page programming exists only in the bootloader. A chunk or page outside the flash geometry of
// the CPU-id block is not acknowledged, so the host sees its download step fail.
std::optional<Payload> UsbController::ExecuteBootloaderSet(const Request& request) {
    const std::size_t pageSize = FlashPageSize();
    const std::size_t pageCount = FlashPageCount();
    if (!inBootloader_ || pageSize == 0 || pageCount == 0) {
        return std::nullopt;
    }
    if (flash_.empty()) {
        flash_.assign(pageSize * pageCount, kErased);
    }
    pageBuffer_.resize(pageSize, kErased);
    const auto payload = request.payload;
    if (request.code == kWriteRomBuffer) {
        const std::size_t at = payload.empty() ? pageSize : payload[0] * kRomChunk;
        if (payload.size() < 1 + kRomChunk || at + kRomChunk > pageSize) {
            return std::nullopt;
        }
        std::copy_n(payload.begin() + 1, kRomChunk,
                    pageBuffer_.begin() + static_cast<std::ptrdiff_t>(at));
        return Payload{};
    }
    const std::size_t page = ReadLe16(payload);
    if (payload.size() < 2 || page >= pageCount) {
        return std::nullopt;
    }
    const auto start = flash_.begin() + static_cast<std::ptrdiff_t>(page * pageSize);
    if (request.code == kEraseRomPage) {
        std::fill_n(start, pageSize, kErased);
    } else {
        ProgramPage(page);
    }
    return Payload{};
}

void UsbController::ProgramPage(std::size_t page) {
    const std::size_t pageSize = pageBuffer_.size();
    const bool deciphers =
        blocks_.Bytes(BlockId::BootloaderVersion)[1] >= 2 && !downloadKeystream_.empty();
    const auto start = flash_.begin() + static_cast<std::ptrdiff_t>(page * pageSize);
    for (std::size_t i = 0; i < pageSize; ++i) {
        std::uint8_t data = pageBuffer_[i];
        if (deciphers) {
            // Every 1024-byte block of the download met the same keystream.
            data ^= downloadKeystream_[(page * pageSize + i) % kDownloadCipherBlock];
        }
        // Programming only clears bits: a page written without its erase keeps old zeros.
        start[static_cast<std::ptrdiff_t>(i)] &= data;
    }
}

// The MB7300 takes its image in 32-byte blocks after being told how many come. A count beyond
// its memory, or a block beyond the count, is not acknowledged.
std::optional<Payload> UsbController::ExecuteBlockDownload(const Request& request) {
    constexpr std::size_t kBlockImageCapacity = 0x100000;
    const auto payload = request.payload;
    if (request.code == kMbBlockCount) {
        if (payload.size() < 2) {
            return std::nullopt;
        }
        const std::size_t blocks = std::size_t{payload[0]} << 8 | payload[1];
        if (blocks * kRomChunk > kBlockImageCapacity) {
            return std::nullopt;
        }
        blocksExpected_ = blocks;
        blockImage_.clear();
        return Payload{};
    }
    const std::size_t received = (blockImage_.size() + kRomChunk - 1) / kRomChunk;
    if (payload.empty() || payload.size() > kRomChunk || received >= blocksExpected_ ||
        blockImage_.size() % kRomChunk != 0) {
        return std::nullopt;
    }
    blockImage_.insert(blockImage_.end(), payload.begin(), payload.end());
    return Payload{};
}

std::optional<Payload> UsbController::ExecuteGet(const Request& request) {
    if (auto diagnostic = ExecuteDiagnosticGet(request)) {
        return diagnostic;
    }
    const BlockCommand* row = FindBlockCommand(request.code, request.selector, false);
    if (!row) {
        return IsBlockCode(request.code, false) ? std::optional<Payload>(Payload{}) : std::nullopt;
    }
    const auto bytes = blocks_.Bytes(row->block).first(row->size);
    return Payload(bytes.begin(), bytes.end());
}

std::optional<Payload> UsbController::ExecuteDiagnosticGet(const Request& request) {
    const bool diagnosticSelector = request.selector == kDiagnosticSelector;
    switch (request.code) {
        case kImageBlockCount:
            return Le16(kImageWidth * kImageHeight / kImageChunk);
        case kImageSize: {
            Payload size = Le16(kImageWidth);
            const Payload height = Le16(kImageHeight);
            size.insert(size.end(), height.begin(), height.end());
            return size;
        }
        case kImageBlock: {
            const std::size_t index = ReadLe16(request.payload);
            const std::size_t start = index * kImageChunk;
            if (request.payload.empty() || start >= std::size_t{kImageWidth} * kImageHeight) {
                return Payload{};
            }
            Payload block(kImageChunk);
            for (std::size_t i = 0; i < block.size(); ++i) {
                block[i] = Pixel((start + i) / kImageWidth, (start + i) % kImageWidth, 0);
            }
            return block;
        }
        case kGetImageStartRow:
            return Le16(imageStartRow_);
        case kImageLineTop:
            return ImageLine(request.payload, 0x40);
        case kImageLineData:
            if (diagnosticSelector) {
                // Successive requests walk the mask: chunk index, byte count, up to 56 bytes.
                constexpr std::size_t kMaskChunk = 56;
                if (sensorMaskCursor_ >= sensorMask_.size()) {
                    sensorMaskCursor_ = 0;
                }
                const std::size_t count =
                    std::min(kMaskChunk, sensorMask_.size() - sensorMaskCursor_);
                Payload chunk{static_cast<std::uint8_t>(sensorMaskCursor_ / kMaskChunk),
                              static_cast<std::uint8_t>(count)};
                chunk.insert(
                    chunk.end(),
                    sensorMask_.begin() + static_cast<std::ptrdiff_t>(sensorMaskCursor_),
                    sensorMask_.begin() + static_cast<std::ptrdiff_t>(sensorMaskCursor_ + count));
                sensorMaskCursor_ += count == 0 ? 1 : count;
                return chunk;
            }
            return ImageLine(request.payload, 0);
        case kImageLineReference:
            if (diagnosticSelector) {
                Payload status(4);
                std::memcpy(status.data(), &screenStatus_, status.size());
                return status;
            }
            return ImageLine(request.payload, 0x80);
        case kSpindleThreshold:
            return spindleThreshold_;
        case kFirmwareArea:
            if (request.selector != 0x89) {
                return std::nullopt;
            }
            return firmwareArea_ ? Payload{*firmwareArea_} : Payload{};
        case kSpindleData: {
            Payload data(yol::kCommandPayloadMax);
            for (std::size_t i = 0; i < data.size(); ++i) {
                data[i] = static_cast<std::uint8_t>(i * 5);
            }
            return data;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace sim
