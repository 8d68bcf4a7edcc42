// Click on touch (Mode 0) and click on release (Mode 1) end to end: the settings and work mode set
// through the library, touch frames from the simulated controller over a pseudo-terminal, and the
// mouse reports the system's own reader took. Each case is a touch script and the reports it must
// give, written as "t<ms>:<buttons>,<buttons> ..." for the frames that sent any.
#include <gtest/gtest.h>

#include <sstream>

#include "devicelib/catalogue/first_generation_exports.h"
#include "serial_fixture.h"
#include "yol/driver_config.h"
#include "yol/reports.h"
#include "yol/work_mode.h"

namespace yolser::testing {
namespace {

using Kind = sim::SerialControllerKind;

struct Step {
    std::uint32_t tMs;
    std::int16_t x;  // 0..32767
    bool down;
};

struct Case {
    const char* name;
    Kind controller;
    yol::WorkMode workMode;
    std::uint8_t mode;  // the settings' Mode
    std::vector<Step> script;
    const char* expected;
};

constexpr std::int16_t kStill = 16000;
// Far beyond the settle window's 4 mm on any screen the controllers report.
constexpr std::int16_t kMoved = 24000;
// Frames reach the reader within this; the script's steps are 50 ms apart.
constexpr std::uint32_t kDeliveryMs = 10;
constexpr std::uint16_t kMouseUsage = 0x02;

// Every 50 ms while down at `x`, then up.
std::vector<Step> Hold(std::uint32_t untilMs, std::uint32_t fromMs = 0, std::int16_t x = kStill) {
    std::vector<Step> steps;
    for (std::uint32_t t = fromMs; t <= untilMs; t += 50)
        steps.push_back({t, x, true});
    steps.push_back({untilMs + 50, x, false});
    return steps;
}

std::vector<Step> TwoTouches() {
    std::vector<Step> steps = Hold(400);
    for (const Step& step : Hold(900, 500))
        steps.push_back(step);
    return steps;
}

class SerialClickModes : public ::testing::TestWithParam<Case> {
  protected:
    void Boot(const Case& c) {
        m_ = std::make_unique<SerialMachine>(SerialRig{kWindows10, c.controller, PortKind::Pty});
        m_->PlugIn();
        ASSERT_EQ(m_->Node()->State(), platform::pnp::DeviceState::Started);
        HANDLE handle = m_->Open(m_->CommandPath());
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        yol::DriverConfig settings{};
        ASSERT_EQ(::Get_DriverConfig(handle, &settings), 1);
        settings.Mode = c.mode;
        ASSERT_EQ(::Set_DriverConfig(handle, &settings), 1);
        ASSERT_EQ(::Set_WorkMode(handle, static_cast<std::uint8_t>(c.workMode), 0), 1);
        CloseHandle(handle);
    }

    void Send(Kind kind, const Step& step, bool first) {
        if (kind == Kind::Alternate) {
            const std::uint8_t status = !step.down ? 0x80 : first ? 0x81 : 0x82;
            m_->Controller().SendAltTouch(status, static_cast<std::uint16_t>(step.x >> 3), 2000);
            return;
        }
        const sim::PointContact contact{0, step.x, kStill, 10, step.down};
        m_->Controller().SendContacts({&contact, 1});
    }

    std::string Run(const Case& c) {
        std::ostringstream out;
        std::uint32_t now = 0;
        bool wasDown = false;
        for (const Step& step : c.script) {
            m_->Run(step.tMs - now);
            m_->ClearSystemInput();
            Send(c.controller, step, !wasDown);
            wasDown = step.down;
            m_->Run(kDeliveryMs);
            now = step.tMs + kDeliveryMs;
            const std::vector<SystemReport> reports = m_->SystemReports();
            if (reports.empty())
                continue;
            out << (out.tellp() > 0 ? " " : "") << "t" << step.tMs << ":";
            for (std::size_t i = 0; i < reports.size(); ++i) {
                EXPECT_EQ(reports[i].usage, kMouseUsage) << "t" << step.tMs;
                out << (i ? "," : "")
                    << (reports[i].bytes.size() > 1 ? int(reports[i].bytes[1]) : -1);
            }
        }
        return out.str();
    }

    std::unique_ptr<SerialMachine> m_;
};

TEST_P(SerialClickModes, SendsTheExpectedMouseReports) {
    const Case& c = GetParam();
    Boot(c);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Run(c), c.expected);
}

const Case kCases[] = {
    // Click on touch: the settle window (300 ms, 4 mm) decides; one press and one release, once
    // per touch, in mouse and touch work modes alike.
    {"TapShorterThanTheWindowGivesNothing", Kind::Standard, yol::WorkMode::Mouse, 0, Hold(200), ""},
    {"HoldClicksOnceWhenTheWindowCloses", Kind::Standard, yol::WorkMode::Mouse, 0, Hold(500),
     "t350:1,0"},
    {"MoveBeyondTheAreaClicksAtOnce",
     Kind::Standard,
     yol::WorkMode::Mouse,
     0,
     {{0, kStill, true}, {50, kMoved, true}, {100, kMoved, true}, {150, kMoved, false}},
     "t50:1,0"},
    {"EachTouchClicksOnce", Kind::Standard, yol::WorkMode::Mouse, 0, TwoTouches(),
     "t350:1,0 t850:1,0"},
    {"TouchWorkModeClicksWithTheMouse", Kind::Standard, yol::WorkMode::Touch, 0, Hold(500),
     "t350:1,0"},
    {"AlternateHoldClicksOnce", Kind::Alternate, yol::WorkMode::Mouse, 0, Hold(500), "t350:1,0"},
    // Click on release: one button-less report per settled frame, the click at the lift.
    {"ReleaseTapInsideTheWindowGivesNothing", Kind::Standard, yol::WorkMode::Mouse, 1, Hold(200),
     ""},
    {"ReleaseClickAfterSettling", Kind::Standard, yol::WorkMode::Mouse, 1, Hold(400),
     "t350:0 t400:0 t450:1,0"},
    {"ReleaseAfterAMoveFollowsThenClicks",
     Kind::Standard,
     yol::WorkMode::Mouse,
     1,
     {{0, kStill, true}, {50, kMoved, true}, {100, kMoved, true}, {150, kMoved, false}},
     "t50:0 t100:0 t150:1,0"},
    {"ReleaseInTouchWorkModeClicksWithTheMouse", Kind::Standard, yol::WorkMode::Touch, 1, Hold(400),
     "t350:0 t400:0 t450:1,0"},
    {"AlternateReleaseClickAfterSettling", Kind::Alternate, yol::WorkMode::Mouse, 1, Hold(400),
     "t350:0 t400:0 t450:1,0"},
};

// A second serial touchscreen on COM2, with its own controller, removed before the controller goes.
class SecondTouchscreen {
  public:
    explicit SecondTouchscreen(SerialMachine& m)
        : machine_(m.Machine()), line_(std::make_shared<platform::serial::MemoryLineEnd>()) {
        platform::RegKey slots;
        machine_.Registry().Create(platform::RootKey::LocalMachine,
                                   "System\\CurrentControlSet\\services\\Wirebus", slots);
        slots.SetDword("DeviceCount", 0x3);  // slots 1 and 2 configured
        slots.SetDword("ComOfDevice1", 1);
        slots.SetDword("ComOfDevice2", 2);
        machine_.Component<platform::serial::ComPorts>().AddPort(2, line_->TakePortSide());
        controller_ = std::make_unique<sim::SerialController>(machine_, line_, Kind::Standard);
    }
    ~SecondTouchscreen() {
        if (node_ != nullptr)
            sim::RemoveSerialTouchDevice(machine_, node_);
    }
    void PlugIn() { node_ = sim::AttachSerialTouchDevice(machine_, 2); }
    platform::pnp::DeviceNode* Node() { return node_; }
    sim::SerialController& Controller() { return *controller_; }

  private:
    platform::Machine& machine_;
    std::shared_ptr<platform::serial::MemoryLineEnd> line_;
    std::unique_ptr<sim::SerialController> controller_;
    platform::pnp::DeviceNode* node_ = nullptr;
};

// Each touchscreen's press-and-hold is its own: a touch far away on another touchscreen, and its
// lift, neither cancel nor restart the hold of a finger resting on this one.
TEST(SerialTwoTouchscreens, AHoldOnOneRightClicksWhileTheOtherIsTouched) {
    SerialMachine m({kWindows10, Kind::Standard, PortKind::Memory, 1});
    SecondTouchscreen second(m);
    m.PlugIn();
    second.PlugIn();
    ASSERT_EQ(m.Node()->State(), platform::pnp::DeviceState::Started);
    ASSERT_EQ(second.Node()->State(), platform::pnp::DeviceState::Started);
    // Both in mouse work mode, the driver's settings for press-and-hold.
    int commandCollections = 0;
    for (const std::string& path : m.InterfacePaths()) {
        if (yol::testing::CollectionPathOf({path}, 0x0D, 0x0E).empty())
            continue;
        HANDLE handle = m.Open(path);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        ASSERT_EQ(::Set_WorkMode(handle, static_cast<std::uint8_t>(yol::WorkMode::Mouse), 0), 1);
        yol::DriverConfig settings{};
        ASSERT_EQ(::Get_DriverConfig(handle, &settings), 1);
        settings.Mode = 2;
        settings.EnableRightClick = 1;
        settings.RightClickTime = 1000;
        settings.RightClickArea = 4;
        ASSERT_EQ(::Set_DriverConfig(handle, &settings), 1);
        CloseHandle(handle);
        ++commandCollections;
    }
    ASSERT_EQ(commandCollections, 2);

    m.ClearSystemInput();
    int rightPresses = 0;
    for (std::uint32_t t = 0; t <= 1500; t += 50) {
        const sim::PointContact resting{0, kStill, kStill, 10, true};
        m.Controller().SendContacts({&resting, 1});
        if (t >= 400 && t <= 1050) {
            const sim::PointContact other{0, kMoved, kMoved, 10, t < 1050};
            second.Controller().SendContacts({&other, 1});
        }
        m.Run(50);
        for (const SystemReport& report : m.SystemReports())
            rightPresses += report.usage == kMouseUsage && report.bytes.size() > 1 &&
                            report.bytes[1] == yol::MouseReport::kRight;
        m.ClearSystemInput();
    }
    EXPECT_EQ(rightPresses, 1);
}

INSTANTIATE_TEST_SUITE_P(Scripts, SerialClickModes, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace yolser::testing
