#include "firmware_hid/firmware_touch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "controller/usb_controller.h"
#include "firmware_hid/firmware_hid_device.h"
#include "yol/product_ids.h"
#include "yol/reports.h"
#include "yol/work_mode.h"

namespace sim {
namespace {

constexpr std::uint16_t kContactSize = 200;
constexpr double kMaxPosition = 32767.0;

// One contact of the Windows 8 family's calibration record, from byte 1 of report 0x36.
#pragma pack(push, 1)
struct Win8CalibRecord {
    std::uint8_t reportId;  // 0x30
    std::uint8_t flags;
    std::uint8_t contactId;
    std::uint16_t x;
    std::uint16_t y;
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t unused[2];
    std::uint8_t contactCount;
};
#pragma pack(pop)
static_assert(sizeof(Win8CalibRecord) == 14);
static_assert(offsetof(Win8CalibRecord, x) == 3);
static_assert(offsetof(Win8CalibRecord, contactCount) == 13);

MappedPoint Clamped(double x, double y) {
    return {static_cast<std::uint16_t>(std::clamp(x, 0.0, kMaxPosition)),
            static_cast<std::uint16_t>(std::clamp(y, 0.0, kMaxPosition))};
}

std::uint8_t Flags(const FrameTouch& touch) {
    return touch.touching ? yol::TouchRecord::kTouching : yol::TouchRecord::kLifted;
}

yol::TouchRecord Record(const FrameTouch& touch, MappedPoint at) {
    return {yol::kTouchReportId, Flags(touch), 0, at.x, at.y, kContactSize, kContactSize, 1};
}

template <class T>
std::vector<std::uint8_t> BytesOf(const T& value) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Calibration mode: where the frame saw the finger, in report 0x36.
std::vector<std::uint8_t> CalibrationReport(FirmwareForm form, const FrameTouch& touch) {
    std::vector<std::uint8_t> report(kFirmwareVendorReportLength, 0);
    report[0] = yol::kVendorReportId;
    if (form == FirmwareForm::Win8Family) {
        const Win8CalibRecord record{yol::kTouchReportId, Flags(touch), 0,  touch.x, touch.y,
                                     kContactSize,        kContactSize, {}, 1};
        std::memcpy(report.data() + 1, &record, sizeof record);
    } else {
        const yol::TouchRecord record = Record(touch, {touch.x, touch.y});
        report[1] = sizeof record;
        std::memcpy(report.data() + 2, &record, sizeof record);
    }
    return report;
}

}  // namespace

FirmwareForm FirmwareFormOf(std::uint16_t productId) {
    if (productId == kStandardProductId) {
        return FirmwareForm::Standard81;
    }
    return yol::IsWin8ProductId(productId) ? FirmwareForm::Win8Family : FirmwareForm::DriverRecords;
}

// X = (A0 x + B0 y + 10000 C0) / (A2 x + B2 y + 1000), Y alike with A1, B1, C1: the stored
// coefficients are the fitted ones times 1000, the offsets divided by 10.
MappedPoint MapThroughStandard(const yol::StandardCalibParams& p, std::uint16_t x,
                               std::uint16_t y) {
    const double a0 = p.A0, b0 = p.B0, c0 = p.C0, a1 = p.A1, b1 = p.B1, c1 = p.C1;
    const double a2 = p.A2, b2 = p.B2;
    const double w = a2 * x + b2 * y + 1000.0;
    if (!(w > 0.0)) {
        return {x, y};
    }
    return Clamped((a0 * x + b0 * y + 10000.0 * c0) / w, (a1 * x + b1 * y + 10000.0 * c1) / w);
}

MappedPoint MapThroughPerspective(const yol::Win8CalibParams& h, std::uint16_t x, std::uint16_t y) {
    const float fx = x, fy = y;
    const float w = h.h13 * fx + h.h23 * fy + h.h33;
    if (!(w > 0.0f) || !std::isfinite(w)) {
        return {x, y};
    }
    const double mappedX = (h.h11 * fx + h.h21 * fy + h.h31) / w;
    const double mappedY = (h.h12 * fx + h.h22 * fy + h.h32) / w;
    if (!std::isfinite(mappedX) || !std::isfinite(mappedY)) {
        return {x, y};
    }
    return Clamped(mappedX, mappedY);
}

void WriteIdentityCalibration(FirmwareForm form, UsbController& controller) {
    if (form == FirmwareForm::Standard81) {
        controller.SetBlock(BlockId::StandardCalib,
                            yol::StandardCalibParams{1000, 0, 0, 0, 1000, 0, 0, 0});
    } else if (form == FirmwareForm::Win8Family) {
        controller.SetBlock(BlockId::Win8Calib, yol::Win8CalibParams{1, 0, 0, 0, 1, 0, 0, 0, 1});
    }
}

std::vector<std::uint8_t> FirmwareTouchReport(FirmwareForm form, const UsbController& controller,
                                              const FrameTouch& touch) {
    if (form == FirmwareForm::DriverRecords) {
        return {};
    }
    if (yol::EffectiveWorkMode(controller.WorkMode()) == yol::WorkMode::Calibration) {
        return CalibrationReport(form, touch);
    }
    if (form == FirmwareForm::Win8Family) {
        const auto h = controller.Block<yol::Win8CalibParams>(BlockId::Win8Calib);
        return BytesOf(Record(touch, MapThroughPerspective(h, touch.x, touch.y)));
    }
    const auto p = controller.Block<yol::StandardCalibParams>(BlockId::StandardCalib);
    const MappedPoint at = MapThroughStandard(p, touch.x, touch.y);
    const StandardContact contact{0, at.x, at.y, Flags(touch)};
    return StandardTouchReport(std::span(&contact, 1));
}

}  // namespace sim
