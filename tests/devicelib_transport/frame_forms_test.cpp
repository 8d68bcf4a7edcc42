// The two wire forms: golden request frames, the reply checks, and the memory address table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "devicelib/transport/command_packet_frame.h"
#include "devicelib/transport/memory_access_frame.h"

namespace devicelib {
namespace {

using Frame = std::array<std::uint8_t, 64>;

CommandHead Head(std::uint8_t type, std::uint8_t code, std::uint8_t selector,
                 std::vector<std::uint8_t> payload = {}) {
    CommandHead head{};
    head.Type = type;
    head.Code = code;
    head.Selector = selector;
    head.Length = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), head.Payload);
    return head;
}

TEST(CommandPacketFrame, GetWithoutPayloadIsTheGoldenFrame) {
    Frame frame;
    frame.fill(0xEE);
    ASSERT_TRUE(BuildCommandPacket(Head(2, 0x30, 0), frame));
    Frame expected{};
    expected[0] = 0xAA;
    expected[1] = 0x02;
    expected[2] = 0x30;
    expected[3] = 0x01;
    expected[4] = 0x00;
    expected[5] = 0x32;  // (0x55 + 0xAA + 0x02 + 0x30 + 0x01 + 0x00) mod 256
    EXPECT_EQ(frame, expected);
}

TEST(CommandPacketFrame, PayloadPrecedesChecksumAndRestIsZero) {
    Frame frame{};
    ASSERT_TRUE(BuildCommandPacket(Head(1, 0x71, 0x84, {0x01}), frame));
    EXPECT_EQ(frame[3], 2);
    EXPECT_EQ(frame[5], 0x01);
    EXPECT_EQ(frame[6], static_cast<std::uint8_t>(0x55 + 0xAA + 1 + 0x71 + 2 + 0x84 + 1));
    for (std::size_t i = 7; i < frame.size(); ++i) {
        EXPECT_EQ(frame[i], 0) << i;
    }

    // A full 58-byte block puts the checksum in the last byte.
    ASSERT_TRUE(BuildCommandPacket(Head(1, 0x31, 1, std::vector<std::uint8_t>(58, 7)), frame));
    EXPECT_EQ(frame[3], 59);
    EXPECT_EQ(frame[63], yol::CommandChecksum(frame.data(), 63));
}

TEST(CommandPacketFrame, PayloadBeyondOnePacketIsRefused) {
    Frame frame;
    frame.fill(0xEE);
    EXPECT_FALSE(BuildCommandPacket(Head(1, 0x31, 1, std::vector<std::uint8_t>(59, 7)), frame));
    EXPECT_EQ(frame, Frame{});
}

Frame ReplyFrame(std::uint8_t lengthByte, int checksumDelta = 0) {
    Frame frame{};
    frame[0] = 0xAA;
    frame[1] = 0x12;
    frame[2] = 0x30;
    frame[3] = lengthByte;
    frame[4] = 0x01;
    for (int i = 0; i + 1 < lengthByte && 5 + i < 63; ++i) {
        frame[5 + i] = static_cast<std::uint8_t>(i + 1);
    }
    if (lengthByte >= 1 && lengthByte <= 59) {
        frame[4 + lengthByte] = static_cast<std::uint8_t>(
            yol::CommandChecksum(frame.data(), 4 + lengthByte) + checksumDelta);
    }
    return frame;
}

TEST(CommandPacketFrame, ReplyChecks) {
    struct Case {
        const char* name;
        Frame frame;
        bool accepted;
        std::uint8_t length;
    };
    const Case cases[] = {
        {"empty payload", ReplyFrame(1), true, 0},
        {"full packet", ReplyFrame(59), true, 58},
        {"checksum off by one", ReplyFrame(21, 1), false, 0},
        {"zero length byte", ReplyFrame(0), false, 0},
        {"length byte past the packet", ReplyFrame(60), false, 0},
        {"length byte 255", ReplyFrame(255), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandHead head = Head(0x77, 0x77, 0x77);
        EXPECT_EQ(ParseCommandPacketReply(c.frame, head), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(head.Type, 0x12);
            EXPECT_EQ(head.Code, 0x30);
            EXPECT_EQ(head.Selector, 0x01);
            EXPECT_EQ(head.Length, c.length);
            if (c.length > 0) {
                EXPECT_EQ(head.Payload[0], 1);
                EXPECT_EQ(head.Payload[c.length - 1], c.length);
            }
        } else {
            EXPECT_EQ(head.Type, 0x77) << "a refused reply leaves the head alone";
        }
    }
}

TEST(MemoryAccessFrame, AddressTableDecidesOpPageOffsetAndLength) {
    struct Case {
        std::uint8_t code;
        std::uint8_t selector;
        std::uint8_t payloadLength;
        std::uint8_t op, length, offset, page;
    };
    const Case cases[] = {
        {0x07, 0x80, 0, 0xC0, 20, 192, 0},
        {0x0C, 0x84, 0, 0xC0, 16, 0, 1},
        {0x0D, 0x84, 16, 0xC1, 16, 0, 1},
        {0x17, 0x84, 0, 0xC0, 32, 192, 1},
        {0x1C, 0x84, 0, 0xC0, 1, 64, 2},
        {0x2B, 0x89, 0, 0xC0, 52, 0, 3},
        {0x2E, 0x89, 58, 0xC1, 52, 64, 3},
        {0x30, 0, 0, 0xC0, 52, 0, 0},
        {0x30, 1, 0, 0xC0, 52, 64, 0},
        {0x31, 0, 58, 0xC1, 52, 0, 0},
        {0x31, 1, 58, 0xC1, 52, 64, 0},
        {0x32, 0x89, 0, 0xC0, 4, 128, 3},
        {0x3A, 0x89, 0, 0xC0, 2, 128, 4},
        {0x4C, 0x80, 0, 0xC0, 52, 0, 5},
        {0x4D, 0x80, 58, 0xC1, 52, 0, 5},
        // Unlisted codes go out as their own op byte at page 0, offset 0, with the head's length.
        {0x71, 0x89, 1, 0x71, 1, 0, 0},
        {0xC4, 0x89, 0, 0xC4, 0, 0, 0},
        // The cleared head of an acknowledgement poll.
        {0x00, 0x89, 0, 0x00, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "code 0x" << std::hex << int{c.code} << " selector 0x" << int{c.selector});
        std::vector<std::uint8_t> payload(c.payloadLength);
        for (std::size_t i = 0; i < payload.size(); ++i) {
            payload[i] = static_cast<std::uint8_t>(0x40 + i);
        }
        Frame frame;
        frame.fill(0xEE);
        BuildMemoryAccessFrame(Head(c.payloadLength ? 1 : 2, c.code, c.selector, payload), frame);
        EXPECT_EQ(frame[0], 0x52);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&frame[1]), 5), "B7300");
        EXPECT_EQ(frame[6], c.op);
        EXPECT_EQ(frame[7], c.length);
        EXPECT_EQ(frame[8], c.offset);
        EXPECT_EQ(frame[9], c.page);
        EXPECT_EQ(frame[10], c.length + 1);
        for (std::size_t i = 0; i < std::min<std::size_t>(c.length, c.payloadLength); ++i) {
            EXPECT_EQ(frame[11 + i], payload[i]);
        }
        EXPECT_EQ(frame[11 + c.length], yol::CommandChecksum(frame.data(), 11 + c.length));
        for (std::size_t i = 12u + c.length; i < frame.size(); ++i) {
            EXPECT_EQ(frame[i], 0) << i;
        }
    }
}

Frame MemoryReply(std::uint8_t lengthByte, int checksumDelta = 0) {
    Frame frame{};
    frame[0] = 0x52;
    std::memcpy(&frame[1], "B7300", 5);
    frame[6] = 0x30;
    frame[7] = 0x12;
    frame[10] = lengthByte;
    for (int i = 0; i + 1 < lengthByte && 11 + i < 63; ++i) {
        frame[11 + i] = static_cast<std::uint8_t>(i + 1);
    }
    if (lengthByte >= 1 && lengthByte <= 53) {
        frame[10 + lengthByte] = static_cast<std::uint8_t>(
            yol::CommandChecksum(frame.data(), 10 + lengthByte) + checksumDelta);
    }
    return frame;
}

TEST(MemoryAccessFrame, ReplyChecks) {
    struct Case {
        const char* name;
        Frame frame;
        MemoryReplyCheck check;
        std::uint8_t length;
    };
    const Case cases[] = {
        {"empty", MemoryReply(1), MemoryReplyCheck::Accepted, 0},
        {"52 data bytes", MemoryReply(53), MemoryReplyCheck::Accepted, 52},
        {"checksum off by one", MemoryReply(5, 1), MemoryReplyCheck::BadChecksum, 0},
        {"zero length byte", MemoryReply(0), MemoryReplyCheck::BadLength, 0},
        {"length byte past the frame", MemoryReply(54), MemoryReplyCheck::BadLength, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandHead head = Head(0x77, 0x77, 0x77);
        EXPECT_EQ(ParseMemoryAccessReply(c.frame, head), c.check);
        if (c.check == MemoryReplyCheck::Accepted) {
            EXPECT_EQ(head.Type, 0x12);
            EXPECT_EQ(head.Code, 0x30);
            EXPECT_EQ(head.Selector, 0x89);
            EXPECT_EQ(head.Length, c.length);
        } else {
            EXPECT_EQ(head.Type, 0x77);
        }
    }
}

}  // namespace
}  // namespace devicelib
