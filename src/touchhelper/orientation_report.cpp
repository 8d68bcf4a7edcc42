/*
 * Builds one orientation feature report and writes it to each listed touchscreen whose path
 * contains one of the product strings. Each device is opened and closed around its single write.
 * SendOrientationToDevices takes a fresh touchscreen list on every call and relies on
 * TakesOrientationReport for the matching.
 */
#include "touchhelper/orientation_report.h"

#include <array>
#include <string>

#include "devicelib/discovery/discovery_exports.h"
#include "platform/core/ascii_case.h"
#include "platform/hid/win32_hid.h"
#include "touchhelper/touchscreen_list.h"
#include "yol/driver_feature_report.h"
#include "yol/reports.h"

namespace touchhelper {
namespace {

constexpr std::array<std::string_view, 10> kOrientationProducts = {
    "HID#VID_7C19&PID_0080", "HID#VID_7C19&PID_0081", "HID#VID_7C19&PID_0082",
    "HID#VID_7C19&PID_0083", "HID#VID_7C19&PID_0084", "HID#VID_7C19&PID_0085",
    "HID#VID_7C19&PID_0086", "HID#VID_7C19&PID_0087", "HID#VID_7C19&PID_0001",
    "HID#VID_5D8E&PID_0001"};

constexpr std::uint32_t kLastOrientation = 3;

}  // namespace

bool TakesOrientationReport(std::string_view path) {
    // Upper-casing a copy lets the upper-case product strings match a path in any case; for
    // example, "hid#vid_7c19&pid_0081" matches.
    std::string upper(path);
    for (char& c : upper) {
        c = platform::AsciiUpper(c);
    }
    for (std::string_view product : kOrientationProducts) {
        // This is a substring match, so the product text may sit anywhere in the path.
        if (upper.find(product) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void SendOrientationToDevices(std::uint32_t orientation) {
    std::array<std::uint8_t, yol::kFeatureReportLength> report{};
    report[0] = yol::kDriverFeatureId;
    report[1] = yol::kDriverCmdOrientation;
    // An orientation above 3 is sent as 0.
    report[2] = static_cast<std::uint8_t>(orientation <= kLastOrientation ? orientation : 0);
    const TouchscreenList list;
    for (std::uint32_t i = 0; i < list.Count(); ++i) {
        const std::string_view path = list.Path(i);
        if (!TakesOrientationReport(path)) {
            continue;
        }
        YolDeviceHandle handle = nullptr;
        // A device that fails to open is skipped, and the rest still get the report.
        if (Yol_OpenTouchScreen(path.data(), &handle) == 0) {
            continue;
        }
        // A feature write changes the buffer it is given; each device gets a fresh copy.
        auto sent = report;
        platform::win32::HidD_SetFeature(handle, sent.data(),
                                         static_cast<platform::win32::ULONG>(sent.size()));
        Yol_CloseTouchScreen(handle);
    }
}

}  // namespace touchhelper
