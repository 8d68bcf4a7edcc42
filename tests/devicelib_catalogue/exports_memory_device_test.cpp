// The first-generation exports on a memory-access controller (product id 0x89) through the HID
// class: no mode commands at all, and the blocks read and written as pages of its memory.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "devicelib/catalogue/first_generation_exports.h"
#include "memory_controller/memory_hid_device.h"
#include "platform/core/machine.h"
#include "platform/hid/hid_class.h"
#include "platform/hid/win32_hid.h"
#include "platform/pnp/pnp_manager.h"

namespace devicelib::catalogue::testing {
namespace {

using namespace platform::win32;

// The device's collections: touch screen, then the vendor collection of report 0x52.
constexpr std::size_t kVendorCollection = 1;
// Where the X and Y blocks live: page 3, offsets 64 and 0; a frame carries 52 bytes.
constexpr std::size_t kCalibPage = 3;
constexpr std::size_t kCalibXOffset = 64;
constexpr std::size_t kCalibYOffset = 0;
constexpr std::size_t kFrameData = 52;

class MemoryDeviceExports : public ::testing::Test {
  protected:
    MemoryDeviceExports() {
        device_ = sim::MemoryHidDevice::Attach(machine_);
        const auto interfaces = machine_.Component<platform::pnp::PnpManager>().Interfaces(
            platform::hid::kHidInterfaceGuid);
        handle_ = CreateFileA(interfaces.at(kVendorCollection).path.c_str(),
                              GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
        Memory().ClearLog();
    }
    ~MemoryDeviceExports() override { CloseHandle(handle_); }

    sim::MemoryController& Memory() { return device_->Controller(); }

    // The op byte of every frame the host handed down (reads are answered in place, writes are
    // acknowledged by reads of a cleared frame, op 0); a mode command would travel as its code.
    std::vector<std::uint8_t> Ops() {
        std::vector<std::uint8_t> ops;
        for (const auto& transfer : Memory().Log()) {
            ops.push_back(transfer.request.at(6));
        }
        return ops;
    }

    platform::Machine machine_;
    platform::MachineScope scope_{machine_};
    std::unique_ptr<sim::MemoryHidDevice> device_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

TEST_F(MemoryDeviceExports, ModeCallsSucceedWithoutAnyTransfer) {
    EXPECT_EQ(SetMode(handle_, 1), 1);
    std::uint8_t mode = 0xEE;
    EXPECT_EQ(GetMode(handle_, &mode), 1);
    EXPECT_TRUE(Memory().Log().empty());
}

TEST_F(MemoryDeviceExports, CalibrationBlocksAreMemoryPagesWithoutModeTraffic) {
    std::vector<std::uint8_t> x(kFrameData);
    std::vector<std::uint8_t> y(kFrameData);
    std::iota(x.begin(), x.end(), std::uint8_t{0x10});
    std::iota(y.begin(), y.end(), std::uint8_t{0x80});
    Memory().Write(kCalibPage, kCalibXOffset, x);
    Memory().Write(kCalibPage, kCalibYOffset, y);

    yol::_YOL_CALIB_PARAS params;
    std::memset(&params, 0xEE, sizeof params);
    ASSERT_EQ(GetCalibPara(handle_, &params), 1);
    EXPECT_TRUE(std::equal(x.begin(), x.end(), params.bytes));
    EXPECT_TRUE(std::equal(y.begin(), y.end(), params.bytes + 58));
    // A frame carries 52 bytes: the rest of each 58-byte block is left as it was.
    EXPECT_EQ(params.bytes[kFrameData], 0xEE);
    EXPECT_EQ(params.bytes[58 + kFrameData], 0xEE);
    EXPECT_EQ(Ops(), (std::vector<std::uint8_t>{0xC0, 0xC0}));

    Memory().ClearLog();
    for (std::size_t i = 0; i < sizeof params.bytes; ++i) {
        params.bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    ASSERT_EQ(SetCalibPara(handle_, params), 1);
    EXPECT_EQ(Ops(), (std::vector<std::uint8_t>{0xC1, 0x00, 0xC1, 0x00}));
    const auto storedX = Memory().Read(kCalibPage, kCalibXOffset, kFrameData);
    EXPECT_TRUE(std::equal(storedX.begin(), storedX.end(), params.bytes));
    const auto storedY = Memory().Read(kCalibPage, kCalibYOffset, kFrameData);
    EXPECT_TRUE(std::equal(storedY.begin(), storedY.end(), params.bytes + 58));
}

}  // namespace
}  // namespace devicelib::catalogue::testing
