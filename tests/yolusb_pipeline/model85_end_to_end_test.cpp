// Engines B and F end to end: a simulated 0x85 controller streams synthesised scan frames (its
// 0xFE baseline first, scan data once the driver asks for it), the USB driver runs the engine,
// and the operating system's reader takes the touch reports from the HID class. The table of
// scenes is the one the engine rig plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../engines/scene_table85.h"
#include "drivershared/mapping/screen_mapping.h"
#include "platform/hid/hid_class.h"
#include "platform/pnp/pnp_manager.h"
#include "player/clocked_player.h"
#include "player/replay_player.h"
#include "player/scan_frame_player.h"
#include "scan/scan_frame.h"
#include "scan/transfer_recording.h"
#include "support/device_rig.h"
#include "yolusb/driver_context.h"

namespace pipeline_test {
namespace {

using namespace enginetest::table85;

constexpr std::uint16_t kTouchScreenUsage = 0x04;
constexpr std::uint8_t kTipDown = 7;

class MachinePath final : public Path85 {
  public:
    // Windows 7 by default: touch reports without the edge stretch of later versions, which
    // moves contacts near the borders.
    explicit MachinePath(sim::ControllerFamily family,
                         platform::WindowsVersion version = {6, 1, 7601})
        : rig_(yol::testing::OptionsFor(version)),
          machine_(&rig_.Machine()),
          device_(&rig_.Attach(family)) {
        geometry_ = sim::player::ScanGeometryOf(device_->Controller());
    }

    yolusb::DEVICE_CONTEXT& Context() { return rig_.DriverRecord(); }
    sim::UsbController& Controller() { return device_->Controller(); }

    // One transfer as the controller sends it: its type byte, then the frame.
    void Send(const Scene& scene, std::uint32_t timeMs) {
        std::vector<std::uint8_t> transfer(1 + sim::scan::FrameBytes(geometry_));
        transfer[0] = sim::player::Model85FrameType(Controller());
        sim::scan::WriteScanFrame(geometry_, scene, timeMs, std::span(transfer).subspan(1));
        Controller().PushDataTransfer(transfer);
        sent_.push_back({sentMs_, transfer});
        sentMs_ += kFrameMs;
        machine_->Clock().Sleep(kFrameMs);
    }

    // Every transfer sent so far, 10 ms apart from 0, as a recording holds them.
    const std::vector<sim::scan::RecordedTransfer>& Sent() const { return sent_; }
    platform::Machine& Machine() { return *machine_; }

    // Every touch report the system has read, whole.
    std::vector<std::vector<std::uint8_t>> TouchReports() {
        std::vector<std::vector<std::uint8_t>> reports;
        for (const auto& r : machine_->Component<platform::hid::HidClass>().SystemInput())
            if (r.usage == kTouchScreenUsage)
                reports.emplace_back(r.Bytes().begin(), r.Bytes().end());
        return reports;
    }

    // The frame with `extra` bytes more (or fewer, when negative), and what the system read.
    std::vector<Seen> FrameOfLength(const Scene& scene, int extra) {
        auto& hid = machine_->Component<platform::hid::HidClass>();
        hid.ClearSystemInput();
        std::vector<std::uint8_t> transfer(1 + sim::scan::FrameBytes(geometry_) + 8, 0xFF);
        transfer[0] = sim::player::Model85FrameType(Controller());
        sim::scan::WriteScanFrame(geometry_, scene, 0, std::span(transfer).subspan(1));
        transfer.resize(static_cast<std::size_t>(
            1 + static_cast<int>(sim::scan::FrameBytes(geometry_)) + extra));
        Controller().PushDataTransfer(transfer);
        machine_->Clock().Sleep(kFrameMs);
        return TouchesRead();
    }

    std::vector<Seen> TouchesRead() {
        auto& hid = machine_->Component<platform::hid::HidClass>();
        std::vector<Seen> seen;
        for (const auto& r : hid.SystemInput()) {
            const auto bytes = r.Bytes();
            if (r.usage != kTouchScreenUsage || bytes.size() < 12 || bytes[1] != kTipDown)
                continue;
            seen.push_back(Seen{bytes[2], bytes[3] | bytes[4] << 8, bytes[5] | bytes[6] << 8});
        }
        return seen;
    }

    std::vector<Seen> Frame(const Scene& scene, std::uint32_t timeMs) override {
        auto& hid = machine_->Component<platform::hid::HidClass>();
        hid.ClearSystemInput();
        Send(scene, timeMs);
        return TouchesRead();
    }

    bool EngineB() const override { return !Ctx().frame.family.engineFSelected; }
    double WidthMm() const override { return (geometry_.lightsX - 1) * geometry_.pitchX; }
    double HeightMm() const override { return (geometry_.lightsY - 1) * geometry_.pitchY; }
    double ScaleX() const override { return Ctx().frame.engineState.head.scaleX; }
    double ScaleY() const override { return Ctx().frame.engineState.head.scaleY; }
    double MarginX() const override {
        const auto& family = Ctx().frame.engineState.family;
        return EngineB() ? family.b->mX : family.f->mX;
    }
    double MarginY() const override {
        const auto& family = Ctx().frame.engineState.family;
        return EngineB() ? family.b->mY : family.f->mY;
    }
    // The driver maps each contact through its first calibration area and keeps it in range.
    Seen Reported(double x, double y) const override {
        std::int32_t mx = 0, my = 0, size = 0;
        yoldrv::MapPointPolynomial(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0,
                                   mx, my, size, Ctx().frame.mappings.records[0]);
        return Seen{0, std::clamp(mx, 0, 32767), std::clamp(my, 0, 32767)};
    }

  private:
    const yolusb::DEVICE_CONTEXT& Ctx() const { return const_cast<MachinePath*>(this)->Context(); }

    yol::testing::DeviceRig rig_;
    platform::Machine* machine_;
    sim::SimUsbDevice* device_;
    sim::scan::ScanGeometry geometry_;
    std::vector<sim::scan::RecordedTransfer> sent_;
    std::uint32_t sentMs_ = 0;
};

struct Preset {
    const char* name;
    sim::ControllerFamily family;
};

class Model85EndToEnd : public ::testing::TestWithParam<Preset> {
  protected:
    void SetUp() override {
        path_ = std::make_unique<MachinePath>(GetParam().family);
        ASSERT_EQ(path_->Context().frame.family.ready, 1);
        ASSERT_EQ(path_->Context().frame.family.engineFSelected,
                  GetParam().family == sim::ControllerFamily::Model85Alt);
        // The baseline exchange: the controller sends 0xFE frames until the driver, having kept
        // one, asks for scan data.
        ASSERT_EQ(path_->Controller().ScanDataType(), 0);
        path_->Send(Scene{}, 0);
        ASSERT_EQ(path_->Context().frame.buffers.baselineCaptured, 1);
        ASSERT_EQ(path_->Controller().ScanDataType(), 1);
    }
    std::unique_ptr<MachinePath> path_;
};

TEST_P(Model85EndToEnd, ALongerTransferIsCutAndAShorterOneRefused) {
    const Scene finger{{Finger(path_->WidthMm() / 2, path_->HeightMm() / 2)}};
    for (int f = 0; f < 3; ++f)
        ASSERT_EQ(path_->FrameOfLength(finger, 5).size(), 1u) << "cut to the frame's length";
    // One byte short: the frame ends without a report and leaves the engine as it was.
    EXPECT_TRUE(path_->FrameOfLength(Scene{}, -1).empty());
    EXPECT_EQ(path_->Frame(finger, 40).size(), 1u);
    EXPECT_EQ(path_->Context().frame.buffers.currentTable[0].state, 1);
}

TEST_P(Model85EndToEnd, ARecordingWithItsBaselineReplaysToTheSameReports) {
    // The scene played live: two fingers, the second moving and both lifting.
    auto& hid = path_->Machine().Component<platform::hid::HidClass>();
    hid.ClearSystemInput();
    const Scene scene{{Finger(300, 200, 10, 0, 0, 300), Finger(600, 400, 60, -100, 50, 400)}};
    for (std::uint32_t t = 10; t < 500; t += kFrameMs)
        path_->Send(scene, t);
    const auto live = path_->TouchReports();
    ASSERT_GT(live.size(), 20u);

    // The recording, the 0xFE transfer first, as text and back, replayed on another machine.
    const auto parsed = sim::scan::ParseRecording(sim::scan::FormatRecording(path_->Sent()));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_EQ(parsed.transfers.front().bytes.front(), 0xFE);
    MachinePath other(GetParam().family);
    {
        sim::player::ClockedPlayer player(
            other.Machine(), other.Controller(),
            std::make_unique<sim::player::ReplayPlayer>(parsed.transfers));
        player.Join();
    }
    other.Machine().Clock().Sleep(kFrameMs);
    EXPECT_EQ(other.TouchReports(), live);
}

TEST_P(Model85EndToEnd, NoTouch) {
    NoTouch(*path_);
}
TEST_P(Model85EndToEnd, OneFingerMoving) {
    OneFingerMoving(*path_);
}
TEST_P(Model85EndToEnd, TwoApartOnADiagonal) {
    TwoApart(*path_, false);
}
TEST_P(Model85EndToEnd, TwoApartOnAnAntiDiagonal) {
    TwoApart(*path_, true);
}
TEST_P(Model85EndToEnd, FiveOnADiagonal) {
    CrowdOnADiagonal(*path_, 5);
}
TEST_P(Model85EndToEnd, TenOnADiagonal) {
    CrowdOnADiagonal(*path_, 10);
}
TEST_P(Model85EndToEnd, TwoMerging) {
    TwoMerging(*path_);
}
TEST_P(Model85EndToEnd, PalmDisc) {
    PalmDisc(*path_);
}
TEST_P(Model85EndToEnd, PalmOfDiscs) {
    PalmOfDiscs(*path_);
}
TEST_P(Model85EndToEnd, FingerOnTheEdges) {
    FingerOnTheEdges(*path_);
}
TEST_P(Model85EndToEnd, Jump) {
    Jump(*path_);
}

// On Windows 10 the stretch moves a contact near a border outward and leaves every other where
// the engine put it: the touch report says what calibration mode's raw report says, so that a
// calibration fitted on the raw positions holds for the touches.
TEST_P(Model85EndToEnd, TheEdgeStretchMovesOnlyContactsNearABorder) {
    MachinePath win10(GetParam().family, {10, 0, 19045});
    win10.Send(Scene{}, 0);
    ASSERT_EQ(win10.Context().frame.buffers.baselineCaptured, 1);
    const auto& head = win10.Context().frame.engineState.head;
    const double pitchMm = win10.WidthMm() / (head.nX - 1);
    struct Place {
        const char* name;
        double xMm, yMm;
        double minLights, maxLights;  // how far outward along x the stretch may move it
    };
    const Place places[] = {
        {"middle", win10.WidthMm() * 0.45, win10.HeightMm() * 0.55, 0, 0},
        {"right edge, middle third", win10.WidthMm() - pitchMm, win10.HeightMm() / 2, 0.4, 1.6},
    };
    std::uint32_t t = kFrameMs;
    for (const Place& p : places) {
        std::vector<Seen> seen;
        for (int f = 0; f < 8; ++f, t += kFrameMs)
            seen = win10.Frame(Scene{{Finger(p.xMm, p.yMm)}}, t);
        ASSERT_EQ(seen.size(), 1u) << p.name;
        ASSERT_EQ(head.outState[0], 1) << p.name;
        const Seen raw = win10.Reported(head.outX[0], head.outY[0]);
        EXPECT_NEAR(seen[0].y, raw.y, 1) << p.name;
        const double movedLights = (seen[0].x - raw.x) / head.scaleX;
        EXPECT_GE(movedLights, p.minLights - 0.01) << p.name;
        EXPECT_LE(movedLights, p.maxLights + 0.01) << p.name;
        win10.Frame(Scene{}, t);
        t += kFrameMs;
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, Model85EndToEnd,
                         ::testing::Values(Preset{"EngineB", sim::ControllerFamily::Model85},
                                           Preset{"EngineF", sim::ControllerFamily::Model85Alt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pipeline_test
