// A serial line held in memory, for tests: the port's side and the far side meet directly, and
// the far side can make the port's reads fail, garble bytes on their way or pull the plug.
#pragma once

#include <memory>
#include <mutex>

#include "platform/serial/serial_line.h"

namespace platform::serial {

class MemoryLineEnd final : public SerialEndpoint {
  public:
    MemoryLineEnd();
    ~MemoryLineEnd() override;

    // The port's side of this line; made once, owned by the port.
    std::unique_ptr<SerialLine> TakePortSide();

    // --- SerialEndpoint -------------------------------------------------------------------
    void Send(std::span<const std::uint8_t> bytes) override;
    void SetReceiver(Receiver receiver) override;
    LineSettings Settings() const override;

    // --- Faults -----------------------------------------------------------------------------
    // The port's next `count` reads fail (STATUS_DEVICE_DATA_ERROR).
    void FailReads(int count);
    // The next `count` bytes toward the port arrive inverted.
    void GarbleBytes(int count);
    // Unplugged: reads fail, writes are refused, nothing passes; Reconnect plugs it in again.
    void Disconnect();
    void Reconnect();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace platform::serial
