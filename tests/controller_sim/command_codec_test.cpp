#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "yol/command_packet_codec.h"

namespace {

std::vector<std::uint8_t> Packet(std::uint8_t type, std::uint8_t code, std::uint8_t selector,
                                 std::span<const std::uint8_t> payload) {
    yol::CommandPacket packet;
    yol::BuildCommandPacket(type, code, selector, payload, packet);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&packet);
    return {bytes, bytes + sizeof packet};
}

TEST(CommandCodec, GetWithoutPayloadIsHeadThenChecksumThenZeros) {
    yol::CommandPacket packet;
    EXPECT_EQ(yol::BuildCommandPacket(yol::kCommandTypeGet, 0x30, 0, {}, packet), 6u);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&packet);
    const std::vector<std::uint8_t> head(bytes, bytes + 6);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0xAA, 0x02, 0x30, 0x01, 0x00, 0x32}));
    for (std::size_t i = 6; i < sizeof packet; ++i) {
        EXPECT_EQ(bytes[i], 0) << i;
    }
}

TEST(CommandCodec, FullPayloadRoundTripsAndOversizeIsRefused) {
    std::array<std::uint8_t, 58> payload{};
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<std::uint8_t>(0xF0 + i);
    }
    const auto bytes = Packet(yol::kCommandTypeSet, 0x2E, 0x84, payload);
    const auto parsed = yol::ParseCommandPacket(bytes);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.type, yol::kCommandTypeSet);
    EXPECT_EQ(parsed.code, 0x2E);
    EXPECT_EQ(parsed.selector, 0x84);
    EXPECT_TRUE(
        std::equal(parsed.payload.begin(), parsed.payload.end(), payload.begin(), payload.end()));

    std::array<std::uint8_t, 59> tooLong{};
    yol::CommandPacket packet;
    EXPECT_EQ(yol::BuildCommandPacket(yol::kCommandTypeSet, 0x2E, 0x84, tooLong, packet), 0u);
}

TEST(CommandCodec, RefusesBrokenFraming) {
    const std::uint8_t payload[] = {1, 2, 3};
    const auto good = Packet(0x12, 0x30, 1, payload);
    struct Case {
        const char* what;
        std::size_t index;
        std::uint8_t value;
        std::size_t keep;
        yol::PacketError error;
    };
    const Case cases[] = {
        {"not a command", 0, 0x55, 64, yol::PacketError::NotCommand},
        {"zero length", 3, 0, 64, yol::PacketError::BadLength},
        {"length beyond 59", 3, 60, 64, yol::PacketError::BadLength},
        {"checksum off by one", 8, static_cast<std::uint8_t>(good[8] + 1), 64,
         yol::PacketError::BadChecksum},
        {"length points past the bytes given", 3, 59, 20, yol::PacketError::TooShort},
        {"truncated before the checksum", 0, 0xAA, 8, yol::PacketError::TooShort},
    };
    for (const auto& c : cases) {
        auto bytes = good;
        bytes[c.index] = c.value;
        bytes.resize(c.keep);
        EXPECT_EQ(yol::ParseCommandPacket(bytes).error, c.error) << c.what;
    }
    EXPECT_TRUE(yol::ParseCommandPacket(good).ok());
}

}  // namespace
