#include "firmware_rig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

#include "platform/core/machine.h"
#include "platform/pnp/pnp_manager.h"
#include "yol/point_frame.h"

namespace yolsim {
namespace {

// The first contact of a point frame, where the frame sees it; nothing for any other transfer or
// a frame without one.
std::optional<yol::ContactRecord> FirstContact(std::span<const std::uint8_t> frame) {
    yol::PointFrameHead head{};
    if (frame.size() < sizeof head)
        return std::nullopt;
    std::memcpy(&head, frame.data(), sizeof head);
    if (!head.IsPointFrame())
        return std::nullopt;
    // The length counts the records, the contact count and itself; the frame may be cut short.
    const std::size_t declared =
        head.length >= 2 ? (head.length - 2u) / sizeof(yol::ContactRecord) : 0;
    const std::size_t present = (frame.size() - sizeof head) / sizeof(yol::ContactRecord);
    for (std::size_t i = 0; i < std::min(declared, present); ++i) {
        yol::ContactRecord record{};
        std::memcpy(&record, frame.data() + sizeof head + i * sizeof record, sizeof record);
        if (!record.IsEmpty())
            return record;
    }
    return std::nullopt;
}

// A contact's position (0..32767 across `extentMm`) moved by `shiftMm`, kept on the frame.
std::uint16_t FramePosition(std::int16_t units, double shiftMm, std::uint32_t extentMm) {
    const double shift = extentMm != 0 ? shiftMm * 32767.0 / extentMm : 0.0;
    return static_cast<std::uint16_t>(std::clamp(std::round(units + shift), 0.0, 32767.0));
}

}  // namespace

FirmwareRig::FirmwareRig(platform::Machine& machine, const Device& device)
    : machine_(machine),
      shiftXMm_(device.frameShiftXMm),
      shiftYMm_(device.frameShiftYMm),
      device_(std::make_unique<sim::FirmwareHidDevice>(machine, device.productId)) {
    device_->Controller().SetDataListener([this] { ReportFrames(); });
}

FirmwareRig::~FirmwareRig() {
    device_->Controller().SetDataListener({});
    device_->Unplug();
}

void FirmwareRig::ReportFrames() {
    sim::UsbController& controller = device_->Controller();
    while (auto frame = controller.TakeDataTransfer()) {
        const auto contact = FirstContact(*frame);
        if (!contact)
            continue;
        const yol::ScreenProperty screen = controller.ScreenProperty();
        device_->Touch(FramePosition(contact->x, shiftXMm_, screen.Width),
                       FramePosition(contact->y, shiftYMm_, screen.Height),
                       contact->status == yol::ContactRecord::kTouching);
    }
}

DriverView FirmwareRig::View() const {
    DriverView view;
    const std::string instance = device_->InstanceId();
    for (const platform::pnp::DeviceNode* node :
         machine_.Component<platform::pnp::PnpManager>().Devices())
        if (!instance.empty() && node->InstanceId() == instance)
            view.started = node->State() == platform::pnp::DeviceState::Started;
    // The system's own driver has no bring-up of its own: the firmware's work mode tells the rest.
    view.ready = view.started;
    view.workMode = device_->Controller().WorkMode();
    return view;
}

}  // namespace yolsim
