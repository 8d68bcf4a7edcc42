// Engines B and F end to end: a simulated 0x85 controller streams synthesised scan frames (its
// 0xFE baseline first, scan data once the driver asks for it), the USB driver runs the engine,
// and the operating system's reader takes the touch reports from the HID class. The table of
// scenes is the one the engine rig plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../engines/scene_table85.h"
#include "platform/core/machine.h"
#include "platform/hid/hid_class.h"
#include "platform/pnp/pnp_manager.h"
#include "player/scan_frame_player.h"
#include "scan/scan_frame.h"
#include "usb/sim_usb_device.h"
#include "yolusb/driver_context.h"
#include "yolusb/driver_package.h"
#include "yolusb/frame_pipeline.h"
#include "yolusb/mapping/screen_mapping.h"

namespace pipeline_test {
namespace {

using namespace enginetest::table85;

// The driver library keeps a placeholder of the frame entry until it links the frame path itself;
// naming the real entry here makes the linker take it into this binary.
[[maybe_unused]] void (*volatile const kFrameEntry)(yolusb::DEVICE_CONTEXT&, const std::uint8_t*,
                                                    std::size_t) = &yolusb::ProcessTouchFrame;

constexpr std::uint16_t kTouchScreenUsage = 0x04;
constexpr std::uint8_t kTipDown = 7;

class MachinePath final : public Path85 {
  public:
    explicit MachinePath(sim::ControllerFamily family) {
        platform::MachineOptions options;
        // Windows 7: touch reports without the edge stretch of later versions, which moves
        // contacts near the borders.
        options.version = {6, 1, 7601};
        machine_ = std::make_unique<platform::Machine>(options);
        scope_ = std::make_unique<platform::MachineScope>(*machine_);
        yolusb::InstallDriver(*machine_);
        sim::SimUsbDeviceOptions device;
        device.family = family;
        device_ = sim::SimUsbDevice::Attach(*machine_, device);
        geometry_ = sim::player::ScanGeometryOf(device_->Controller());
    }
    ~MachinePath() override { device_->Unplug(); }

    yolusb::DEVICE_CONTEXT& Context() {
        auto& pnp = machine_->Component<platform::pnp::PnpManager>();
        return *yolusb::GetDeviceContext(pnp.Devices().at(0)->Device());
    }
    sim::UsbController& Controller() { return device_->Controller(); }

    // One transfer as the controller sends it: its type byte, then the frame.
    void Send(const Scene& scene, std::uint32_t timeMs) {
        std::vector<std::uint8_t> transfer(1 + sim::scan::FrameBytes(geometry_));
        transfer[0] = sim::player::Model85FrameType(Controller());
        sim::scan::WriteScanFrame(geometry_, scene, timeMs, std::span(transfer).subspan(1));
        Controller().PushDataTransfer(transfer);
        machine_->Clock().Sleep(kFrameMs);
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

    bool EngineB() const override { return !Ctx().engineFSelected; }
    double WidthMm() const override { return (geometry_.lightsX - 1) * geometry_.pitchX; }
    double HeightMm() const override { return (geometry_.lightsY - 1) * geometry_.pitchY; }
    double ScaleX() const override { return Ctx().engineState.head.scaleX; }
    double ScaleY() const override { return Ctx().engineState.head.scaleY; }
    double MarginX() const override {
        const auto& family = Ctx().engineState.family;
        return EngineB() ? family.b.mX : family.f.mX;
    }
    double MarginY() const override {
        const auto& family = Ctx().engineState.family;
        return EngineB() ? family.b.mY : family.f.mY;
    }
    // The driver maps each contact through its first calibration area and keeps it in range.
    Seen Reported(double x, double y) const override {
        std::int32_t mx = 0, my = 0, size = 0;
        yolusb::MapPointPolynomial(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0,
                                   mx, my, size, Ctx().mappings.records[0]);
        return Seen{0, std::clamp(mx, 0, 32767), std::clamp(my, 0, 32767)};
    }

  private:
    const yolusb::DEVICE_CONTEXT& Ctx() const { return const_cast<MachinePath*>(this)->Context(); }

    std::unique_ptr<platform::Machine> machine_;
    std::unique_ptr<platform::MachineScope> scope_;
    std::shared_ptr<sim::SimUsbDevice> device_;
    sim::scan::ScanGeometry geometry_;
};

struct Preset {
    const char* name;
    sim::ControllerFamily family;
};

class Model85EndToEnd : public ::testing::TestWithParam<Preset> {
  protected:
    void SetUp() override {
        path_ = std::make_unique<MachinePath>(GetParam().family);
        ASSERT_EQ(path_->Context().ready, 1);
        ASSERT_EQ(path_->Context().engineFSelected,
                  GetParam().family == sim::ControllerFamily::Model85Alt);
        // The baseline exchange: the controller sends 0xFE frames until the driver, having kept
        // one, asks for scan data.
        ASSERT_EQ(path_->Controller().ScanDataType(), 0);
        path_->Send(Scene{}, 0);
        ASSERT_EQ(path_->Context().baselineCaptured, 1);
        ASSERT_EQ(path_->Controller().ScanDataType(), 1);
    }
    std::unique_ptr<MachinePath> path_;
};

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

INSTANTIATE_TEST_SUITE_P(Presets, Model85EndToEnd,
                         ::testing::Values(Preset{"EngineB", sim::ControllerFamily::Model85},
                                           Preset{"EngineF", sim::ControllerFamily::Model85Alt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pipeline_test
