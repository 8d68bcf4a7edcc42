// A simulated USB touchscreen controller, independent of the USB transport: it answers the
// controller command protocol on the default pipe (vendor control transfers) and queues the
// transfers of its input pipe. The USB device shell forwards the host's control transfers here
// and drains the data pipe.
//
// How it answers: a well-formed get (type 2) is answered with its block in packets of up to 58
// payload bytes (at most five), type 0x12, echoing code and selector; a set (type 1) takes effect
// and is acknowledged with an empty payload, type 0x11. A code it does not know, a malformed
// packet or a request type other than 1 and 2 gets no reply. Each control-in read takes the next
// reply packet; with nothing pending it reads zeros. A new command drops an unread reply.
//
// Strict mode (off by default) holds the controller to the configuration-mode bracket: a command
// the code table marks as parameter access, received outside configuration mode, is refused the
// way the controller refuses what it does not serve, without a reply, so the host's poll finds
// nothing and its call fails. The protocol has no error reply a host could tell apart from an
// answer. The refusal is logged as a bracket violation. The bootloader has no configuration
// mode and is not held to it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "controller/controller_blocks.h"
#include "controller/controller_clock.h"
#include "controller/controller_family.h"
#include "controller/controller_faults.h"
#include "controller/flash_arrays.h"
#include "controller/transfer_log.h"
#include "yol/command_packet.h"
#include "yol/screen_property.h"

namespace sim {

enum class ControlOutStatus : std::uint8_t {
    Accepted,  // the transfer completed
    Stall,     // the controller refused it: the transfer fails
};

enum class ControlInStatus : std::uint8_t {
    Reply,     // bytes hold a reply packet
    Empty,     // nothing to say: bytes hold zeros
    NotReady,  // a reply is coming at readyAtUs; ask again then
    Stall,     // the transfer fails
};

struct ControlInResult {
    ControlInStatus status = ControlInStatus::Empty;
    std::vector<std::uint8_t> bytes;  // at most the length asked for
    std::int64_t readyAtUs = 0;       // NotReady only

    // A reply or an empty answer: the host's read completes.
    bool Answered() const {
        return status == ControlInStatus::Reply || status == ControlInStatus::Empty;
    }
    // What the host's buffer holds after the read: the bytes, zeros after them.
    void CopyInto(std::span<std::uint8_t> buffer) const {
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        std::copy_n(bytes.begin(), std::min(bytes.size(), buffer.size()), buffer.begin());
    }
};

// A contact of a point frame, in 0..32767 units.
struct PointContact {
    std::uint8_t id;
    std::int16_t x;
    std::int16_t y;
    std::int16_t size;
    bool touching;
};

// Controller modes of code 0x70/0x71.
enum ControllerModeValue : std::uint8_t {
    kModeCoordinate = 0,
    kModeConfiguration = 1,
    kModeUpgrade = 2,
};

// The firmware restarts: into its bootloader (0x4E with selector 0) or back out of it (0xBB with
// selector 0). The controller switches at once; leaving and returning on the bus is the USB
// device's part.
enum class RestartKind : std::uint8_t { ToBootloader, ToFirmware };

inline constexpr std::size_t kDownloadKeyBytes = 256;
inline constexpr std::size_t kDownloadCipherBlock = 1024;

class UsbController {
  public:
    UsbController(ControllerFamily family, const ControllerClock& clock);
    UsbController(const UsbController&) = delete;
    UsbController& operator=(const UsbController&) = delete;

    const FamilyPreset& Preset() const { return preset_; }
    std::uint16_t ProductId() const { return preset_.productId; }

    // --- USB face ---------------------------------------------------------------------------
    // The host wrote these bytes with a vendor control-out transfer.
    ControlOutStatus OnControlOut(std::span<const std::uint8_t> bytes);
    // The same; `busyUs` receives how long the controller takes to accept the command.
    ControlOutStatus OnControlOut(std::span<const std::uint8_t> bytes, std::int64_t& busyUs);
    // The host asks for a vendor control-in reply of up to `length` bytes.
    ControlInResult OnControlIn(std::size_t length);
    // The next transfer of the input pipe, if any.
    std::optional<std::vector<std::uint8_t>> TakeDataTransfer();
    std::size_t PendingDataTransfers() const;
    // Called (outside the controller's lock) whenever a transfer is queued on the input pipe.
    void SetDataListener(std::function<void()> listener);
    // Called (outside the controller's lock) after a command that restarts the firmware.
    void SetRestartListener(std::function<void(RestartKind)> listener);

    // --- Input pipe -------------------------------------------------------------------------
    void PushDataTransfer(std::span<const std::uint8_t> bytes);
    // A point frame of MaxPoints contact records (0x80 controllers); unused records are empty.
    void PushPointFrame(std::span<const PointContact> contacts);
    // A single-point packet of the legacy controller, raw coordinates 0..4095. Its finger is down
    // with status 0x81 (first packet) or 0x82 (held), lifted with the touch bits clear.
    void PushLegacyTouch(std::uint8_t status, std::uint16_t rawX, std::uint16_t rawY);

    // --- Blocks and state ---------------------------------------------------------------------
    template <class T>
    T Block(BlockId id) const {
        std::lock_guard lock(mutex_);
        return blocks_.Get<T>(id);
    }
    template <class T>
    void SetBlock(BlockId id, const T& value) {
        std::lock_guard lock(mutex_);
        blocks_.Set(id, value);
    }
    std::vector<std::uint8_t> BlockBytes(BlockId id) const;
    yol::ScreenProperty ScreenProperty() const;

    std::uint8_t ControllerMode() const;
    std::uint8_t WorkMode() const;
    std::uint8_t ScanDataType() const;  // byte 5 of the scan mode
    bool BootAreaOpen() const;
    bool InBootloader() const;
    int ScreenResets() const;
    int LinearUpgrades() const;
    // Flash as the bootloader programmed it (erased bytes 0xFF), and the length it was told.
    std::vector<std::uint8_t> Flash() const;
    std::uint32_t DownloadedLength() const;
    // The raw flash arrays of the Windows 8 family tools (erased bytes 0xFF).
    std::vector<std::uint8_t> FlashArrayBytes(FlashArrayId id) const;
    // A bootloader of version 2 or later (bootloader version byte 1) deciphers every page it
    // programs: each 1024-byte block of the download was enciphered with RC4 from a fresh key
    // schedule of this table. Without a table it programs what it receives.
    void SetDownloadKeyTable(std::span<const std::uint8_t, kDownloadKeyBytes> table);
    // The MB7300 block download: what the 0xC3 blocks carried since the last 0xC2.
    std::vector<std::uint8_t> BlockImage() const;
    // The answer to 0xC4 with selector 0x89; nothing gives an empty answer.
    void SetFirmwareArea(std::optional<std::uint8_t> area);

    // Diagnostic data the controller serves.
    void SetSensorMask(std::vector<std::uint8_t> mask);        // one byte per light
    void SetSpindleThreshold(std::vector<std::uint8_t> data);  // multi-packet reply of 0x63
    void SetScreenStatus(std::uint32_t status);                // 0x68 with selector 0x80

    // --- Strict configuration mode --------------------------------------------------------------
    void SetStrictConfigurationMode(bool on);
    bool StrictConfigurationMode() const;
    // The commands refused for arriving outside configuration mode, in order, from the log.
    std::vector<ReceivedCommand> BracketViolations() const;

    // --- Failures -----------------------------------------------------------------------------
    void InjectFault(const Fault& fault);
    void ClearFaults();

    // --- Log ----------------------------------------------------------------------------------
    std::vector<TransferRecord> Log() const;
    std::vector<ReceivedCommand> ReceivedCommands() const;
    void ClearLog();
    // Keeps only about the last `records` transfers (and as many commands) from now on, for runs
    // that go on for hours; 0, the default, keeps everything.
    void SetLogLimit(std::size_t records);

  private:
    struct PendingReply {
        std::vector<yol::CommandPacket> packets;
        std::size_t next = 0;
        std::int64_t readyAtUs = 0;
        bool stall = false;
    };

    struct Request {
        std::uint8_t type;
        std::uint8_t code;
        std::uint8_t selector;
        std::span<const std::uint8_t> payload;
    };

    struct ArmedFault {
        Fault fault;
        int seen = 0;  // commands or transfers it matched, for a fault bound to the nth
    };

    ControlOutStatus ReadCommand(std::span<const std::uint8_t> bytes, std::int64_t& busyUs);
    bool RefusedOutsideBracket(const Request& request) const;
    // Counts a well-formed command, or a data-pipe transfer, for the faults bound to the nth.
    void CountForNthFaults(std::optional<std::uint8_t> commandCode, bool dataPipe);
    void DropSpentNthFaults(bool dataPipe);
    // Answer payload of a request, or nothing when the controller keeps silent.
    std::optional<std::vector<std::uint8_t>> Execute(const Request& request);
    std::optional<std::vector<std::uint8_t>> ExecuteSet(const Request& request);
    std::optional<std::vector<std::uint8_t>> ExecuteGet(const Request& request);
    std::optional<std::vector<std::uint8_t>> ExecuteDiagnosticGet(const Request& request);
    std::optional<std::vector<std::uint8_t>> ExecuteBootloaderSet(const Request& request);
    std::optional<std::vector<std::uint8_t>> ExecuteBlockDownload(const Request& request);
    void ProgramPage(std::size_t page);
    std::size_t FlashPageSize() const;
    std::size_t FlashPageCount() const;
    void QueueReply(const Request& request, std::vector<std::uint8_t> payload);
    void ApplyReplyFaults(const Request& request, PendingReply& reply);
    bool TakeFault(FaultKind kind, std::optional<std::uint8_t> code, Fault* taken = nullptr);
    void Record(TransferKind kind, TransferOutcome outcome, std::span<const std::uint8_t> bytes);
    void QueueDataLocked(std::vector<std::uint8_t> bytes);
    void NotifyData();

    const FamilyPreset& preset_;
    const ControllerClock& clock_;

    mutable std::mutex mutex_;
    ControllerBlocks blocks_;
    std::optional<PendingReply> pending_;
    std::deque<std::vector<std::uint8_t>> dataPipe_;
    std::function<void()> dataListener_;
    std::function<void(RestartKind)> restartListener_;
    std::optional<RestartKind> restartPending_;
    std::vector<ArmedFault> faults_;
    std::vector<TransferRecord> log_;
    std::vector<ReceivedCommand> commands_;
    std::size_t logLimit_ = 0;

    bool strictMode_ = false;
    bool bootAreaOpen_ = false;
    bool inBootloader_ = false;
    int screenResets_ = 0;
    int linearUpgrades_ = 0;
    std::uint16_t imageStartRow_ = 0;
    std::uint16_t collectStartRow_ = 0;
    std::vector<std::uint8_t> sensorMask_;
    std::size_t sensorMaskCursor_ = 0;
    std::vector<std::uint8_t> spindleThreshold_;
    std::uint32_t screenStatus_ = 0;
    std::vector<std::uint8_t> flash_;       // allocated on first use
    std::vector<std::uint8_t> pageBuffer_;  // filled 32 bytes at a time, then programmed
    std::uint32_t downloadedLength_ = 0;
    FlashArrays flashArrays_;
    std::vector<std::uint8_t> downloadKeystream_;  // empty: no table given
    std::vector<std::uint8_t> blockImage_;
    std::size_t blocksExpected_ = 0;
    std::optional<std::uint8_t> firmwareArea_ = 1;
};

}  // namespace sim
