#include "devicelib/transport/hid_command_channel.h"

#include "devicelib/transport/data_transfer.h"
#include "devicelib/transport/protocol_processer.h"
#include "platform/core/win32_base.h"
#include "platform/hid/win32_hid.h"

namespace devicelib {

std::optional<DeviceIdentity> HidCommandChannel::ReadAttributes() {
    platform::win32::HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!platform::win32::HidD_GetAttributes(handle_, &attributes)) {
        return std::nullopt;
    }
    return DeviceIdentity{attributes.VendorID, attributes.ProductID};
}

bool HidCommandChannel::SetFeature(FrameBytes frame) {
    return platform::win32::HidD_SetFeature(handle_, frame.data(),
                                            static_cast<platform::win32::ULONG>(frame.size())) != 0;
}

bool HidCommandChannel::GetFeature(FrameBytes frame) {
    return platform::win32::HidD_GetFeature(handle_, frame.data(),
                                            static_cast<platform::win32::ULONG>(frame.size())) != 0;
}

void HidCommandChannel::Pause(std::uint32_t milliseconds) {
    platform::win32::Sleep(milliseconds);
}

bool DataTransfer_Send_HID(DeviceHandle device, const CommandHead& request) {
    HidCommandChannel channel(device);
    return DataTransfer_Send_HID(channel, request);
}

bool DataTransfer_Read_HID(DeviceHandle device, CommandHead& head) {
    HidCommandChannel channel(device);
    return DataTransfer_Read_HID(channel, head);
}

bool DataTransfer_ReadAck_HID(DeviceHandle device, const CommandHead& request, CommandHead& reply,
                              int tries, int pauseMs) {
    HidCommandChannel channel(device);
    return DataTransfer_ReadAck_HID(channel, request, reply, tries, pauseMs);
}

bool DataTransfer_SendCommand_HID(DeviceHandle device, CommandHead& request, CommandHead& reply,
                                  int tries, int pauseMs, std::uint8_t readReply, int ackTries,
                                  int ackPauseMs, bool oneStep, int packets,
                                  std::size_t* assembledLength) {
    HidCommandChannel channel(device);
    return DataTransfer_SendCommand_HID(channel, request, reply, tries, pauseMs, readReply,
                                        ackTries, ackPauseMs, oneStep, packets, assembledLength);
}

bool ProtocolProcesser_GetCommand(DeviceHandle device, std::uint8_t selector, std::uint8_t code,
                                  const std::uint8_t* payload, int payloadLength, std::uint8_t* out,
                                  std::size_t outCapacity, std::uint8_t* outLength,
                                  std::uint8_t fast, int packets, std::size_t* assembledLength) {
    HidCommandChannel channel(device);
    return ProtocolProcesser_GetCommand(channel, selector, code, payload, payloadLength, out,
                                        outCapacity, outLength, fast, packets, assembledLength);
}

bool ProtocolProcesser_SetCommand(DeviceHandle device, std::uint8_t selector, std::uint8_t code,
                                  const std::uint8_t* payload, int payloadLength,
                                  std::uint8_t fast) {
    HidCommandChannel channel(device);
    return ProtocolProcesser_SetCommand(channel, selector, code, payload, payloadLength, fast);
}

}  // namespace devicelib
