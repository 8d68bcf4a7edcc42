#include "firmware_hid/firmware_hid_device.h"

#include "firmware_hid/firmware_touch.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "hid_function/descriptor_items.h"
#include "platform/core/machine.h"
#include "yol/point_frame.h"

namespace sim {

namespace {

constexpr std::size_t kContactRecordsAt = 6;
constexpr std::size_t kCountAt = 45;
constexpr std::uint8_t kMaxContacts = 3;

// After the touch record: feature 0x03 (the contact count maximum) and the command feature 0xAA.
constexpr auto kTouchScreenFeatures = std::to_array<std::uint8_t>({
    0x85, 0x03,        //   Report ID (0x03)
    0x09, 0x55,        //   Usage (Contact Count Maximum)
    0x25, 0x0A,        //   Logical Maximum (10)
    0x95, 0x01,        //   Report Count (1)
    0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
    0x85, 0xAA,        //   Report ID (0xAA)
    0x06, 0xF1, 0xFF,  //   Usage Page (vendor 0xFFF1)
    0x09, 0x02,        //   Usage (0x02)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x95, 0x3F,        //   Report Count (63)
    0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
    0xC0,              // End Collection
});

// The collection of the calibration records: input report 0x36, 63 data bytes.
constexpr auto kCalibrationCollection = VendorInputCollection(0xFF00, 0x01, 0x36, 0x02, 63);

using platform::hid::JoinDescriptorParts;

// The standard form's record carries three contacts and the count (46 bytes); the Windows 8
// family's one contact (11 bytes).
constexpr auto kStandardDescriptor =
    JoinDescriptorParts(TouchScreenRecord(46), kTouchScreenFeatures, kCalibrationCollection);
constexpr auto kWin8Descriptor =
    JoinDescriptorParts(TouchScreenRecord(11), kTouchScreenFeatures, kCalibrationCollection);

// The drivers' form after its touch record (11 bytes): features 0x03, 0xAA and 0x55 end the touch
// screen; the mouse (0x10) follows.
constexpr auto kRecordFormItems = std::to_array<std::uint8_t>({
    0x85, 0x03,        //   Report ID (0x03)
    0x09, 0x55,        //   Usage (Contact Count Maximum)
    0x25, 0x0A,        //   Logical Maximum (10)
    0x95, 0x01,        //   Report Count (1)
    0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
    0x06, 0xF1, 0xFF,  //   Usage Page (vendor 0xFFF1)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x95, 0x3F,        //   Report Count (63)
    0x85, 0xAA,        //   Report ID (0xAA)
    0x09, 0x02,        //   Usage (0x02)
    0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
    0x85, 0x55,        //   Report ID (0x55)
    0x09, 0x03,        //   Usage (0x03)
    0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
    0xC0,              // End Collection
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x02,        // Usage (Mouse)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x10,        //   Report ID (0x10)
    0x05, 0x09,        //   Usage Page (Buttons)
    0x19, 0x01,        //   Usage Minimum (1)
    0x29, 0x03,        //   Usage Maximum (3)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x01,        //   Logical Maximum (1)
    0x75, 0x01,        //   Report Size (1)
    0x95, 0x03,        //   Report Count (3)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x95, 0x05,        //   Report Count (5)
    0x81, 0x03,        //   Input (Constant)
    0x05, 0x01,        //   Usage Page (Generic Desktop)
    0x09, 0x30,        //   Usage (X)
    0x09, 0x31,        //   Usage (Y)
    0x26, 0xFF, 0x7F,  //   Logical Maximum (32767)
    0x75, 0x10,        //   Report Size (16)
    0x95, 0x02,        //   Report Count (2)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0xC0,              // End Collection
});
constexpr auto kRecordFormDescriptor = JoinDescriptorParts(TouchScreenRecord(11), kRecordFormItems);

constexpr std::uint8_t kDriverCmdGetConfig = 18;
constexpr std::uint8_t kDriverCmdSetConfig = 19;

std::span<const std::uint8_t> DescriptorOf(std::uint16_t productId) {
    switch (FirmwareFormOf(productId)) {
        case FirmwareForm::Standard81:
            return kStandardDescriptor;
        case FirmwareForm::Win8Family:
            return kWin8Descriptor;
        case FirmwareForm::DriverRecords:
            break;
    }
    return kRecordFormDescriptor;
}

// The settings commands of report 0x55, answered from the controller's DriverConfig block.
bool DriverFeature(std::span<std::uint8_t> report, UsbController& controller, bool get) {
    constexpr std::size_t kConfigBytes = 58;
    if (report.size() < 2 + kConfigBytes) {
        return false;
    }
    if (get) {
        if (report[1] != kDriverCmdGetConfig) {
            return false;
        }
        const auto block = controller.BlockBytes(BlockId::DriverConfig);
        std::fill(report.begin(), report.end(), std::uint8_t{0});
        std::copy_n(block.begin(), std::min(block.size(), kConfigBytes), report.begin());
        return true;
    }
    if (report[1] == kDriverCmdSetConfig) {
        std::array<std::uint8_t, kConfigBytes> block{};
        std::copy_n(report.begin() + 2, kConfigBytes, block.begin());
        controller.SetBlock(BlockId::DriverConfig, block);
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> StandardTouchReport(std::span<const StandardContact> contacts) {
    std::vector<std::uint8_t> report(kStandardReportLength, 0);
    report[0] = 0x30;
    const std::size_t used = std::min<std::size_t>(contacts.size(), kMaxContacts);
    for (std::size_t i = 0; i < kMaxContacts; ++i) {
        yol::ContactRecord record{};
        record.id = yol::ContactRecord::kEmptyId;
        if (i < used) {
            record.id = contacts[i].id;
            record.x = static_cast<std::int16_t>(contacts[i].x);
            record.y = static_cast<std::int16_t>(contacts[i].y);
            record.status = contacts[i].status;
        }
        std::memcpy(report.data() + kContactRecordsAt + i * sizeof record, &record, sizeof record);
    }
    report[kCountAt] = static_cast<std::uint8_t>(used);
    return report;
}

FirmwareHidDevice::FirmwareHidDevice(platform::Machine& machine, std::uint16_t productId)
    : clock_(machine.Clock()),
      controller_(ControllerFamily::PointFrame, clock_),
      productId_(productId),
      plug_(machine, *this) {
    WriteFactoryCalibration(FirmwareFormOf(productId), controller_);
}

std::unique_ptr<FirmwareHidDevice> FirmwareHidDevice::Attach(platform::Machine& machine,
                                                             std::uint16_t productId) {
    std::unique_ptr<FirmwareHidDevice> device(new FirmwareHidDevice(machine, productId));
    device->PlugIn();
    return device;
}

FirmwareHidDevice::~FirmwareHidDevice() {
    Unplug();
}

void FirmwareHidDevice::PlugIn() {
    plug_.PlugIn();
}

void FirmwareHidDevice::Unplug() {
    plug_.Unplug();
}

void FirmwareHidDevice::SendReport(std::span<const std::uint8_t> report) {
    plug_.SendReport(report);
}

void FirmwareHidDevice::Touch(std::uint16_t x, std::uint16_t y, bool touching) {
    const auto report =
        FirmwareTouchReport(FirmwareFormOf(productId_), controller_, FrameTouch{x, y, touching});
    if (!report.empty()) {
        SendReport(report);
    }
}

std::uint16_t FirmwareHidDevice::ProductId() const {
    return productId_;
}

std::span<const std::uint8_t> FirmwareHidDevice::ReportDescriptor() const {
    return DescriptorOf(productId_);
}

platform::hid::HidDeviceAttributes FirmwareHidDevice::Attributes() const {
    return DeviceAttributes(0x7C19, productId_, 0x0100);
}

// The controller's command protocol in feature report 0xAA; feature 0x03 gives the contacts.
bool FirmwareHidDevice::Feature(std::uint8_t reportId, std::span<std::uint8_t> report, bool get) {
    if (reportId == 0x03) {
        if (get && report.size() >= 2) {
            report[1] = kMaxContacts;
            return true;
        }
        return false;
    }
    if (reportId == 0x55 && FirmwareFormOf(productId_) == FirmwareForm::DriverRecords) {
        return DriverFeature(report, controller_, get);
    }
    if (reportId != 0xAA) {
        return false;
    }
    if (!get) {
        return controller_.OnControlOut(report) == ControlOutStatus::Accepted;
    }
    const ControlInResult reply = controller_.OnControlIn(report.size());
    if (!reply.Answered()) {
        return false;
    }
    reply.CopyInto(report);
    return true;
}

}  // namespace sim
