// Touch frames of the serial controllers become the touch, mouse and calibration-mode reports
// the system and programs read.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/thread.h"
#include "serial_fixture.h"
#include "yol/driver_feature_report.h"
#include "yol/reports.h"
#include "yol/work_mode.h"

namespace yolser::testing {
namespace {

constexpr sim::PointContact Finger(std::uint8_t id, bool down = true) {
    return {id, static_cast<std::int16_t>(1000 + 3000 * id), 2000, 10, down};
}

class SerialReports : public ::testing::Test {
  protected:
    void Boot(platform::WindowsVersion version,
              sim::SerialControllerKind kind = sim::SerialControllerKind::Standard,
              PortKind port = PortKind::Memory) {
        m_ = std::make_unique<SerialMachine>(SerialRig{version, kind, port});
        m_->PlugIn();
        ASSERT_EQ(m_->Node()->State(), platform::pnp::DeviceState::Started);
        m_->ClearSystemInput();
    }
    std::vector<SystemReport> Send(std::vector<sim::PointContact> contacts) {
        m_->Controller().SendContacts(contacts);
        m_->Run(10);
        return m_->SystemReports();
    }
    void SetWorkMode(std::uint8_t mode) {
        HANDLE h = m_->Open(m_->CommandPath(), FILE_READ_ATTRIBUTES);
        std::uint8_t report[64] = {yol::kDriverFeatureId, yol::kDriverCmdWorkMode, mode};
        ASSERT_TRUE(HidD_SetFeature(h, report, sizeof report));
        CloseHandle(h);
    }
    std::unique_ptr<SerialMachine> m_;
};

TEST_F(SerialReports, OneFingerInTouchModeIsAlwaysFourReports) {
    for (const PortKind port : {PortKind::Memory, PortKind::Pty}) {
        SCOPED_TRACE(port == PortKind::Pty ? "pty" : "memory");
        Boot(kWindows10, sim::SerialControllerKind::Standard, port);
        ASSERT_EQ(m_->Context().workMode, static_cast<std::uint8_t>(yol::WorkMode::Touch));
        const auto reports = Send({Finger(0)});
        ASSERT_EQ(reports.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(reports[i].usage, 0x04);
            ASSERT_EQ(reports[i].bytes.size(), 12u);
            EXPECT_EQ(reports[i].bytes[2], i);                // contact id
            EXPECT_EQ(reports[i].bytes[11], i == 0 ? 4 : 0);  // contact count
            EXPECT_EQ(reports[i].bytes[1], i == 0 ? 7 : 6);
        }
        m_.reset();
    }
}

// A program reads the contact-count feature on the touch collection over a pseudo-terminal: one
// contact and mouse mode kept on the alternate controller, four and touch mode on the standard.
TEST_F(SerialReports, ContactCountFeatureAnswersByController) {
    struct Case {
        const char* what;
        sim::SerialControllerKind kind;
        std::uint8_t count;
        yol::WorkMode mode;
    };
    const Case cases[] = {
        {"alternate", sim::SerialControllerKind::Alternate, 1, yol::WorkMode::Mouse},
        {"standard", sim::SerialControllerKind::Standard, 4, yol::WorkMode::Touch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot(kWindows10, c.kind, PortKind::Pty);
        SetWorkMode(static_cast<std::uint8_t>(yol::WorkMode::Mouse));
        HANDLE touch = m_->Open(m_->PathOf(0x0D, 0x04), FILE_READ_ATTRIBUTES);
        ASSERT_NE(touch, INVALID_HANDLE_VALUE);
        std::uint8_t feature[2] = {yol::kContactCountMaxFeatureId, 0};
        ASSERT_TRUE(HidD_GetFeature(touch, feature, sizeof feature));
        CloseHandle(touch);
        EXPECT_EQ(feature[1], c.count);
        EXPECT_EQ(m_->Context().workMode, static_cast<std::uint8_t>(c.mode));
        m_.reset();
    }
}

TEST_F(SerialReports, FourContactsInTwoFramesReportOnceAfterTheSecond) {
    Boot(kWindows10);
    const auto reports = Send({Finger(0), Finger(1), Finger(2), Finger(3)});
    ASSERT_EQ(reports.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(reports[i].bytes[1], 7) << i;
    // The next single frame starts afresh: one finger down, the others lifted.
    m_->ClearSystemInput();
    const auto next = Send({Finger(0)});
    ASSERT_EQ(next.size(), 4u);
    EXPECT_EQ(next[0].bytes[1], 7);
    EXPECT_EQ(next[3].bytes[1], 6);
}

// Four fingers down on a pseudo-terminal, one frame of a burst corrupted on the line: the burst
// is incomplete, so the fingers it does not name keep their place; none is lifted.
TEST_F(SerialReports, ACorruptedFrameOfAFourContactBurstLiftsNoFinger) {
    const struct {
        const char* what;
        int framesBefore;
    } cases[] = {{"its first frame", 0}, {"its second frame", 1}};
    const std::vector<sim::PointContact> four = {Finger(0), Finger(1), Finger(2), Finger(3)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Boot(kWindows10, sim::SerialControllerKind::Standard, PortKind::Pty);
        ASSERT_EQ(Send(four).size(), 4u);
        m_->Controller().InjectFault(
            sim::SerialFault::Of(sim::SerialFaultKind::BadTouchChecksum, 1).After(c.framesBefore));
        for (int burst = 0; burst < 3; ++burst)
            Send(four);
        const auto reports = m_->SystemReports();
        ASSERT_GE(reports.size(), 12u);
        EXPECT_EQ(reports.size() % 4, 0u);
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].bytes[1], 7) << "report " << i;  // touching
            EXPECT_EQ(reports[i].bytes[2], i % 4) << "report " << i;
        }
        m_.reset();
    }
}

// A program switches the work mode back and forth on a thread of its own (and Windows reads the
// contact count, which sets touch mode) while the controller streams a finger's frames: every
// change lands between two frames, so each frame makes the reports of one mode.
TEST_F(SerialReports, WorkModeChangesLandBetweenStreamingFrames) {
    Boot(kWindows10, sim::SerialControllerKind::Standard, PortKind::Pty);
    HANDLE config = m_->Open(m_->CommandPath(), FILE_READ_ATTRIBUTES);
    HANDLE touch = m_->Open(m_->PathOf(0x0D, 0x04), FILE_READ_ATTRIBUTES);
    ASSERT_NE(config, INVALID_HANDLE_VALUE);
    ASSERT_NE(touch, INVALID_HANDLE_VALUE);
    std::atomic<bool> streaming{true};
    std::atomic<int> switches{0};
    platform::Thread program("work mode switches", [&] {
        // It never waits for the machine's time: time goes on while it runs.
        platform::Clock::ExternalWait untimed(m_->Machine().Clock());
        while (streaming.load()) {
            std::uint8_t mouse[64] = {yol::kDriverFeatureId, yol::kDriverCmdWorkMode,
                                      static_cast<std::uint8_t>(yol::WorkMode::Mouse)};
            std::uint8_t count[2] = {yol::kContactCountMaxFeatureId, 0};
            if (HidD_SetFeature(config, mouse, sizeof mouse) &&
                HidD_GetFeature(touch, count, sizeof count))
                switches.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i) {
        const sim::PointContact finger{0, static_cast<std::int16_t>(1000 + 10 * i), 2000, 10, true};
        m_->Controller().SendContacts({&finger, 1});
        m_->Run(5);
    }
    streaming = false;
    program.Join();
    CloseHandle(touch);
    CloseHandle(config);
    EXPECT_GT(switches.load(), 0);
    std::size_t touchReports = 0;
    std::size_t mouseReports = 0;
    for (const auto& r : m_->SystemReports())
        ++(r.usage == 0x04 ? touchReports : mouseReports);
    EXPECT_EQ(touchReports % 4, 0u);  // whole frames of touch reports
    EXPECT_GT(touchReports + mouseReports, 0u);
}

TEST_F(SerialReports, CalibrationModeOnWindows7SendsPlainTouchReports) {
    Boot(kWindows7);
    SetWorkMode(static_cast<std::uint8_t>(yol::WorkMode::Calibration));
    const auto reports = Send({Finger(0)});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].usage, 0x04);
    ASSERT_EQ(reports[0].bytes.size(), 12u);
    EXPECT_EQ(reports[0].bytes[1], 7);
    EXPECT_EQ(reports[0].bytes[3] | reports[0].bytes[4] << 8, 1000);  // uncalibrated
}

TEST_F(SerialReports, CalibrationModeOnWindows8WrapsEachContact) {
    Boot(kWindows8);
    HANDLE vendor = m_->Open(m_->PathOf(0xFF00, 0x01));
    ASSERT_NE(vendor, INVALID_HANDLE_VALUE);
    SetWorkMode(static_cast<std::uint8_t>(yol::WorkMode::Calibration));
    EXPECT_TRUE(Send({Finger(0)}).empty());  // nothing on the touch collection
    std::vector<std::uint8_t> buffer(2048);
    DWORD read = 0;
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(ReadFile(vendor, buffer.data(), 2048, &read, &overlapped));
    EXPECT_EQ(read, 2048u);
    EXPECT_EQ(buffer[0], 0x36);
    EXPECT_EQ(buffer[1], 12);
    EXPECT_EQ(buffer[2], 0x30);
    EXPECT_EQ(buffer[3], 7);
    CloseHandle(overlapped.hEvent);
    CloseHandle(vendor);
}

TEST_F(SerialReports, AlternateTouchMovesTheMouse) {
    Boot(kWindows10, sim::SerialControllerKind::Alternate);
    for (int i = 0; i < 40; ++i) {
        m_->Controller().SendAltTouch(i == 0 ? 0x81 : 0x82, 1000, 2000);
        m_->Run(10);
    }
    m_->Controller().SendAltTouch(0x80, 1000, 2000);
    m_->Run(10);
    const auto reports = m_->SystemReports();
    ASSERT_GE(reports.size(), 2u);
    for (const auto& r : reports)
        EXPECT_EQ(r.usage, 0x02);            // the mouse collection
    EXPECT_EQ(reports.front().bytes[1], 1);  // left button down after settling
    EXPECT_EQ(reports.back().bytes[1], 0);   // released at the lift
}

}  // namespace
}  // namespace yolser::testing
