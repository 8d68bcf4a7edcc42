// The blocks a controller keeps, and the table of commands that read and write them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace sim {

enum class BlockId : std::uint8_t {
    ScreenProperty,
    DeviceConfig,
    KeyBlock0,  // block 0 of codes 0x14/0x15
    KeyLayout,  // block 1 of codes 0x14/0x15
    CalibX,
    CalibY,
    Barcode,
    ExtendedBarcode,
    ProductSerial,  // 20 bytes; selectors other than 0 see the first 16
    MainBoardSerial,
    SubBoardSerial,
    SensorBoardSerial,
    EncryptKey,
    InterfaceType,
    SerialPortParams,
    ProductType,
    FirmwareVersion,
    BootloaderVersion,
    ScanMode,
    DriverConfig,
    StandardCalib,  // 16-byte form, selector 0x80
    Win8Calib,      // 36-byte form, selector 0x8F
    WorkMode,
    ControllerMode,
    CpuId,
    Count,
};

inline constexpr std::size_t kBlockCount = static_cast<std::size_t>(BlockId::Count);
inline constexpr std::size_t kBlockCapacity = 58;  // the largest block

// Size of each block in BlockId order.
std::size_t BlockSize(BlockId id);

// Every block as raw bytes, zero until written.
class ControllerBlocks {
  public:
    std::span<std::uint8_t> Bytes(BlockId id);
    std::span<const std::uint8_t> Bytes(BlockId id) const;

    template <class T>
    T Get(BlockId id) const {
        T value{};
        std::memcpy(&value, Bytes(id).data(), ClampedSize<T>(id));
        return value;
    }
    template <class T>
    void Set(BlockId id, const T& value) {
        std::memcpy(Bytes(id).data(), &value, ClampedSize<T>(id));
    }

  private:
    template <class T>
    static std::size_t ClampedSize(BlockId id) {
        return sizeof(T) < BlockSize(id) ? sizeof(T) : BlockSize(id);
    }

    std::array<std::array<std::uint8_t, kBlockCapacity>, kBlockCount> storage_{};
};

inline constexpr int kAnySelector = -1;

// When a command of a row may reach its block. The host brackets parameter access with
// configuration mode; a strict controller refuses bracketed commands outside it.
enum class ModeRule : std::uint8_t {
    Bracketed,  // only in configuration mode
    AnyMode,    // the mode commands, and what the driver sends while reporting touches
};

// One row of the command table: the get and set codes of a block (0 when there is none), the
// selector that picks it, how many bytes travel, whether writes need the boot area open, and the
// mode each direction needs.
struct BlockCommand {
    std::uint8_t getCode;
    std::uint8_t setCode;
    int selector;
    BlockId block;
    std::uint8_t size;
    bool bootArea;
    ModeRule getRule;
    ModeRule setRule;
};

// The row for a request, or null when the code names no block.
const BlockCommand* FindBlockCommand(std::uint8_t code, std::uint8_t selector, bool isSet);

}  // namespace sim

namespace sim {
// Whether some row of the table carries this code, whatever its selector.
bool IsBlockCode(std::uint8_t code, bool isSet);

// Whether a command is parameter access that belongs inside the configuration-mode bracket. A
// block code with a selector that names no block counts as its code's rows do.
bool NeedsConfigurationMode(std::uint8_t code, std::uint8_t selector, bool isSet);
}  // namespace sim
