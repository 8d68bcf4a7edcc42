// The command channel on a HID collection handle: attributes, 64-byte feature reports, and
// pauses on the machine's clock. A channel holds its device's exchanges for its whole life, so
// another thread's channel on the same handle waits: make one per operation, never keep one.
// Also the handle forms of the exchanges that the parameter functions call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/transport/command_channel.h"
#include "devicelib/transport/command_head.h"
#include "devicelib/transport/device_exchange_lock.h"

namespace devicelib {

using DeviceHandle = void*;  // a Windows file handle on one HID collection

class HidCommandChannel final : public CommandChannel {
  public:
    explicit HidCommandChannel(DeviceHandle handle) : handle_(handle), exchanges_(handle) {}
    HidCommandChannel(const HidCommandChannel&) = delete;
    HidCommandChannel& operator=(const HidCommandChannel&) = delete;

    std::optional<DeviceIdentity> ReadAttributes() override;
    bool SetFeature(FrameBytes frame) override;
    bool GetFeature(FrameBytes frame) override;
    void Pause(std::uint32_t milliseconds) override;

  private:
    DeviceHandle handle_;
    DeviceExchangeLock exchanges_;
};

bool DataTransfer_Send_HID(DeviceHandle device, const CommandHead& request);
bool DataTransfer_Read_HID(DeviceHandle device, CommandHead& head);
bool DataTransfer_ReadAck_HID(DeviceHandle device, const CommandHead& request, CommandHead& reply,
                              int tries, int pauseMs);
bool DataTransfer_SendCommand_HID(DeviceHandle device, CommandHead& request, CommandHead& reply,
                                  int tries, int pauseMs, std::uint8_t readReply, int ackTries,
                                  int ackPauseMs, bool oneStep, int packets,
                                  std::size_t* assembledLength = nullptr);
bool ProtocolProcesser_GetCommand(DeviceHandle device, std::uint8_t selector, std::uint8_t code,
                                  const std::uint8_t* payload, int payloadLength, std::uint8_t* out,
                                  std::size_t outCapacity, std::uint8_t* outLength,
                                  std::uint8_t fast, int packets,
                                  std::size_t* assembledLength = nullptr);
bool ProtocolProcesser_SetCommand(DeviceHandle device, std::uint8_t selector, std::uint8_t code,
                                  const std::uint8_t* payload, int payloadLength,
                                  std::uint8_t fast);

}  // namespace devicelib
