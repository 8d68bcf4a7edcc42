// The simulated memory-access controller refuses malformed or out-of-range frames and leaves its
// memory alone.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "memory_controller/memory_controller.h"

namespace {

using Frame = std::array<std::uint8_t, 64>;

Frame WriteFrame(std::uint8_t page, std::uint8_t offset, std::uint8_t length) {
    Frame frame{};
    frame[0] = 0x52;
    std::memcpy(&frame[1], "B7300", 5);
    frame[6] = 0xC1;
    frame[7] = length;
    frame[8] = offset;
    frame[9] = page;
    frame[10] = static_cast<std::uint8_t>(length + 1);
    for (int i = 0; i < length && 11 + i < 63; ++i) {
        frame[11 + i] = 0xAB;
    }
    if (11 + length < 64) {
        std::uint8_t sum = 0x55;
        for (int i = 0; i < 11 + length; ++i) {
            sum = static_cast<std::uint8_t>(sum + frame[i]);
        }
        frame[11 + length] = sum;
    }
    return frame;
}

TEST(MemoryController, MalformedOrOutOfRangeWritesAreRefused) {
    struct Case {
        const char* name;
        Frame frame;
    };
    Frame badSignature = WriteFrame(1, 0, 4);
    badSignature[3] = 'X';
    Frame badChecksum = WriteFrame(1, 0, 4);
    badChecksum[15] ^= 1;
    Frame lengthMismatch = WriteFrame(1, 0, 4);
    lengthMismatch[10] = 9;
    const Case cases[] = {
        {"signature", badSignature},
        {"checksum", badChecksum},
        {"length byte disagrees", lengthMismatch},
        {"page past the memory", WriteFrame(6, 0, 4)},
        {"data past the page end", WriteFrame(1, 240, 20)},
        {"more than 52 bytes", WriteFrame(1, 0, 53)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::MemoryController controller;
        std::vector<std::vector<std::uint8_t>> before;
        for (std::size_t page = 0; page < sim::kMemoryPages; ++page) {
            before.push_back(controller.Read(page, 0, sim::kMemoryPageBytes));
        }
        EXPECT_FALSE(controller.OnSetFeature(c.frame));
        for (std::size_t page = 0; page < sim::kMemoryPages; ++page) {
            EXPECT_EQ(controller.Read(page, 0, sim::kMemoryPageBytes), before[page]);
        }
    }
}

TEST(MemoryController, ReadPastTheMemoryIsRefusedAndShortReportsAreIgnored) {
    sim::MemoryController controller;
    Frame read = WriteFrame(6, 0, 0);
    read[6] = 0xC0;
    read[11] = static_cast<std::uint8_t>(read[11] - 1);  // op changed from 0xC1 to 0xC0
    EXPECT_FALSE(controller.OnGetFeature(read));
    std::array<std::uint8_t, 8> tiny{0x52, 'B', '7', '3', '0', '0', 0xC0, 0};
    EXPECT_FALSE(controller.OnGetFeature(tiny));
    EXPECT_FALSE(controller.OnSetFeature(tiny));
    EXPECT_TRUE(controller.Read(6, 0, 1).empty());
    EXPECT_TRUE(controller.Read(0, 250, 7).empty());
}

}  // namespace
