#include <gtest/gtest.h>

#include <array>

#include "controller/usb_controller.h"
#include "controller_test_support.h"

namespace sim {
namespace {

using test::ReadReply;
using test::Send;
using test::Set;

// A controller with a small flash: 64-byte pages, 4 pages.
class ControllerBootloader : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<std::uint8_t> cpu = controller.BlockBytes(BlockId::CpuId);
        cpu[0] = 64;
        cpu[1] = 0;
        cpu[2] = 4;
        std::array<std::uint8_t, 24> block{};
        std::copy(cpu.begin(), cpu.end(), block.begin());
        controller.SetBlock(BlockId::CpuId, block);
    }

    bool Acked(std::uint8_t code, std::vector<std::uint8_t> payload) {
        return Set(controller, code, 0x84, payload).parsed.ok();
    }
    bool WriteChunk(std::uint8_t index, std::uint8_t fill) {
        std::vector<std::uint8_t> payload(33, fill);
        payload[0] = index;
        return Acked(0xB3, payload);
    }
    bool ProgramPage(std::uint8_t page, std::uint8_t fill, bool erase = true) {
        const bool chunks = WriteChunk(0, fill) && WriteChunk(1, fill);
        const bool erased = !erase || Acked(0xB5, {page, 0});
        return chunks && erased && Acked(0xB6, {page, 0});
    }

    ManualClock clock;
    UsbController controller{ControllerFamily::Model84, clock};
};

TEST_F(ControllerBootloader, PagesAreProgrammedOnlyInTheBootloader) {
    EXPECT_FALSE(WriteChunk(0, 0x11));  // user mode: no such command
    Set(controller, 0x4E, 0, std::vector<std::uint8_t>{0});
    ASSERT_TRUE(controller.InBootloader());

    EXPECT_TRUE(ProgramPage(1, 0x5A));
    EXPECT_TRUE(Acked(0x74, {0x80, 0, 0, 0}));
    Set(controller, 0xBB, 0, std::vector<std::uint8_t>{0});

    const auto flash = controller.Flash();
    ASSERT_EQ(flash.size(), 256u);
    EXPECT_EQ(std::vector<std::uint8_t>(flash.begin(), flash.begin() + 64),
              std::vector<std::uint8_t>(64, 0xFF));
    EXPECT_EQ(std::vector<std::uint8_t>(flash.begin() + 64, flash.begin() + 128),
              std::vector<std::uint8_t>(64, 0x5A));
    EXPECT_EQ(controller.DownloadedLength(), 0x80u);
}

TEST_F(ControllerBootloader, WritingWithoutEraseOnlyClearsBits) {
    Set(controller, 0x4E, 0, std::vector<std::uint8_t>{0});
    ASSERT_TRUE(ProgramPage(0, 0xF0));
    ASSERT_TRUE(ProgramPage(0, 0x0F, /*erase=*/false));
    EXPECT_EQ(controller.Flash()[0], 0x00);
    ASSERT_TRUE(ProgramPage(0, 0x0F));
    EXPECT_EQ(controller.Flash()[0], 0x0F);
}

TEST_F(ControllerBootloader, ChunksAndPagesOutsideTheFlashAreNotAcknowledged) {
    Set(controller, 0x4E, 0, std::vector<std::uint8_t>{0});
    EXPECT_FALSE(WriteChunk(2, 0));        // 64-byte pages hold chunks 0 and 1
    EXPECT_FALSE(Acked(0xB3, {0, 1, 2}));  // short chunk
    EXPECT_FALSE(Acked(0xB5, {4, 0}));     // page 4 of 4
    EXPECT_FALSE(Acked(0xB6, {0, 1}));     // page 256
    EXPECT_FALSE(Acked(0xB6, {0}));        // no page index
    EXPECT_EQ(controller.Flash(), std::vector<std::uint8_t>(256, 0xFF));
}

}  // namespace
}  // namespace sim
