// Controller replies into the library's transport: every feature read the exchange makes is
// answered with the next 64 bytes of the input, for the packet and the memory-access forms.
#include <cstddef>
#include <cstdint>
#include <span>

#include "devicelib/transport/protocol_processer.h"
#include "platform/core/machine.h"
#include "reply_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::Machine machine;
    static platform::MachineScope scope(machine);
    if (size < 3) {
        return 0;
    }
    constexpr std::uint16_t kProducts[] = {0x01, 0x80, 0x84, 0x89};
    const std::uint16_t productId = kProducts[data[0] % 4];
    const std::uint8_t fast = data[1] & 1;
    const int packets = 1 + (data[1] >> 1) % 5;
    const std::uint8_t code = data[2];
    fuzz::ReplyChannel channel(productId, std::span<const std::uint8_t>(data + 3, size - 3));
    std::uint8_t out[5 * 64] = {};
    std::uint8_t length = 0;
    std::size_t assembled = 0;
    devicelib::ProtocolProcesser_GetCommand(channel, static_cast<std::uint8_t>(productId), code,
                                            nullptr, 0, out, sizeof out, &length, fast, packets,
                                            &assembled);
    machine.DebugOutput().Clear();
    return 0;
}
