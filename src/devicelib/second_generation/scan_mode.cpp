#include "devicelib/second_generation/scan_mode.h"

#include <span>

#include "devicelib/catalogue/catalogue_access.h"
#include "devicelib/catalogue/export_support.h"
#include "devicelib/catalogue/mode_bracket.h"
#include "devicelib/second_generation/device_session.h"
#include "devicelib/second_generation/yol_exports.h"

namespace devicelib::second_generation {

constexpr std::size_t kScanDataTypeByte = 5;

ScanModeBlock OpticalMaskPreset() {
    return {};
}

ScanModeBlock OpticalDataPreset() {
    return {3, 0, 2, 4, 20, 1};
}

ScanModeBlock ScanDataTypePreset(std::uint8_t type) {
    ScanModeBlock block{};
    block[kScanDataTypeByte] = type;
    return block;
}

}  // namespace devicelib::second_generation

namespace {

using namespace devicelib;
using namespace devicelib::second_generation;
using catalogue::AsBool;
using catalogue::Entry;

}  // namespace

std::int32_t Yol_GetScanMode(YolDeviceHandle handle, std::uint8_t* out28) {
    DeviceSession session(handle);
    if (out28 == nullptr || !session.Supported()) {
        return ReaderResult(false);
    }
    auto& device = session.Channel();
    ScanModeBlock block{};
    const bool ok = catalogue::InConfigurationMode(
        device, [&] { return catalogue::RunGet(device, Entry::GetScanMode, 0, {}, block); });
    if (ok) {
        std::copy(block.begin(), block.end(), out28);
    }
    return ReaderResult(ok);
}

// One write without bracket, pause or acknowledgement: the controller switches its scan at once
// and answers nothing.
std::int32_t Yol_SetScanMode(YolDeviceHandle handle, const std::uint8_t* in28) {
    DeviceSession session(handle);
    if (in28 == nullptr || !session.Identity()) {
        return 0;
    }
    return AsBool(catalogue::RunSet(session.Channel(), Entry::SetScanMode, 0,
                                    std::span(in28, kScanModeSize)));
}

std::int32_t Yol_SetOpticalMaskMode(YolDeviceHandle handle) {
    const ScanModeBlock block = OpticalMaskPreset();
    return Yol_SetScanMode(handle, block.data());
}

std::int32_t Yol_SetOpticalDataMode(YolDeviceHandle handle) {
    const ScanModeBlock block = OpticalDataPreset();
    return Yol_SetScanMode(handle, block.data());
}

std::int32_t Yol_SetScanDataType(YolDeviceHandle handle, std::uint8_t type) {
    if (handle == nullptr) {
        return 0;
    }
    const ScanModeBlock block = ScanDataTypePreset(type);
    return Yol_SetScanMode(handle, block.data());
}
