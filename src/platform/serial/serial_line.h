// The wire under a COM port: the port's side (bytes out, bytes in, the line's settings) and the
// far side where a device (a simulated controller, an outside program) sits.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/kernel/ntstatus.h"

namespace platform::serial {

struct LineSettings {
    std::uint32_t baudRate = 9600;
    std::uint8_t wordLength = 8;
    std::uint8_t parity = 0;    // NO_PARITY ... SPACE_PARITY
    std::uint8_t stopBits = 0;  // STOP_BIT_1, STOP_BITS_1_5, STOP_BITS_2
    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// What the port hears from its line: bytes, or a failed read (status).
class LineListener {
  public:
    virtual ~LineListener() = default;
    virtual void OnBytes(std::span<const std::uint8_t> bytes) = 0;
    virtual void OnReadError(kernel::NTSTATUS status) = 0;
    // The line went down (every read fails until it is back) or came back.
    virtual void OnLineState(bool connected) = 0;
};

// The port's side of the wire.
class SerialLine {
  public:
    virtual ~SerialLine() = default;
    // Starts handing what arrives to the listener (which outlives the line's delivery); Stop
    // returns once no delivery runs.
    virtual void Start(LineListener& listener) = 0;
    virtual void Stop() = 0;
    // False when the line refuses the settings.
    virtual bool Apply(const LineSettings& settings) = 0;
    // False when the bytes could not be sent (the line is gone).
    virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
    // The port is opened anew while the line is down: a line on a host terminal opens its path
    // again (a far end that hung up comes back only behind a new open) and says it is up. False
    // when that cannot be done yet. A line with nothing to open again stays as it is.
    virtual bool Reopen() { return true; }
};

// The far side of the wire, as a device on it sees it.
class SerialEndpoint {
  public:
    using Receiver = std::function<void(std::span<const std::uint8_t> bytes)>;
    virtual ~SerialEndpoint() = default;
    // Bytes toward the port.
    virtual void Send(std::span<const std::uint8_t> bytes) = 0;
    // Bytes from the port reach the receiver, on the line's own thread, until it is replaced.
    virtual void SetReceiver(Receiver receiver) = 0;
    // The settings the port last applied to the line.
    virtual LineSettings Settings() const = 0;
};

}  // namespace platform::serial
