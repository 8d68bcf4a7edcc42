// One controller command exchange over the command collection: framing by product id, the
// feature write, reply polling and the assembly of replies of up to five packets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/transport/command_channel.h"
#include "devicelib/transport/command_head.h"

namespace devicelib {

// Frames the request (CommandPacket, or MemoryAccessFrame for product id 0x89) and writes it.
bool DataTransfer_Send_HID(CommandChannel& device, const CommandHead& request);

// Frames the head as a request, reads the feature into that frame, checks the reply and unpacks
// it into the head. A refused reply leaves the head as it was.
bool DataTransfer_Read_HID(CommandChannel& device, CommandHead& head);

// Polls up to `tries` times (pause before each) for a packet whose type marks a reply.
bool DataTransfer_ReadAck_HID(CommandChannel& device, const CommandHead& request,
                              CommandHead& reply, int tries, int pauseMs);

// One complete exchange. One-step: the request travels in the feature read and the reply
// replaces it. Two-step: write, pause, then poll each of `packets` reply packets and append
// their payloads in order. The assembled length goes to reply.Length; a total above 255 bytes
// fails unless `assembledLength` is given, which then receives the whole length (reply.Length
// holds 255) while the payload holds every byte.
bool DataTransfer_SendCommand_HID(CommandChannel& device, CommandHead& request, CommandHead& reply,
                                  int tries, int pauseMs, std::uint8_t readReply, int ackTries,
                                  int ackPauseMs, bool oneStep, int packets,
                                  std::size_t* assembledLength = nullptr);

}  // namespace devicelib
