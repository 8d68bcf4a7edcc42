// Identity data: serial numbers, barcodes, the screen's physical parameters, the encryption key,
// the interface type and serial parameters. Readers fill a zeroed buffer inside the mode bracket
// and copy it out only on success; identity writes go through the boot-area bracket.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>

#include "devicelib/catalogue/catalogue_access.h"
#include "devicelib/catalogue/catalogue_special.h"
#include "devicelib/catalogue/export_support.h"
#include "devicelib/catalogue/mode_bracket.h"
#include "devicelib/second_generation/boot_area_bracket.h"
#include "devicelib/second_generation/device_session.h"
#include "devicelib/second_generation/product_sn.h"
#include "devicelib/second_generation/yol_exports.h"
#include "devicelib/transport/debug_line.h"

namespace {

using namespace devicelib;
using namespace devicelib::second_generation;
using catalogue::AsBool;
using catalogue::Entry;
using catalogue::InBytes;

// The selector byte used for product-serial, sub-board, sensor-board and main-board sets and for
// the main-board get.
constexpr std::uint8_t kIdentitySelector = 0x84;

// A get of `entry` inside the mode bracket into a zeroed buffer of the out size, copied out on
// success. Refused without traffic for a null out or a device that is not supported.
template <std::size_t Size>
bool ReadBracketed(DeviceSession& session, Entry entry, std::uint8_t selector, void* out,
                   catalogue::BracketLines lines = {}, const char* readFailed = nullptr) {
    if (out == nullptr || !session.Supported()) {
        return false;
    }
    auto& device = session.Channel();
    // Zeroed and sized by the template, so a short answer leaves zeros instead of stale bytes.
    std::array<std::uint8_t, Size> buffer{};
    const bool ok = catalogue::InConfigurationMode(
        device,
        [&] {
            if (!catalogue::RunGet(device, entry, selector, {}, buffer)) {
                // readFailed is null unless ReadBarcode supplies its own line.
                catalogue::WriteLineIfAny(readFailed);
                return false;
            }
            return true;
        },
        lines);
    // Copied only when the bracketed call reports success, so on failure the caller's buffer keeps
    // its old contents.
    if (ok) {
        std::memcpy(out, buffer.data(), Size);
    }
    return ok;
}

// A set of `entry` with `Size` caller bytes inside the boot-area bracket.
template <std::size_t Size>
std::int32_t WriteIdentity(YolDeviceHandle handle, Entry entry, std::uint8_t selector,
                           const void* in) {
    DeviceSession session(handle);
    // Unlike the readers, a write checks only for a handle, not for a supported product.
    if (in == nullptr || !session.HasHandle()) {
        return 0;
    }
    auto& device = session.Channel();
    return AsBool(WriteInBootArea(
        device, [&] { return catalogue::RunSet(device, entry, selector, InBytes(in, Size)); }));
}

// A set inside the mode bracket only; `needAttributes` refuses a device whose attributes cannot
// be read.
template <std::size_t Size>
std::int32_t WriteBracketed(YolDeviceHandle handle, Entry entry, std::uint8_t selector,
                            const void* in, bool needAttributes) {
    DeviceSession session(handle);
    // needAttributes is true for the interface type and serial parameters, and false for the
    // encryption key and extended barcode.
    if (in == nullptr || !session.HasHandle() || (needAttributes && !session.Identity())) {
        return 0;
    }
    auto& device = session.Channel();
    return AsBool(catalogue::InConfigurationMode(
        device, [&] { return catalogue::RunSet(device, entry, selector, InBytes(in, Size)); }));
}

std::int32_t ReadProductSN(YolDeviceHandle handle, char* text17, std::uint32_t* length,
                           bool withLines) {
    // Product-serial reads return ReaderResult: 0 for success and 1 for failure, the reverse of
    // AsBool exports.
    if (text17 == nullptr) {
        return ReaderResult(false);
    }
    DeviceSession session(handle);
    const auto identity = session.Identity();
    std::array<std::uint8_t, kProductSnSize> serial{};
    // The selector comes from the product id. ReadBracketed then reads the attributes again
    // through Supported.
    if (!identity || !ReadBracketed<kProductSnSize>(session, Entry::GetProductSnInfrared,
                                                    catalogue::ProductSelector(identity->productId),
                                                    serial.data())) {
        // Lines are written only for the plain export; the OEM export stays silent.
        if (withLines) {
            WriteDebugLine("Get_Product_SN_Infrared error...");
        }
        return ReaderResult(false);
    }
    if (withLines) {
        WriteDebugLine("Get_Product_SN_Infrared OK...");
    }
    // The caller's buffer is treated as exactly kProductSnTextSize characters.
    FormatProductSN(serial, std::span<char, kProductSnTextSize>(text17, kProductSnTextSize),
                    length);
    if (withLines) {
        WriteDebugLine("ProductSN_IR_Verify OK...");
    }
    return ReaderResult(true);
}

// Product serial, barcode, sensor-board serial and screen property, each only after the one
// before succeeded, then the closing of the boot area. `extendedFirst` writes the 58-byte
// extended barcode before the boot area opens.
std::int32_t WriteBootAreaConfig(YolDeviceHandle handle, const BootAreaConfigParas* paras,
                                 bool extendedFirst) {
    DeviceSession session(handle);
    if (paras == nullptr || !session.HasHandle()) {
        return 0;
    }
    auto& device = session.Channel();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(paras);
    // Runs as WriteInBootArea's beforeOpen, in configuration mode. When it is enabled and fails,
    // the boot area is never opened.
    auto extended = [&] {
        if (!extendedFirst) {
            return true;
        }
        // Sends 58 bytes of the struct starting at barcode's offset, so the struct must hold at
        // least that many bytes from there.
        return catalogue::RunSet(device, Entry::SetProductBarcodeSnEx, 0,
                                 std::span(bytes + offsetof(BootAreaConfigParas, barcode), 58));
    };
    auto writes = [&] {
        // && stops at the first refused write, so later fields are left unwritten. The boot area
        // is still closed and the result is 0.
        return catalogue::RunSet(device, Entry::SetProductSnInfrared, kIdentitySelector,
                                 std::span(paras->productSn)) &&
               catalogue::RunSet(device, Entry::SetProductBarcodeSn, 0,
                                 std::span(paras->barcode)) &&
               catalogue::RunSet(device, Entry::SetSensorType, kIdentitySelector,
                                 std::span(paras->sensorBoardSn)) &&
               catalogue::RunSet(device, Entry::SetScreenProperty, 0,
                                 InBytes(&paras->screenProperty, sizeof(yol::ScreenProperty)));
    };
    return AsBool(WriteInBootArea(device, writes, extended));
}

std::int32_t ReadBarcode(YolDeviceHandle handle, Entry entry, std::uint8_t* out, const char* name,
                         const char* getName, bool extended) {
    // Each line is cut off at 95 characters if the names make it longer.
    char enterLine[96];
    char readLine[96];
    char leaveLine[96];
    std::snprintf(enterLine, sizeof enterLine, "%s...SetMode YOL_DEVICE_MODE_CONFIG error.\n",
                  name);
    std::snprintf(readLine, sizeof readLine, "%s...%s error.\n", name, getName);
    std::snprintf(leaveLine, sizeof leaveLine, "%s...SetMode YOL_DEVICE_MODE_COORDINATE error.\n",
                  name);
    DeviceSession session(handle);
    const catalogue::BracketLines lines{enterLine, leaveLine};
    // The flag picks the 58-byte extended read or the 32-byte plain one; the selector is 0 either
    // way.
    const bool ok = extended ? ReadBracketed<58>(session, entry, 0, out, lines, readLine)
                             : ReadBracketed<32>(session, entry, 0, out, lines, readLine);
    // Returns ReaderResult, so 0 means success.
    return ReaderResult(ok);
}

}  // namespace

std::int32_t Yol_GetEncryptKey(YolDeviceHandle handle, std::uint8_t* out58) {
    DeviceSession session(handle);
    if (out58 == nullptr || !session.HasHandle()) {
        return 0;
    }
    auto& device = session.Channel();
    return AsBool(catalogue::InConfigurationMode(device, [&] {
        // Reads straight into the caller's 58 bytes rather than through a zeroed staging buffer.
        // Returns 1 on success.
        return catalogue::RunGet(device, Entry::GetEncryptKey, 0, {}, std::span(out58, 58));
    }));
}

std::int32_t Yol_SetEncryptKey(YolDeviceHandle handle, YolBlock58 key) {
    // A mode-bracketed set only; the boot area is not opened.
    return WriteBracketed<58>(handle, Entry::SetEncryptKey, 0, key.bytes, false);
}

std::int32_t Yol_GetProductSN(YolDeviceHandle handle, char* text17, std::uint32_t* length) {
    return ReadProductSN(handle, text17, length, true);
}

std::int32_t Yol_GetProductSN_OEM(YolDeviceHandle handle, char* text17, std::uint32_t* length) {
    return ReadProductSN(handle, text17, length, false);
}

std::int32_t Yol_SetProductSN(YolDeviceHandle handle, const std::uint8_t* in16,
                              std::uint32_t selector) {
    // Only the low byte of selector is sent: 0x184 becomes 0x84.
    return WriteIdentity<16>(handle, Entry::SetProductSnInfrared,
                             static_cast<std::uint8_t>(selector & 0xFF), in16);
}

std::int32_t Yol_SetBootAreaConfigParas(YolDeviceHandle handle, const BootAreaConfigParas* paras) {
    return WriteBootAreaConfig(handle, paras, false);
}

std::int32_t Yol_SetBootAreaConfigParasEx(YolDeviceHandle handle,
                                          const BootAreaConfigParas* paras) {
    return WriteBootAreaConfig(handle, paras, true);
}

std::int32_t Yol_GetProductPcbSN(YolDeviceHandle handle) {
    DeviceSession session(handle);
    if (!session.Supported()) {
        return ReaderResult(false);
    }
    // Sends only the mode bracket, so the result reflects only the mode switches.
    return ReaderResult(catalogue::InConfigurationMode(session.Channel(), [] { return true; }));
}

std::int32_t Yol_SetProductPcbSN(YolDeviceHandle handle) {
    DeviceSession session(handle);
    if (!session.HasHandle()) {
        return 0;
    }
    return AsBool(catalogue::InConfigurationMode(session.Channel(), [] { return true; }));
}

std::int32_t Yol_GetMainBoardSN(YolDeviceHandle handle, std::uint8_t* out20) {
    DeviceSession session(handle);
    // The main-board get uses the identity selector, while the sub-board and sensor-board gets
    // below use 0.
    return ReaderResult(ReadBracketed<20>(session, Entry::GetBoardSn, kIdentitySelector, out20));
}

std::int32_t Yol_SetMainBoardSN(YolDeviceHandle handle, const std::uint8_t* in20) {
    return WriteIdentity<20>(handle, Entry::SetBoardSn, kIdentitySelector, in20);
}

std::int32_t Yol_GetSubBoardSN(YolDeviceHandle handle, std::uint8_t* out16) {
    DeviceSession session(handle);
    return ReaderResult(ReadBracketed<16>(session, Entry::GetSubBoardSn, 0, out16));
}

std::int32_t Yol_SetSubBoardSN(YolDeviceHandle handle, const std::uint8_t* in16) {
    // The set uses the identity selector, although the matching get uses 0.
    return WriteIdentity<16>(handle, Entry::SetSubBoardSn, kIdentitySelector, in16);
}

std::int32_t Yol_GetSensorBoardSN(YolDeviceHandle handle, std::uint8_t* out16) {
    DeviceSession session(handle);
    return ReaderResult(ReadBracketed<16>(session, Entry::GetSensorType, 0, out16));
}

std::int32_t Yol_SetSensorBoardSN(YolDeviceHandle handle, const std::uint8_t* in16) {
    return WriteIdentity<16>(handle, Entry::SetSensorType, kIdentitySelector, in16);
}

std::int32_t Yol_GetScreenPhysicalParams(YolDeviceHandle handle, yol::ScreenProperty* property) {
    DeviceSession session(handle);
    // Returns AsBool (1 for success), not ReaderResult. Yol_GetSensorMaskValue depends on 0
    // meaning failure.
    return AsBool(
        ReadBracketed<sizeof(yol::ScreenProperty)>(session, Entry::GetScreenProperty, 0, property));
}

std::int32_t Yol_SetScreenPhysicalParams(YolDeviceHandle handle, yol::ScreenProperty property) {
    // The struct is taken by value, so the write reads from the local copy.
    return WriteIdentity<sizeof(yol::ScreenProperty)>(handle, Entry::SetScreenProperty, 0,
                                                      &property);
}

std::int32_t Yol_GetDeviceCpuID(YolDeviceHandle handle, std::uint8_t* out24) {
    DeviceSession session(handle);
    if (out24 == nullptr || !session.Supported()) {
        return 0;
    }
    auto& device = session.Channel();
    // The mode change is not waited on: a controller already in configuration mode answers too.
    (void)EnterConfigurationMode(device);
    std::array<std::uint8_t, 24> buffer{};
    // A 24-byte CPU id. out24 is untouched unless the read succeeds.
    const bool ok = catalogue::GetCpuId(device, buffer);
    LeaveConfigurationMode(device);
    if (ok) {
        std::copy(buffer.begin(), buffer.end(), out24);
    }
    return AsBool(ok);
}

std::int32_t Yol_GetProductBarcodeSN(YolDeviceHandle handle, std::uint8_t* out32) {
    return ReadBarcode(handle, Entry::GetProductBarcodeSn, out32, "Yol_GetProductBarcodeSN",
                       "Get_Product_BarcodeSN", false);
}

std::int32_t Yol_SetProductBarcodeSN(YolDeviceHandle handle, const std::uint8_t* in32) {
    // Plain barcode writes go through the boot area; the extended form below is only
    // mode-bracketed.
    return WriteIdentity<32>(handle, Entry::SetProductBarcodeSn, 0, in32);
}

std::int32_t Yol_GetProductBarcodeSNEx(YolDeviceHandle handle, std::uint8_t* out58) {
    return ReadBarcode(handle, Entry::GetProductBarcodeSnEx, out58, "Yol_GetProductBarcodeSNEx",
                       "Get_Product_BarcodeSNEx", true);
}

std::int32_t Yol_SetProductBarcodeSNEx(YolDeviceHandle handle, YolBlock58 barcode) {
    return WriteBracketed<58>(handle, Entry::SetProductBarcodeSnEx, 0, barcode.bytes, false);
}

std::int32_t Yol_GetProductInterfaceType(YolDeviceHandle handle, std::uint8_t* type) {
    DeviceSession session(handle);
    return ReaderResult(ReadBracketed<1>(session, Entry::GetInterfaceType, 0, type));
}

std::int32_t Yol_SetProductInterfaceType(YolDeviceHandle handle, std::uint8_t type) {
    // Refused when the attributes cannot be read.
    return WriteBracketed<1>(handle, Entry::SetInterfaceType, 0, &type, true);
}

std::int32_t Yol_GetProductSerialPara(YolDeviceHandle handle, std::uint8_t* out2) {
    DeviceSession session(handle);
    return ReaderResult(ReadBracketed<2>(session, Entry::GetSerialPara, 0, out2));
}

std::int32_t Yol_SetProductSerialPara(YolDeviceHandle handle, const std::uint8_t* in2) {
    return WriteBracketed<2>(handle, Entry::SetSerialPara, 0, in2, true);
}
