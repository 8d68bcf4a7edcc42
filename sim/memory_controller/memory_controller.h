// A simulated controller that exposes its parameters as six pages of 256 bytes and speaks the
// memory-access form on feature report 0x52: a write frame stores data at a page offset and is
// acknowledged on the next read of a cleared frame; a read frame is answered in place. Plain C++
// face toward the HID side: "host set this feature", "host gets this feature (buffer as filled)".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "yol/product_ids.h"

namespace sim {

inline constexpr std::size_t kMemoryPages = 6;
inline constexpr std::size_t kMemoryPageBytes = 256;
inline constexpr std::size_t kMemoryFrameBytes = 64;

struct MemoryControllerIdentity {
    std::uint16_t vendorId = 0x7C19;
    std::uint16_t productId = yol::kMemoryAccessProductId;
    std::uint16_t versionNumber = 0x0100;
};

enum class MemoryFault : std::uint8_t {
    Silent,       // reads are left unanswered
    BadChecksum,  // the reply's checksum is off by one
    ZeroLength,   // the reply's length byte is 0
};

enum class MemoryTransferKind : std::uint8_t { SetFeature, GetFeature };

struct MemoryTransfer {
    MemoryTransferKind kind;
    bool accepted;                      // well formed and acted on
    std::vector<std::uint8_t> request;  // as the host handed it
    std::vector<std::uint8_t> reply;    // GetFeature: the buffer as answered
};

class MemoryController {
  public:
    explicit MemoryController(MemoryControllerIdentity identity = {});
    MemoryController(const MemoryController&) = delete;
    MemoryController& operator=(const MemoryController&) = delete;

    const MemoryControllerIdentity& Identity() const { return identity_; }

    // --- HID face ------------------------------------------------------------------------
    // False: the frame is malformed or addresses no memory (the transfer fails).
    bool OnSetFeature(std::span<const std::uint8_t> report);
    // Answers in place; false when the controller keeps silent or the request is malformed.
    bool OnGetFeature(std::span<std::uint8_t> report);

    // --- Memory --------------------------------------------------------------------------
    std::vector<std::uint8_t> Read(std::size_t page, std::size_t offset, std::size_t length) const;
    void Write(std::size_t page, std::size_t offset, std::span<const std::uint8_t> bytes);

    // --- Failures and log ----------------------------------------------------------------
    // Applies to the next `count` replies (negative: every reply).
    void InjectFault(MemoryFault fault, int count = -1);
    void ClearFaults();
    std::vector<MemoryTransfer> Log() const;
    void ClearLog();

  private:
    struct Request {
        std::uint8_t op;
        std::uint8_t length;
        std::uint8_t offset;
        std::uint8_t page;
    };
    static std::optional<Request> ParseRequest(std::span<const std::uint8_t> report);
    bool AnswerLocked(const Request& request, std::span<std::uint8_t> report);
    void FinishReplyLocked(std::span<std::uint8_t> report);
    bool TakeFaultLocked(MemoryFault fault);

    const MemoryControllerIdentity identity_;
    mutable std::mutex mutex_;
    std::array<std::array<std::uint8_t, kMemoryPageBytes>, kMemoryPages> pages_{};
    std::optional<std::uint8_t> pendingAck_;  // code of the last write, until acknowledged
    std::vector<std::pair<MemoryFault, int>> faults_;
    std::vector<MemoryTransfer> log_;
};

}  // namespace sim
