// A simulated serial touch controller on the far end of a COM port's line.
//
// The standard controller speaks the command protocol in CommandPacket frames (0xAA, type, code,
// length, selector, payload, checksum): the command engine and blocks of the USB controller
// answer it (gets with type 0x12, sets acknowledged with 0x11), and it answers the identity
// query (0x03) itself. Its touches go out as point frames of three contact records with the
// contact count at byte 44; four contacts take two frames, the first counting 4.
//
// The alternate controller speaks 10-byte AltFrames: it starts once it has had 'o', then 'O' with
// its start text; 'v' 'v' asks for its version, answered 'V' 'v' and the version. Its touches go
// out as 'T' frames with raw coordinates 0..4095.
//
// Everything it sends goes out on its own platform thread, at times of the machine's clock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "controller/machine_clock.h"
#include "controller/usb_controller.h"
#include "platform/core/sync.h"
#include "platform/core/thread.h"
#include "platform/serial/serial_line.h"
#include "player/touch_script.h"
#include "serial/serial_faults.h"

namespace platform {
class Machine;
}

namespace sim {

namespace player {
class ClockedPlayer;
}

enum class SerialControllerKind : std::uint8_t { Standard, Alternate };

inline constexpr std::uint16_t kAltControllerVersion = 0x0207;

// The bytes of the standard controller's touch frames for these contacts, as it sends them: one
// point frame, or two for four contacts (the first counting them all, the second the rest).
std::vector<std::uint8_t> SerialTouchFrames(std::span<const PointContact> contacts);

class SerialController {
  public:
    SerialController(platform::Machine& machine,
                     std::shared_ptr<platform::serial::SerialEndpoint> line,
                     SerialControllerKind kind);
    ~SerialController();
    SerialController(const SerialController&) = delete;
    SerialController& operator=(const SerialController&) = delete;

    SerialControllerKind Kind() const { return kind_; }
    // The command engine and its blocks (the standard controller's state).
    UsbController& Commands() { return commands_; }

    // Plays a touch script from now on the machine's clock; a running one stops first.
    void Play(player::TouchScript script);
    // Waits until the script has been sent.
    void JoinPlay();
    // One touch frame now (standard: one or two frames; alternate: one 'T' frame from the first).
    void SendContacts(std::span<const PointContact> contacts);
    void SendAltTouch(std::uint8_t status, std::uint16_t rawX, std::uint16_t rawY);
    void SendRaw(std::span<const std::uint8_t> bytes);

    void InjectFault(const SerialFault& fault);
    void ClearFaults();

    // Whole frames received from the driver, in order.
    std::vector<std::vector<std::uint8_t>> Received() const;
    // Codes of the standard controller's commands (byte 2), or the alternate frames' kinds.
    std::vector<std::uint8_t> ReceivedCodes() const;
    void ClearReceived();
    bool AltStarted() const;

  private:
    struct Timed {
        std::int64_t dueUs;
        std::vector<std::uint8_t> bytes;
    };

    void OnBytes(std::span<const std::uint8_t> bytes);
    void Run();
    void TakeByte(std::uint8_t byte);
    void OnStandardFrame(const std::vector<std::uint8_t>& frame);
    void OnAltFrame(const std::vector<std::uint8_t>& frame);
    void Reply(std::vector<std::uint8_t> frame, std::uint8_t code);
    void SendFrame(std::vector<std::uint8_t> frame, std::int64_t delayUs);
    void SendTouchFrame(std::vector<std::uint8_t> frame);
    void DrainPointFrames();
    bool TakeFault(SerialFaultKind kind, std::optional<std::uint8_t> code, SerialFault* out);

    platform::Machine& machine_;
    std::shared_ptr<platform::serial::SerialEndpoint> line_;
    const SerialControllerKind kind_;
    MachineControllerClock clock_;
    UsbController commands_;

    mutable std::mutex mutex_;
    std::deque<std::uint8_t> inbox_;
    std::vector<std::uint8_t> framing_;
    std::vector<Timed> timed_;
    std::vector<SerialFault> faults_;
    std::vector<std::vector<std::uint8_t>> received_;
    int altStartStep_ = 0;
    bool stop_ = false;
    platform::Event wake_;
    platform::Thread thread_;
    std::unique_ptr<player::ClockedPlayer> player_;
};

}  // namespace sim
