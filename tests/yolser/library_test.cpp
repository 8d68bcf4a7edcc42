// The device access library on both serial controllers: blocks read and written, settings and
// work mode, through the library's exports, the HID class, the serial driver and the line.
#include <gtest/gtest.h>

#include <cstring>

#include "devicelib/catalogue/catalogue_exports.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "player/touch_script.h"
#include "serial/serial_faults.h"
#include "serial_fixture.h"
#include "yol/command_packet.h"
#include "yol/driver_feature_report.h"
#include "yol/key_layout.h"
#include "yol/work_mode.h"
#include "yolser/commands.h"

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
    // Feature 0x55 code 32: the driver switches to COM `port`.
    bool SwitchComPort(std::uint8_t port) {
        std::uint8_t report[64] = {yol::kDriverReportId, yol::kDriverCmdSwitchComPort, port};
        return SetFeature1(handle_, report) == 1;
    }
    std::unique_ptr<SerialMachine> m_;
    HANDLE handle_ = nullptr;
};

constexpr sim::SerialControllerKind kBothControllers[] = {sim::SerialControllerKind::Standard,
                                                          sim::SerialControllerKind::Alternate};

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

TEST_F(SerialLibrary, AKeyLayoutWriteLeavesTheAlternateControllersYBlock) {
    Boot(sim::SerialControllerKind::Alternate);
    // Blocks the store keeps whole across a restart: twelve floats, then zeros.
    yol::_YOL_CALIB_PARAS params{};
    for (std::size_t i = 0; i < 12; ++i) {
        params.classic.x.SetFloat(i, 0.5f + static_cast<float>(i));
        params.classic.y.SetFloat(i, -2.25f * static_cast<float>(i + 1));
    }
    // The library's two-block write: 0x15 selector 0, then selector 1 at once.
    ASSERT_EQ(::Set_Calib_Params(handle_, params.bytes, params.bytes + 58), 1);
    EXPECT_EQ(std::memcmp(&m_->Context().calibY, params.bytes + 58, 58), 0);
    // A key-layout write is 0x15 selector 1 alone: the Y block stays, here and in the store.
    yol::KeyLayout layout{};
    layout.nLayoutIndex = 7;
    layout.nCountEdge = 2;
    ASSERT_EQ(::Set_KeyLayout_Config(handle_, &layout), 1);
    EXPECT_EQ(std::memcmp(&m_->Context().calibY, params.bytes + 58, 58), 0);
    m_->Unplug();
    m_->PlugIn();
    ASSERT_EQ(m_->Node()->State(), platform::pnp::DeviceState::Started);
    EXPECT_EQ(std::memcmp(&m_->Context().calibY, params.bytes + 58, 58), 0);
}

// While a finger is down the controller streams a touch frame every 10 ms; with the replies late,
// several arrive between each command and its reply. Only the reply answers: the library's block
// read and the driver's own command both get the controller's blocks, never a touch frame.
TEST_F(SerialLibrary, TouchFramesStreamingDuringACommandDoNotAnswerIt) {
    Boot(sim::SerialControllerKind::Standard);
    const auto params = Params(0x30);
    ASSERT_EQ(::SetCalibPara(handle_, params), 1);
    const sim::player::FingerStep down{0, 0, 60.0, 40.0, sim::player::FingerAction::Down};
    const auto build = sim::player::BuildTouchScript({&down, 1});
    ASSERT_TRUE(build.ok) << build.error;
    m_->Controller().Play(build.script);
    m_->Run(50);
    for (const std::uint8_t code : {std::uint8_t{0x2D}, std::uint8_t{0x2B}})
        m_->Controller().InjectFault(sim::SerialFault::Of(sim::SerialFaultKind::LateReply)
                                         .ForCode(code)
                                         .WithDelayUs(40000));
    m_->ClearSystemInput();

    yol::_YOL_CALIB_PARAS back{};
    ASSERT_EQ(::GetCalibPara(handle_, &back), 1);
    EXPECT_EQ(std::memcmp(back.bytes, params.bytes, sizeof params.bytes), 0);

    std::uint8_t packet[yol::kCommandPacketSize];
    const std::size_t length = BuildCommandPacket(packet, 2, 0x2D, 0x80, nullptr, 0);
    std::uint8_t reply[64] = {};
    ASSERT_TRUE(wdf::NT_SUCCESS(ExecuteCommand(m_->Context(), packet, length, reply, 1)));
    EXPECT_EQ(reply[1], 0x12);
    EXPECT_EQ(reply[2], 0x2D);
    EXPECT_EQ(std::memcmp(reply + 5, params.bytes, 58), 0);

    // The touch frames did stream all along: the system kept taking the finger's reports.
    EXPECT_GE(m_->SystemReports().size(), 8u);
    m_->Controller().ClearFaults();
}

TEST_F(SerialLibrary, SettingsAndWorkModeOnBothControllers) {
    for (const sim::SerialControllerKind kind : kBothControllers) {
        SCOPED_TRACE(kind == sim::SerialControllerKind::Standard ? "standard" : "alternate");
        Boot(kind);
        yol::DriverConfig settings{};
        ASSERT_EQ(::Get_DriverConfig(handle_, &settings), 1);
        EXPECT_EQ(settings.Mode, yol::DefaultDriverConfig().Mode);
        settings.Mode = 1;
        settings.RightClickTime = 1234;
        ASSERT_EQ(::Set_DriverConfig(handle_, &settings), 1);
        yol::DriverConfig back{};
        ASSERT_EQ(::Get_DriverConfig(handle_, &back), 1);
        EXPECT_EQ(back.Mode, 1);
        EXPECT_EQ(+back.RightClickTime, 1234u);
        EXPECT_EQ(+SettingsOf(*DriverContextOf(m_->Context())).RightClickTime, 1234u);
        EXPECT_TRUE(m_->Controller().Received().empty());  // the driver's own

        const auto calibration = static_cast<std::uint8_t>(yol::WorkMode::Calibration);
        ASSERT_EQ(::Set_WorkMode(handle_, calibration, 0), 1);
        std::uint8_t mode = 0;
        ASSERT_EQ(::Get_WorkMode(handle_, &mode), 1);
        EXPECT_EQ(mode, calibration);
        EXPECT_EQ(::Set_WorkMode(handle_, 0xF6, 0), 0);  // refused unsent
        ASSERT_EQ(::Get_WorkMode(handle_, &mode), 1);
        EXPECT_EQ(mode, calibration);
        CloseHandle(handle_);
        handle_ = nullptr;
        m_.reset();
    }
}

TEST_F(SerialLibrary, ComSwitchAndBackOnBothControllers) {
    for (const sim::SerialControllerKind kind : kBothControllers) {
        SCOPED_TRACE(kind == sim::SerialControllerKind::Standard ? "standard" : "alternate");
        Boot(kind);
        auto second = std::make_shared<platform::serial::MemoryLineEnd>();
        ASSERT_NE(m_->Machine().Component<platform::serial::ComPorts>().AddPort(
                      2, second->TakePortSide()),
                  nullptr);
        auto other = std::make_unique<sim::SerialController>(m_->Machine(), second, kind);
        EXPECT_FALSE(SwitchComPort(1));  // the port in use
        ASSERT_TRUE(SwitchComPort(2));
        EXPECT_EQ(m_->Context().comNumber, 2);
        // The library's blocks now go to COM2's controller.
        const auto params = Params(0x20);
        ASSERT_EQ(::SetCalibPara(handle_, params), 1);
        yol::_YOL_CALIB_PARAS back{};
        ASSERT_EQ(::GetCalibPara(handle_, &back), 1);
        EXPECT_EQ(std::memcmp(back.bytes, params.bytes, sizeof params.bytes), 0);
        if (kind == sim::SerialControllerKind::Standard) {
            const auto x = other->Commands().BlockBytes(sim::BlockId::CalibX);
            EXPECT_TRUE(std::equal(x.begin(), x.end(), params.bytes));
            EXPECT_TRUE(m_->Controller().Received().empty());
        }
        ASSERT_TRUE(SwitchComPort(1));
        EXPECT_EQ(m_->Context().comNumber, 1);
        std::uint8_t mode = 0;
        EXPECT_EQ(::Get_WorkMode(handle_, &mode), 1);
        CloseHandle(handle_);
        handle_ = nullptr;
        other.reset();
        m_.reset();
    }
}

}  // namespace
}  // namespace yolser::testing
