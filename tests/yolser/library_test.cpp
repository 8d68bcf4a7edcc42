// The device access library on both serial controllers: blocks read and written, settings and
// work mode, through the library's exports, the HID class, the serial driver and the line.
#include <gtest/gtest.h>

#include <cstring>

#include "devicelib/catalogue/first_generation_exports.h"
#include "serial_fixture.h"

namespace yolser::testing {
namespace {

yol::_YOL_CALIB_PARAS Params(std::uint8_t seed) {
    yol::_YOL_CALIB_PARAS params;
    for (std::size_t i = 0; i < sizeof params.bytes; ++i)
        params.bytes[i] = static_cast<std::uint8_t>(seed + i);
    return params;
}

class SerialLibrary : public ::testing::Test {
  protected:
    void Boot(sim::SerialControllerKind kind) {
        m_ = std::make_unique<SerialMachine>(SerialRig{kWindows10, kind, PortKind::Pty});
        m_->PlugIn();
        ASSERT_EQ(m_->Node()->State(), platform::pnp::DeviceState::Started);
        handle_ = m_->Open(m_->CommandPath());
        ASSERT_NE(handle_, INVALID_HANDLE_VALUE);
        m_->Controller().ClearReceived();
    }
    ~SerialLibrary() override {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    std::unique_ptr<SerialMachine> m_;
    HANDLE handle_ = nullptr;
};

TEST_F(SerialLibrary, StandardControllerTakesAndGivesBackTheCalibrationBlocks) {
    Boot(sim::SerialControllerKind::Standard);
    const auto params = Params(0x10);
    ASSERT_EQ(::SetCalibPara(handle_, params), 1);
    EXPECT_EQ(m_->Controller().ReceivedCodes(),
              (std::vector<std::uint8_t>{0x71, 0x2E, 0x2C, 0x71}));
    const auto x = m_->Controller().Commands().BlockBytes(sim::BlockId::CalibX);
    EXPECT_TRUE(std::equal(x.begin(), x.end(), params.bytes));
    EXPECT_EQ(m_->Controller().Commands().ControllerMode(), 0);
    // The driver keeps its copies too.
    EXPECT_EQ(std::memcmp(&m_->Context().calibY, params.bytes + 58, 58), 0);

    yol::_YOL_CALIB_PARAS back{};
    ASSERT_EQ(::GetCalibPara(handle_, &back), 1);
    EXPECT_EQ(std::memcmp(back.bytes, params.bytes, sizeof params.bytes), 0);
}

TEST_F(SerialLibrary, AlternateControllerKeepsTheBlocksInTheDriver) {
    Boot(sim::SerialControllerKind::Alternate);
    const auto params = Params(0x40);
    ASSERT_EQ(::SetCalibPara(handle_, params), 1);
    EXPECT_TRUE(m_->Controller().Received().empty());  // nothing reaches the controller
    yol::_YOL_CALIB_PARAS back{};
    ASSERT_EQ(::GetCalibPara(handle_, &back), 1);
    EXPECT_EQ(std::memcmp(back.bytes, params.bytes, sizeof params.bytes), 0);
}

}  // namespace
}  // namespace yolser::testing
