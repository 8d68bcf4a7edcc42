// What the serial link target and its seed writer agree on: the input's two head bytes, and the
// controller's replies to the driver's writes during a bring-up, one reply per write. A reply is a
// control byte, then with its low bit set (control >> 1) raw bytes; else a reply frame echoing the
// written command's code and selector (type 0x11 for a set, 0x12 otherwise), whose length byte L
// is the next input byte (at most 59) and whose L - 1 payload bytes follow (zero past the input's
// end), with a good checksum.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "yol/command_packet.h"
#include "yol/work_mode.h"

namespace fuzz {

// The first byte's flags.
inline constexpr std::uint8_t kSerialAlternate = 1;  // the alternate controller
inline constexpr std::uint8_t kSerialAwaiting = 2;   // a command waits: code and selector follow
inline constexpr std::uint8_t kSerialBringUp = 4;    // the rest answers a bring-up
inline constexpr std::uint8_t kSerialTimed = 8;      // 10 ms pass before each frame
inline constexpr std::uint8_t kSerialWindows7 = 16;  // the Windows 7 machine (else Windows 10)

// The second byte: the settings' Mode in bits 0-1, the work mode's place here in bits 2-4.
inline constexpr std::uint8_t kSerialWorkModes[8] = {
    static_cast<std::uint8_t>(yol::WorkMode::Mouse),
    static_cast<std::uint8_t>(yol::WorkMode::Touch),
    static_cast<std::uint8_t>(yol::WorkMode::RawData),
    static_cast<std::uint8_t>(yol::WorkMode::Calibration),
    static_cast<std::uint8_t>(yol::WorkMode::Debug),
    static_cast<std::uint8_t>(yol::WorkMode::Irm),
    0x00,  // outside the modes: taken as Mouse
    0xF7,
};
constexpr std::uint8_t SerialSettingsByte(std::uint8_t mode, std::uint8_t workModeIndex) {
    return static_cast<std::uint8_t>((mode & 3) | (workModeIndex & 7) << 2);
}

inline constexpr std::uint8_t kMaxEchoLength = 59;

// The control byte of a raw reply of `count` bytes (count below 128).
constexpr std::uint8_t RawReplyControl(std::size_t count) {
    return static_cast<std::uint8_t>(count << 1 | 1);
}

class SerialReplies {
  public:
    void Start(std::span<const std::uint8_t> input) {
        input_ = input;
        active_ = true;
    }
    void Stop() {
        input_ = {};
        active_ = false;
    }
    bool Active() const { return active_; }

    // The reply to one write; empty once the input is spent.
    std::vector<std::uint8_t> Next(std::span<const std::uint8_t> written) {
        if (input_.empty())
            return {};
        const std::uint8_t control = Take(1)[0];
        if (control & 1) {
            const auto raw = Take(control >> 1);
            return {raw.begin(), raw.end()};
        }
        const auto lengthByte = Take(1);
        const std::uint8_t length =
            std::clamp<std::uint8_t>(lengthByte.empty() ? 1 : lengthByte[0], 1, kMaxEchoLength);
        const bool set = written.size() > 1 && written[1] == yol::kCommandTypeSet;
        std::vector<std::uint8_t> frame = {
            yol::kCommandReportId,
            static_cast<std::uint8_t>(set ? 0x11 : 0x12),
            written.size() > 2 ? written[2] : std::uint8_t{0},
            length,
            written.size() > 4 ? written[4] : std::uint8_t{0},
        };
        const auto payload = Take(length - 1u);
        frame.insert(frame.end(), payload.begin(), payload.end());
        frame.resize(std::size_t{length} + 4, 0);
        frame.push_back(yol::CommandChecksum(frame.data(), frame.size()));
        return frame;
    }

  private:
    std::span<const std::uint8_t> Take(std::size_t count) {
        const auto taken = input_.first(std::min(count, input_.size()));
        input_ = input_.subspan(taken.size());
        return taken;
    }

    std::span<const std::uint8_t> input_;
    bool active_ = false;
};

}  // namespace fuzz
