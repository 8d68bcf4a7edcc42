// Raw flash access of the Windows 8 family through the USB driver to the controller's arrays.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "devicelib/firmware/win8_flash.h"
#include "devicelib/firmware/win8_flash_exports.h"
#include "devicelib/transport/hid_command_channel.h"
#include "support/yolusb_machine.h"

namespace devicelib::testing {
namespace {

using sim::ControllerFamily;
using sim::Fault;
using sim::FaultKind;
using sim::FlashArrayId;

constexpr std::uint16_t kWin8ProductId = 0x8F;

// Byte i is seed + i * 7, wrapping at 256, so different seeds give distinguishable data.
std::vector<std::uint8_t> Data(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return bytes;
}

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t at,
                                std::size_t count) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + count)};
}

// The real channel on the handle, noting the percentage each time a command goes down.
class PercentWatch final : public CommandChannel {
  public:
    // Keeps a reference to the caller's percent, so that variable must outlive the watch. Every
    // call is forwarded to a HidCommandChannel on the same handle.
    PercentWatch(DeviceHandle handle, const std::uint32_t& percent)
        : channel_(handle), percent_(percent) {}
    std::optional<DeviceIdentity> ReadAttributes() override { return channel_.ReadAttributes(); }
    bool SetFeature(FrameBytes frame) override {
        // Records the percentage before each SetFeature, but only when it differs from the last
        // one recorded.
        if (seen_.empty() || seen_.back() != percent_) {
            seen_.push_back(percent_);
        }
        return channel_.SetFeature(frame);
    }
    bool GetFeature(FrameBytes frame) override { return channel_.GetFeature(frame); }
    void Pause(std::uint32_t ms) override { channel_.Pause(ms); }
    const std::vector<std::uint32_t>& Seen() const { return seen_; }

  private:
    HidCommandChannel channel_;
    const std::uint32_t& percent_;
    std::vector<std::uint32_t> seen_;
};

class Win8Flash : public YolUsbMachine {
  protected:
    sim::UsbController& Controller() {
        // Each call attaches a new controller with the Windows 8 product id, so a test calls it
        // once and keeps the reference.
        return Attach(ControllerFamily::Model84, kWin8ProductId).Controller();
    }
    static std::vector<sim::ReceivedCommand> OfCode(const sim::UsbController& controller,
                                                    std::uint8_t code) {
        std::vector<sim::ReceivedCommand> commands;
        for (const auto& command : controller.ReceivedCommands()) {
            if (command.code == code) {
                commands.push_back(command);
            }
        }
        return commands;
    }
};

TEST_F(Win8Flash, A8FalseRoundTripPadsTheLastUnit) {
    auto& controller = Controller();
    const auto data = Data(300, 3);
    std::uint32_t percent = 7;
    // 300 bytes take two 256-byte units of eight 32-byte chunks each, so 16 chunks with code 0xE8
    // after a single 0xEC.
    ASSERT_EQ(Win8_WriteA8FALSE(handle_, 0x10000, data.data(), 300, &percent, 1), 1);
    EXPECT_EQ(percent, 100u);
    EXPECT_EQ(OfCode(controller, 0xEC).size(), 1u);
    const auto chunks = OfCode(controller, 0xE8);
    ASSERT_EQ(chunks.size(), 16u);
    // Chunk 1 of the second unit: bytes 288..299, then zeros.
    std::vector<std::uint8_t> expected{1};
    const auto tail = Slice(data, 288, 12);
    expected.insert(expected.end(), tail.begin(), tail.end());
    // The payload is chunk index 1 followed by 32 data bytes: the 12 bytes 288..299, then 20
    // zeros.
    expected.resize(33, 0);
    EXPECT_EQ(chunks[9].payload, expected);
    const auto flash = controller.FlashArrayBytes(FlashArrayId::A8False);
    EXPECT_EQ(Slice(flash, 0x10000, 300), data);
    // The second unit is written whole: bytes 300..511 of the range (212 bytes) hold zeros.
    EXPECT_EQ(Slice(flash, 0x10000 + 300, 212), std::vector<std::uint8_t>(212, 0));
    EXPECT_EQ(controller.ControllerMode(), 0);

    std::vector<std::uint8_t> back(300, 0xEE);
    const std::uint32_t length = 300;
    ASSERT_EQ(Win8_ReadA8FALSE(handle_, 0x10000, back.data(), &length, &percent), 1);
    EXPECT_EQ(back, data);
    EXPECT_EQ(percent, 100u);
}

TEST_F(Win8Flash, M3FlashErasesEachKilobyteAndReadsThePartOfTheLastUnitAsked) {
    auto& controller = Controller();
    const auto data = Data(1500, 9);
    ASSERT_EQ(Win8_WriteM3FLASH(handle_, 0x2000, data.data(), 1500, nullptr), 1);
    const auto erases = OfCode(controller, 0xF2);
    ASSERT_EQ(erases.size(), 2u);
    // Each kilobyte gets its own erase; the second one's payload is address 0x2400 (0x2000 +
    // 0x400), least significant byte first.
    EXPECT_EQ(erases[1].payload, (std::vector<std::uint8_t>{0x00, 0x24, 0, 0}));
    EXPECT_EQ(OfCode(controller, 0xF3).size(), 2u);

    controller.ClearLog();
    std::vector<std::uint8_t> back(1500);
    const std::uint32_t length = 1500;
    ASSERT_EQ(Win8_ReadM3FLASH(handle_, 0x2000, back.data(), &length, nullptr), 1);
    EXPECT_EQ(back, data);
    EXPECT_EQ(OfCode(controller, 0xF4).size(), 2u);
    // Reading 1500 bytes takes 32 chunks for the first kilobyte and 15 for the remaining 476 bytes
    // (14 * 32 = 448 is too few).
    EXPECT_EQ(OfCode(controller, 0xF1).size(), 32u + 15u);
}

TEST_F(Win8Flash, PercentagesOfATwoUnitWrite) {
    Controller();
    const auto data = Data(512, 1);
    std::uint32_t percent = 0;
    PercentWatch watch(handle_, percent);
    ASSERT_TRUE(
        firmware::WriteFlash(watch, firmware::kA8FalseCodes, 0, data.data(), 512, &percent, false));
    // Across the two 256-byte units the percentage rises in quarters, and each value is seen when
    // a SetFeature goes down.
    EXPECT_EQ(watch.Seen(), (std::vector<std::uint32_t>{0, 25, 50, 75, 100}));
}

TEST_F(Win8Flash, EmptyWrites) {
    auto& controller = Controller();
    std::uint32_t percent = 0;
    const std::uint8_t byte = 0;
    // An empty write with final argument 1 fails and one with final argument 0 succeeds; every
    // call sets percent to 100.
    EXPECT_EQ(Win8_WriteA8FALSE(handle_, 0, &byte, 0, &percent, 1), 0);
    EXPECT_EQ(percent, 100u);
    EXPECT_EQ(Win8_WriteM3FLASH(handle_, 0, &byte, 0, &percent), 0);
    percent = 0;
    EXPECT_EQ(Win8_WriteA8FALSE(handle_, 0, &byte, 0, &percent, 0), 1);
    EXPECT_EQ(percent, 100u);
    for (const auto& command : controller.ReceivedCommands()) {
        // Empty writes send the controller nothing but 0x71 commands.
        EXPECT_EQ(command.code, 0x71);
    }
    EXPECT_EQ(controller.ControllerMode(), 0);
}

TEST_F(Win8Flash, NullOutputsAreRefusedWithoutTraffic) {
    auto& controller = Controller();
    std::uint32_t percent = 0;
    std::vector<std::uint8_t> out(64);
    const std::uint32_t length = 64;
    // A refused call still sets percent to 100 when percent is given.
    EXPECT_EQ(Win8_ReadA8FALSE(handle_, 0, nullptr, &length, &percent), 0);
    EXPECT_EQ(percent, 100u);
    EXPECT_EQ(Win8_ReadM3FLASH(handle_, 0, out.data(), nullptr, nullptr), 0);
    EXPECT_EQ(Win8_WriteA8FALSE(nullptr, 0, out.data(), 64, &percent, 1), 0);
    // None of the first three refusals reaches the controller.
    EXPECT_TRUE(controller.ReceivedCommands().empty());
    EXPECT_EQ(Win8_WriteM3FLASH(handle_, 0, nullptr, 64, &percent), 0);
    EXPECT_EQ(percent, 100u);
    EXPECT_EQ(controller.ControllerMode(), 0);
}

// A write without data is refused before the erase: what the flash holds stays.
TEST_F(Win8Flash, WriteWithoutDataLeavesTheFlashAsItWas) {
    auto& controller = Controller();
    const auto data = Data(1024, 13);
    ASSERT_EQ(Win8_WriteM3FLASH(handle_, 0, data.data(), 1024, nullptr), 1);
    ASSERT_EQ(Win8_WriteA8FALSE(handle_, 0, data.data(), 256, nullptr, 1), 1);
    controller.ClearLog();
    std::uint32_t percent = 0;
    EXPECT_EQ(Win8_WriteM3FLASH(handle_, 0, nullptr, 1024, &percent), 0);
    EXPECT_EQ(percent, 100u);
    EXPECT_EQ(Win8_WriteA8FALSE(handle_, 0, nullptr, 256, &percent, 1), 0);
    EXPECT_TRUE(OfCode(controller, 0xF2).empty());
    EXPECT_TRUE(OfCode(controller, 0xEC).empty());
    EXPECT_EQ(Slice(controller.FlashArrayBytes(FlashArrayId::M3Flash), 0, 1024), data);
    EXPECT_EQ(Slice(controller.FlashArrayBytes(FlashArrayId::A8False), 0, 256),
              Slice(data, 0, 256));
    EXPECT_EQ(controller.ControllerMode(), 0);
}

TEST_F(Win8Flash, ReplyForAnotherChunkFailsTheRead) {
    auto& controller = Controller();
    const auto data = Data(256, 5);
    ASSERT_EQ(Win8_WriteA8FALSE(handle_, 0, data.data(), 256, nullptr, 1), 1);
    // The third 0xE9 reply carries the wrong chunk index. The read fails after copying the first
    // two chunks (64 bytes), and the third chunk's 32 bytes come back as zeros instead of the 0xEE
    // fill.
    controller.InjectFault(Fault::Of(FaultKind::WrongChunkIndex).ForCode(0xE9).OnNth(3));
    std::vector<std::uint8_t> back(256, 0xEE);
    const std::uint32_t length = 256;
    std::uint32_t percent = 0;
    EXPECT_EQ(Win8_ReadA8FALSE(handle_, 0, back.data(), &length, &percent), 0);
    EXPECT_EQ(percent, 100u);
    EXPECT_EQ(Slice(back, 0, 64), Slice(data, 0, 64));
    EXPECT_EQ(Slice(back, 64, 32), std::vector<std::uint8_t>(32, 0));

    // A write whose read-back loses a chunk does not compare equal.
    controller.InjectFault(Fault::Of(FaultKind::WrongChunkIndex).ForCode(0xE9).OnNth(2));
    // A wrong index in the second 0xE9 reply of the write's read-back makes the write return 0.
    EXPECT_EQ(Win8_WriteA8FALSE(handle_, 0, data.data(), 256, nullptr, 1), 0);
    EXPECT_EQ(controller.ControllerMode(), 0);
}

TEST_F(Win8Flash, LongChunkReplyCopiesOnlyItsThirtyTwoBytes) {
    auto& controller = Controller();
    const auto data = Data(1024, 11);
    ASSERT_EQ(Win8_WriteM3FLASH(handle_, 0, data.data(), 1024, nullptr), 1);
    // Each 0xF1 reply carries 20 extra bytes. The 40-byte buffer still receives exactly bytes
    // 0..39: one whole chunk and eight bytes of the next.
    controller.InjectFault(Fault::Of(FaultKind::LongReply).ForCode(0xF1).WithBytes(20));
    std::vector<std::uint8_t> back(40, 0xEE);
    const std::uint32_t length = 40;
    ASSERT_EQ(Win8_ReadM3FLASH(handle_, 0, back.data(), &length, nullptr), 1);
    EXPECT_EQ(back, Slice(data, 0, 40));
}

}  // namespace
}  // namespace devicelib::testing
