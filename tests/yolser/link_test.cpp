// The serial link under faults: commands and their replies, failed reads and reconnection, the
// idle check, the COM port switch and cleanup while the link is down.
#include <gtest/gtest.h>

#include <functional>

#include "serial_fixture.h"
#include "yol/command_packet.h"
#include "yol/driver_feature_report.h"
#include "yol/reports.h"
#include "yolser/commands.h"

namespace yolser::testing {
namespace {

using sim::SerialFault;
using sim::SerialFaultKind;

// Each test boots its own machine. Registry parameters are applied before PlugIn so bring-up reads
// them, and the controller's received log is cleared so bring-up traffic does not count.
class SerialLink : public ::testing::Test {
  protected:
    void Boot(SerialRig rig = {kWindows10, sim::SerialControllerKind::Standard, PortKind::Memory}) {
        m_ = std::make_unique<SerialMachine>(rig);
        for (const auto& [name, value] : parameters_)
            m_->SetParameter(name, value);
        m_->PlugIn();
        ASSERT_EQ(m_->Node()->State(), platform::pnp::DeviceState::Started);
        m_->Controller().ClearReceived();
    }
    // Get firmware version (0x32, selector 0x80) with the given tries; the time it took.
    std::pair<wdf::NTSTATUS, std::uint64_t> QueryVersion(int tries, std::uint8_t* reply) {
        std::uint8_t packet[yol::kCommandPacketSize];
        const std::size_t length = BuildCommandPacket(packet, 2, 0x32, 0x80, nullptr, 0);
        // The simulated clock is read around ExecuteCommand alone, so the time returned is only
        // the waiting done by the tries.
        const std::uint64_t start = m_->Machine().Clock().Now();
        const wdf::NTSTATUS status = ExecuteCommand(m_->Context(), packet, length, reply, tries);
        return {status, m_->Machine().Clock().Now() - start};
    }
    bool SetDriverFeature(std::uint8_t code, std::uint8_t argument) {
        // The command collection is opened with FILE_READ_ATTRIBUTES only, and the feature report
        // carries the driver's feature ID, the command code and one argument byte.
        HANDLE h = m_->Open(m_->CommandPath(), FILE_READ_ATTRIBUTES);
        std::uint8_t report[64] = {yol::kDriverFeatureId, code, argument};
        const bool ok = HidD_SetFeature(h, report, sizeof report);
        CloseHandle(h);
        return ok;
    }
    // One finger down: the touch reports the system saw for it.
    std::vector<SystemReport> TouchReports() {
        // Input is cleared first so the result holds only this finger's reports. 10 ms is enough
        // for the frame to reach the system.
        m_->ClearSystemInput();
        const sim::PointContact finger{0, 1000, 2000, 10, true};
        m_->Controller().SendContacts({&finger, 1});
        m_->Run(10);
        return m_->SystemReports();
    }
    bool TouchReaches() { return !TouchReports().empty(); }

    std::vector<std::pair<std::string, std::uint32_t>> parameters_;
    std::unique_ptr<SerialMachine> m_;
};

TEST_F(SerialLink, CommandTriesTakeAHundredAndFiftyMillisecondsEach) {
    Boot();
    struct Case {
        const char* what;
        SerialFault fault;
        bool succeeds;
        std::uint64_t ms;
    };
    // Each failed try costs 150 ms. A fault counted 1 spoils only the first try, so the command
    // ends at 150. A fault without a count spoils all three tries: 3 × 150 = 450. A prompt reply
    // takes no simulated time.
    const Case cases[] = {
        {"a prompt reply", SerialFault::Of(SerialFaultKind::JunkBetweenFrames, 1), true, 0},
        {"a wrong selector, then the reply", SerialFault::Of(SerialFaultKind::WrongSelector, 1),
         true, 150},
        {"a bad checksum, then the reply", SerialFault::Of(SerialFaultKind::BadChecksum, 1), true,
         150},
        {"L = 60 never frames", SerialFault::Of(SerialFaultKind::Length60), false, 450},
        {"silence", SerialFault::Of(SerialFaultKind::Silence), false, 450},
        {"a reply 120 ms late answers the second try",
         SerialFault::Of(SerialFaultKind::LateReply, 1).WithDelayUs(120000), true, 150},
    };
    for (const Case& c : cases) {
        m_->Controller().ClearFaults();
        m_->Controller().InjectFault(c.fault);
        std::uint8_t reply[64] = {};
        const auto [status, ms] = QueryVersion(3, reply);
        EXPECT_EQ(wdf::NT_SUCCESS(status), c.succeeds) << c.what;
        EXPECT_EQ(ms, c.ms) << c.what;
        if (c.succeeds) {
            EXPECT_EQ(reply[2], 0x32) << c.what;
        }
        // Faults are cleared and 500 ms run so that late or duplicate bytes from this case cannot
        // answer the next one.
        m_->Controller().ClearFaults();
        m_->Run(500);  // whatever was late has come and gone
    }
}

TEST_F(SerialLink, ALateDuplicateDoesNotAnswerTheNextCommand) {
    Boot();
    m_->Controller().InjectFault(
        SerialFault::Of(SerialFaultKind::DuplicateReply, 1).ForCode(0x32).WithDelayUs(20000));
    std::uint8_t reply[64] = {};
    ASSERT_TRUE(wdf::NT_SUCCESS(QueryVersion(1, reply).first));
    // The next command (get screen property) gets its own reply, not the version's duplicate.
    std::uint8_t packet[yol::kCommandPacketSize];
    const std::size_t length = BuildCommandPacket(packet, 2, 0x30, 0, nullptr, 0);
    // The 0x30 reply is held back 50 ms, so the version's duplicate, 20 ms late, arrives first and
    // must be skipped. reply[2] has to be 0x30, not 0x32.
    m_->Controller().InjectFault(
        SerialFault::Of(SerialFaultKind::LateReply, 1).ForCode(0x30).WithDelayUs(50000));
    ASSERT_TRUE(wdf::NT_SUCCESS(ExecuteCommand(m_->Context(), packet, length, reply, 1)));
    EXPECT_EQ(reply[2], 0x30);
    EXPECT_EQ(reply[4], 0);
}

TEST_F(SerialLink, ElevenFailedReadsReopenThePortFiveSecondsLater) {
    Boot();
    ASSERT_TRUE(TouchReaches());
    // Eleven failures exceed the tolerated count of ten. Reading stops, and the port is reopened
    // after COMRESETTIME, 5 s by default: 1000 + 4100 ms puts the check past that. The reopen also
    // resets the read error count to zero.
    m_->Memory()->FailReads(11);
    m_->Run(1000);
    EXPECT_FALSE(TouchReaches());  // reading has stopped
    m_->Run(4100);
    EXPECT_TRUE(TouchReaches());
    EXPECT_EQ(ReadErrorCount(m_->Context()), 0);
}

TEST_F(SerialLink, TenFailedReadsAreTolerated) {
    Boot();
    // Exactly ten failures stay within COMREADERRCOUNT, so touches keep arriving.
    m_->Memory()->FailReads(10);
    m_->Run(10);
    EXPECT_TRUE(TouchReaches());
}

TEST_F(SerialLink, CleanupDuringAReconnectStopsTheResetThread) {
    Boot();
    // The link is cut and left reconnecting for 7000 ms, so Unplug runs while the retry cycle is
    // active. The test passes if cleanup returns.
    m_->Memory()->Disconnect();
    m_->Run(7000);  // reconnecting: every 5 s the port is tried again and reads fail again
    m_->Unplug();
    SUCCEED();
}

TEST_F(SerialLink, ASilentControllerIsBroughtUpAgainByTheIdleCheck) {
    // SETMODETIME is 2 here instead of the default 60, so 4500 ms covers two idle checks.
    parameters_ = {{"SETMODETIME", 2}};
    Boot();
    m_->Controller().InjectFault(SerialFault::Of(SerialFaultKind::Silence));
    m_->Run(4500);  // two idle checks whose set-mode went unanswered
    EXPECT_GT(m_->Context().commandTimeouts, 3);
    m_->Controller().ClearFaults();
    m_->Controller().ClearReceived();
    m_->Run(2000);
    const auto codes = m_->Controller().ReceivedCodes();
    ASSERT_FALSE(codes.empty());
    // Once the controller answers again, the idle check's set-mode is followed by the whole
    // bring-up sequence from the first test, and the timeout count returns to zero.
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{0x71, 0x71, 0x03, 0x32, 0x30, 0x30, 0x2D, 0x2B,
                                                0x93, 0x71}));
    EXPECT_EQ(m_->Context().commandTimeouts, 0);
}

// A finger is down when the link to its controller is lost: it is reported lifted, once, since
// no frame of that controller will ever lift it.
TEST_F(SerialLink, AFingerDownWhenTheLinkIsLostIsLiftedOnce) {
    struct Case {
        const char* what;
        PortKind port;
        std::function<void()> lose;
        std::uint32_t ms;  // time to see it
    };
    const Case cases[] = {
        {"eleven reads fail", PortKind::Memory, [this] { m_->Memory()->FailReads(11); }, 1000},
        {"the controller falls silent past the idle check", PortKind::Pty,
         [this] { m_->Controller().InjectFault(SerialFault::Of(SerialFaultKind::Silence)); },
         125000},
        {"another port is chosen", PortKind::Memory,
         [this] { EXPECT_FALSE(SetDriverFeature(yol::kDriverCmdSwitchComPort, 2)); }, 1000},
    };
    // Each case boots a fresh machine with its own port kind. The finger down gives four reports,
    // whose bytes 3 to 6 hold its position. The loss must give four reports with byte 1 equal to
    // 6, byte 2 counting 0 to 3, and the same position.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot({kWindows10, sim::SerialControllerKind::Standard, c.port});
        const auto down = TouchReports();
        ASSERT_EQ(down.size(), 4u);
        ASSERT_EQ(down[0].bytes[1], 7);
        m_->ClearSystemInput();
        c.lose();
        m_->Run(c.ms);
        const auto lifted = m_->SystemReports();
        ASSERT_EQ(lifted.size(), 4u);
        for (std::size_t i = 0; i < lifted.size(); ++i) {
            EXPECT_EQ(lifted[i].bytes[1], 6) << i;
            EXPECT_EQ(lifted[i].bytes[2], i);
        }
        // Where the finger was.
        EXPECT_EQ(
            std::vector<std::uint8_t>(lifted[0].bytes.begin() + 3, lifted[0].bytes.begin() + 7),
            std::vector<std::uint8_t>(down[0].bytes.begin() + 3, down[0].bytes.begin() + 7));
        // A second equal wait adds nothing: the lift is reported once. Resetting m_ lets the next
        // case boot its own machine.
        m_->Run(c.ms);
        EXPECT_EQ(m_->SystemReports().size(), 4u);  // once
        m_.reset();
    }
}

TEST_F(SerialLink, ZeroResetAndIdlePeriodsTakeTheirDefaults) {
    // Zero read from the registry is replaced by the defaults, 5 s and 60 s. The two settings left
    // unset come out as 10 and 0.
    parameters_ = {{"COMRESETTIME", 0}, {"SETMODETIME", 0}};
    Boot();
    const SerialSettings& s = DriverContextOf(m_->Context())->serial;
    EXPECT_EQ(s.COMRESETTIME, 5u);
    EXPECT_EQ(s.SETMODETIME, 60u);
    EXPECT_EQ(s.COMREADERRCOUNT, 10u);
    EXPECT_EQ(s.SCREENTYPE, 0u);
}

TEST_F(SerialLink, ComPortSwitchAndBack) {
    Boot();
    auto second = std::make_shared<platform::serial::MemoryLineEnd>();
    ASSERT_NE(
        m_->Machine().Component<platform::serial::ComPorts>().AddPort(2, second->TakePortSide()),
        nullptr);
    sim::SerialController other(m_->Machine(), second, sim::SerialControllerKind::Standard);

    // Switching to the port already in use, or to port 0, is refused. Switching to 2 moves reading
    // over, so COM1's finger no longer reaches the system and COM2's does.
    EXPECT_FALSE(SetDriverFeature(yol::kDriverCmdSwitchComPort, 1));  // the port in use
    EXPECT_FALSE(SetDriverFeature(yol::kDriverCmdSwitchComPort, 0));
    ASSERT_TRUE(SetDriverFeature(yol::kDriverCmdSwitchComPort, 2));
    EXPECT_EQ(m_->Context().comNumber, 2);
    EXPECT_FALSE(TouchReaches());  // COM1's controller is no longer read
    m_->ClearSystemInput();
    const sim::PointContact finger{0, 1000, 2000, 10, true};
    other.SendContacts({&finger, 1});
    m_->Run(10);
    EXPECT_FALSE(m_->SystemReports().empty());

    ASSERT_TRUE(SetDriverFeature(yol::kDriverCmdSwitchComPort, 1));
    EXPECT_TRUE(TouchReaches());
}

TEST_F(SerialLink, SwitchToAMissingPortFailsAndKeepsTrying) {
    Boot();
    // The switch to the absent COM4 fails, but the driver keeps retrying. Once the port appears,
    // 5100 ms covers one 5 s retry, after which COM4's touches reach the system.
    EXPECT_FALSE(SetDriverFeature(yol::kDriverCmdSwitchComPort, 4));
    m_->Run(6000);
    auto fourth = std::make_shared<platform::serial::MemoryLineEnd>();
    ASSERT_NE(
        m_->Machine().Component<platform::serial::ComPorts>().AddPort(4, fourth->TakePortSide()),
        nullptr);
    sim::SerialController other(m_->Machine(), fourth, sim::SerialControllerKind::Standard);
    m_->Run(5100);
    m_->ClearSystemInput();
    const sim::PointContact finger{0, 1000, 2000, 10, true};
    other.SendContacts({&finger, 1});
    m_->Run(10);
    EXPECT_FALSE(m_->SystemReports().empty());
    m_->Unplug();
}

TEST_F(SerialLink, ACommandLongerThanItsReportIsRefusedUnsent) {
    Boot();
    HANDLE h = m_->Open(m_->CommandPath(), FILE_READ_ATTRIBUTES);
    // A length byte of 62 after a 4-byte header runs past the 64-byte report, so the command is
    // refused. The 200 ms run confirms nothing reaches the controller.
    std::uint8_t report[64] = {0xAA, 1, 0x2E, 62, 0};
    EXPECT_FALSE(HidD_SetFeature(h, report, sizeof report));
    CloseHandle(h);
    m_->Run(200);
    EXPECT_TRUE(m_->Controller().Received().empty());
}

}  // namespace
}  // namespace yolser::testing
