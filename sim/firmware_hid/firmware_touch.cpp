/*
 * Turns a finger that the frame sees into the input report the firmware would send, using only the
 * controller's stored blocks as state. FirmwareTouchReport first derives the sensor's raw count
 * for the form. In calibration work mode it sends that count unmapped in vendor report 0x36.
 * Otherwise it maps the count through the form's stored calibration, WriteFactoryCalibration
 * having seeded the blocks so that a fresh device reports the touch where the frame saw it.
 */
#include "firmware_hid/firmware_touch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "controller/usb_controller.h"
#include "firmware_hid/firmware_hid_device.h"
#include "yol/product_ids.h"
#include "yol/reports.h"
#include "yol/win8_touch_record.h"
#include "yol/work_mode.h"

namespace sim {
namespace {

constexpr std::uint16_t kContactSize = 200;
constexpr double kMaxPosition = 32767.0;

// Clamping before the casts keeps every result in 0..32767, so the conversion never sees a
// negative or oversized double.
MappedPoint Clamped(double x, double y) {
    return {static_cast<std::uint16_t>(std::clamp(x, 0.0, kMaxPosition)),
            static_cast<std::uint16_t>(std::clamp(y, 0.0, kMaxPosition))};
}

// What the Windows 8 family's sensor counts for a finger the frame sees at (x, y): X from the
// far edge, Y slightly scaled, exactly what its factory matrix undoes. Counts past either end
// stop there.
MappedPoint Win8SensorCount(std::uint16_t x, std::uint16_t y) {
    constexpr yol::Win8CalibParams m = yol::kWin8DefaultCalib;
    // Fails the build if the default matrix ever gains cross or perspective terms, which the
    // per-axis inversion above could not undo.
    static_assert(m.h12 == 0 && m.h13 == 0 && m.h21 == 0 && m.h23 == 0 && m.h33 == 1,
                  "the sensor undoes a matrix that keeps the axes apart, without perspective");
    // Inverts x' = h11 x + h31 and y' = h22 y + h32 axis by axis, so applying the factory matrix
    // to this count gives back about the frame position.
    return Clamped(std::round((x - double{m.h31}) / m.h11),
                   std::round((y - double{m.h32}) / m.h22));
}

// The position the form's sensor reports for the finger.
MappedPoint SensorCount(FirmwareForm form, const FrameTouch& touch) {
    if (form == FirmwareForm::Win8Family) {
        return Win8SensorCount(touch.x, touch.y);
    }
    return {touch.x, touch.y};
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

// Calibration mode: the sensor's own count, in report 0x36.
std::vector<std::uint8_t> CalibrationReport(FirmwareForm form, const FrameTouch& touch,
                                            MappedPoint count) {
    // The Windows 8 family's record starts at byte 1; the other form puts the record's size at
    // byte 1 and the record from byte 2.
    std::vector<std::uint8_t> report(kFirmwareVendorReportLength, 0);
    report[0] = yol::kVendorReportId;
    if (form == FirmwareForm::Win8Family) {
        const yol::Win8TouchRecord record{yol::kTouchReportId, Flags(touch), 0,  count.x, count.y,
                                          kContactSize,        kContactSize, {}, 1};
        std::memcpy(report.data() + 1, &record, sizeof record);
    } else {
        const yol::TouchRecord record = Record(touch, count);
        report[1] = sizeof record;
        std::memcpy(report.data() + 2, &record, sizeof record);
    }
    return report;
}

}  // namespace

// Product 0x81 is the standard form; any product id that is neither it nor a Windows 8 id falls to
// the drivers' record form.
FirmwareForm FirmwareFormOf(std::uint16_t productId) {
    if (productId == yol::kStandardProductId) {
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
    // With the factory values A0 = B1 = 1000 and every other coefficient 0, w is 1000 and a count
    // of 16000 maps to 16000, so the mapping is the identity.
    const double w = a2 * x + b2 * y + 1000.0;
    // A zero, negative or NaN denominator returns the count unmapped instead of dividing by it.
    if (!(w > 0.0)) {
        return {x, y};
    }
    return Clamped((a0 * x + b0 * y + 10000.0 * c0) / w, (a1 * x + b1 * y + 10000.0 * c1) / w);
}

MappedPoint MapThroughPerspective(const yol::Win8CalibParams& h, std::uint16_t x, std::uint16_t y) {
    const float fx = x, fy = y;
    const float w = h.h13 * fx + h.h23 * fy + h.h33;
    // Stored coefficients can make w zero, negative, infinite or NaN; each of these returns the
    // count unmapped.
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

void WriteFactoryCalibration(FirmwareForm form, UsbController& controller) {
    // The drivers' form gets no calibration block, since it never reports through one.
    if (form == FirmwareForm::Standard81) {
        controller.SetBlock(BlockId::StandardCalib,
                            yol::StandardCalibParams{1000, 0, 0, 0, 1000, 0, 0, 0});
    } else if (form == FirmwareForm::Win8Family) {
        controller.SetBlock(BlockId::Win8Calib, yol::kWin8DefaultCalib);
    }
}

std::vector<std::uint8_t> FirmwareTouchReport(FirmwareForm form, const UsbController& controller,
                                              const FrameTouch& touch) {
    // An empty report makes FirmwareHidDevice::Touch send nothing.
    if (form == FirmwareForm::DriverRecords) {
        return {};
    }
    const MappedPoint count = SensorCount(form, touch);
    // Calibration mode reports the sensor's own count without the stored calibration, so the host
    // gets raw points to fit against.
    if (yol::EffectiveWorkMode(controller.WorkMode()) == yol::WorkMode::Calibration) {
        return CalibrationReport(form, touch, count);
    }
    if (form == FirmwareForm::Win8Family) {
        const auto h = controller.Block<yol::Win8CalibParams>(BlockId::Win8Calib);
        return BytesOf(Record(touch, MapThroughPerspective(h, count.x, count.y)));
    }
    const auto p = controller.Block<yol::StandardCalibParams>(BlockId::StandardCalib);
    const MappedPoint at = MapThroughStandard(p, count.x, count.y);
    const StandardContact contact{0, at.x, at.y, Flags(touch)};
    return StandardTouchReport(std::span(&contact, 1));
}

}  // namespace sim
