// What the firmware of a HID touchscreen sends for one finger. Its sensor counts the position
// the frame sees: product 0x81's as it is, the Windows 8 family's with X from the far edge and Y
// slightly scaled. In calibration mode (work mode 0xF4) it sends that count in input report 0x36,
// so that the host can fit a calibration; in every other mode it maps the count through the
// calibration it keeps (the 16-bit projective form of product 0x81, the perspective matrix of
// the Windows 8 family) and sends its touch report. Either calibration takes effect as soon as
// the host writes it.
#pragma once

#include <cstdint>
#include <vector>

#include "yol/calib_params.h"

namespace sim {

class UsbController;

// The report forms of a firmware device, by its product id.
enum class FirmwareForm : std::uint8_t {
    Standard81,     // product 0x81: the 47-byte three-contact report
    DriverRecords,  // the drivers' TouchRecord and mouse report; no calibration of its own
    Win8Family,     // the Windows 8 family: TouchRecord 0x30, calibration records in 0x36
};

FirmwareForm FirmwareFormOf(std::uint16_t productId);

// The input report 0x36 of the forms that keep a calibration: report id and 63 data bytes.
inline constexpr std::size_t kFirmwareVendorReportLength = 64;

// One finger where the frame sees it, in 0..32767 of the frame.
struct FrameTouch {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    bool touching = false;
};

struct MappedPoint {
    std::uint16_t x;
    std::uint16_t y;
};

// The firmware's own evaluation of its stored calibration, kept inside 0..32767. A calibration
// that maps the point nowhere (a zero or negative divisor) leaves it where the frame saw it.
MappedPoint MapThroughStandard(const yol::StandardCalibParams& params, std::uint16_t x,
                               std::uint16_t y);
MappedPoint MapThroughPerspective(const yol::Win8CalibParams& params, std::uint16_t x,
                                  std::uint16_t y);

// The factory calibration of the forms that keep one: each brings its sensor's count back to
// where the frame sees the finger (product 0x81's changes nothing; the Windows 8 family's is the
// family's default matrix).
void WriteFactoryCalibration(FirmwareForm form, UsbController& controller);

// The report the firmware sends for the finger in its present work mode; empty for a form that
// sends no touches of its own.
std::vector<std::uint8_t> FirmwareTouchReport(FirmwareForm form, const UsbController& controller,
                                              const FrameTouch& touch);

}  // namespace sim
