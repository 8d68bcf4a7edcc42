// A family's simulated controller plugged into the machine's bus with no driver bound to it: the
// pipeline rig's device takes a USB target on its port and comes up through the driver's own
// bring-up, and the family's scene player makes the transfers the controller sends, which go
// through the driver's read completion as the continuous reader hands them over.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pipeline_rig.h"
#include "platform/kernel/wdf_device.h"
#include "platform/usb/wdf_usb.h"
#include "player/player_for_family.h"
#include "player/touch_script.h"
#include "usb/sim_usb_device.h"
#include "yolusb/driver.h"
#include "yolusb/driver_bringup.h"

namespace pipeline_test {

// Four fingers down across the panel at `downMs` (after the first frames, which a controller
// that takes its baseline from them sends untouched), moving to `upMs`, when they lift.
inline sim::player::TouchScript FourFingers(sim::ControllerFamily family, std::uint32_t downMs,
                                            std::uint32_t upMs) {
    const sim::FamilyPreset& preset = sim::PresetOf(family);
    const double w = preset.widthMm;
    const double h = preset.heightMm;
    std::vector<sim::player::FingerStep> steps;
    for (std::uint32_t finger = 0; finger < 4; ++finger) {
        const double x = w * (0.15 + 0.2 * finger);
        const double y = h * (finger % 2 == 0 ? 0.3 : 0.65);
        steps.push_back({finger, downMs, x, y, sim::player::FingerAction::Down});
        steps.push_back(
            {finger, upMs - 10, x + w * 0.05, y + h * 0.05, sim::player::FingerAction::Move});
        steps.push_back({finger, upMs, 0, 0, sim::player::FingerAction::Up});
    }
    auto build = sim::player::BuildTouchScript(steps);
    Require(build.ok, "touch script");
    return std::move(build.script);
}

class BusDeviceRig : public PipelineRig {
  public:
    explicit BusDeviceRig(sim::ControllerFamily family)
        : PipelineRig(family),
          device_(sim::SimUsbDevice::Attach(machine_, {.family = family})),
          port_(device_->Port()),
          target_(std::make_unique<wdf::WdfUsbTargetDevice>(*port_)),
          memory_(nullptr, 0) {
        // Bring-up allocates the device's own tables, buffers and engine area.
        yolusb::bringup::FreeEngineAreas(ctx_->frame.engineState.family);
        ctx_->frame.buffers.currentTable = nullptr;
        ctx_->frame.buffers.previousTable = nullptr;
        ctx_->frame.buffers.frameBuffer = nullptr;
        ctx_->frame.buffers.baselineBuffer = nullptr;
        ctx_->frame.buffers.frameBufferSize = 0;
        Require(wdf::WdfSpinLockCreate(nullptr, &ctx_->frame.lock) == wdf::STATUS_SUCCESS, "lock");
        ctx_->frame.usbDevice = target_.get();
        ctx_->deviceDescriptor = device_->DeviceDescriptor();
        ctx_->frame.productId = ctx_->deviceDescriptor.idProduct;
        Require(wdf::NT_SUCCESS(yolusb::AllocateContextBuffers(*ctx_)), "context buffers");
        yolusb::InitializeDevice(*ctx_, yolusb::BehaviourOf(ProductIdOf(*ctx_)).bringup);
        Require(ctx_->frame.family.ready == 1, "bring-up");
        port_->WaitForAsync();  // the controller has the scan mode bring-up sent
        recording_ = false;
    }
    ~BusDeviceRig() {
        port_->WaitForAsync();
        yolusb::FreeContextBuffers(*ctx_);
    }

    // The player's next transfer, as the controller sends it now: a baseline until the driver
    // asked for scan data. Nothing when the player sent nothing.
    std::optional<std::vector<std::uint8_t>> NextTransfer(sim::player::ScenePlayer& player) {
        if (!player.NextMs())
            return std::nullopt;
        player.SendNext(device_->Controller());
        return device_->Controller().TakeDataTransfer();
    }

    // The driver's read completion for one transfer; returns once what it sent has reached the
    // controller.
    void Complete(std::vector<std::uint8_t>& transfer) {
        CompleteOnly(transfer);
        port_->WaitForAsync();
    }
    void CompleteOnly(std::vector<std::uint8_t>& transfer) {
        memory_.Rebind(transfer.data(), transfer.size());
        yolusb::EvtUsbReadComplete(nullptr, &memory_, transfer.size(), ctx_);
    }

    std::shared_ptr<sim::SimUsbDevice> device_;
    std::shared_ptr<platform::usb::UsbPort> port_;
    std::unique_ptr<wdf::WdfUsbTargetDevice> target_;
    wdf::WdfMemory memory_;  // the continuous reader's view of the transfer
};

}  // namespace pipeline_test
