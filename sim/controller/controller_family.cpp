#include "controller/controller_family.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "yol/device_config.h"
#include "yol/driver_config.h"
#include "yol/product_ids.h"
#include "yol/screen_property.h"
#include "yol/work_mode.h"

namespace sim {
namespace {

// CentiFixed words: 6.35 mm pitch, 30 mm and 26 mm strips, the edge band 2.0 and push 1.0.
constexpr std::uint16_t kPitch635 = 0x0623;
constexpr std::uint16_t kInvalid30 = 0x1E00;
constexpr std::uint16_t kInvalid26 = 0x1A00;
constexpr std::uint16_t kMargin20 = 0x0200;
constexpr std::uint16_t kOffset10 = 0x0100;

// Panel sizes from 17 to 86 inches; lights at the 6.35 mm pitch over the active area; as many
// contacts as the family's engine reports (two for engine B, one for the alternate engine).
// Model 'L' frames carry 736 extra words, so its panel stays small enough for a 2 x (180 + 100 +
// 736) = 2032-byte frame to fit the host's 2048-byte reader transfer. Engine C counts lights
// in bytes (254 at most) and engine D carves a grid of fixed size, whose three erosions leave a
// fingertip's shadow only while a light spans a few cells: the 0x86 panel is 150 x 84 lights.
// clang-format off
constexpr FamilyPreset kPresets[] = {
    // family                        name           pid                         width height  nX   nY  max scan grp cust  left/right  top/bottom model firmware    barcode
    {ControllerFamily::Legacy,     "legacy",      yol::kLegacyProductId,      338,  270,    0,   0,  1,  0,  0,  0,  0,          0,          'T', {'1', '0'}, {'0', '0'}},
    {ControllerFamily::PointFrame, "point-frame", yol::kPointFrameProductId,  708,  398,  111,  62,  4,  0,  0,  0,  kInvalid30, kInvalid26, 'P', {'3', '1'}, {'0', '0'}},
    {ControllerFamily::Model84,    "84",          yol::kModel84ProductId,     930,  523,  146,  82, 10,  1,  0,  0,  kInvalid30, kInvalid26, 'E', {'2', '1'}, {'0', '0'}},
    {ControllerFamily::Model84L,   "84L",         yol::kModel84ProductId,    1144,  636,  180, 100, 10,  1,  0,  0,  kInvalid30, kInvalid26, 'L', {'4', '6'}, {'0', '0'}},
    {ControllerFamily::Model85,    "85",          yol::kModel85ProductId,    1210,  681,  190, 107,  2,  1,  0,  0,  kInvalid30, kInvalid26, 'S', {'3', '1'}, {'2', '0'}},
    {ControllerFamily::Model85Alt, "85alt",       yol::kModel85ProductId,    1105,  622,  174,  98,  1,  1, 16,  0,  kInvalid30, kInvalid26, 'E', {'3', '3'}, {'0', '1'}},
    {ControllerFamily::Model86,    "86",          yol::kModel86ProductId,     952,  533,  150,  84, 10,  2,  8,  0,  kInvalid30, kInvalid26, 'E', {'5', '2'}, {'0', '0'}},
    {ControllerFamily::Model87,    "87",          yol::kModel87ProductId,    1895, 1066,  298, 168, 10,  3,  0,  0,  0,          0,          'E', {'1', '9'}, {'0', '0'}},
};
// clang-format on

yol::ScreenProperty FactoryScreenProperty(const FamilyPreset& p) {
    yol::ScreenProperty property{};
    property.SetOrigins(static_cast<std::uint8_t>(yol::DefaultOrigin::LeftUp), 2);
    property.Width = p.widthMm;
    property.Height = p.heightMm;
    property.HorizontalLight = p.horizontalLights;
    property.VerticalLight = p.verticalLights;
    property.MaxPoints = p.maxPoints;
    property.ScanMethod = p.scanMethod;
    property.ScanInterval = p.scanInterval;
    property.Customized = p.customized;
    property.HorizontalLeftInvalidInterval.raw = p.leftRightInvalid;
    property.HorizontalRightInvalidInterval.raw = p.leftRightInvalid;
    property.VerticalTopInvalidInterval.raw = p.topBottomInvalid;
    property.VerticalBottomInvalidInterval.raw = p.topBottomInvalid;
    if (p.horizontalLights != 0) {
        property.HorizontalLightInterval.raw = kPitch635;
        property.VerticalLightInterval.raw = kPitch635;
        property.Win8Margin.raw = kMargin20;
        property.Win8Offset.raw = kOffset10;
    }
    return property;
}

// Text into a zero-padded block, cut at the block's size.
void WriteText(std::span<std::uint8_t> block, const char* text) {
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    std::memcpy(block.data(), text, std::min(block.size(), std::strlen(text)));
}

void WriteIdentity(const FamilyPreset& p, ControllerBlocks& blocks) {
    char text[40];
    // Product serial: byte 1 the model letter, bytes 8 and 9 the firmware characters.
    std::snprintf(text, sizeof text, "Y%c%02X-001%c%c000042SIMU", p.modelLetter, p.productId & 0xFF,
                  p.firmware[0], p.firmware[1]);
    WriteText(blocks.Bytes(BlockId::ProductSerial), text);
    // Barcode: bytes 9 and 10 pick the engine of a 0x85 controller.
    std::snprintf(text, sizeof text, "BC%04X-26%c%c7731000%02X", p.productId, p.barcodeEngine[0],
                  p.barcodeEngine[1], p.productId & 0xFF);
    WriteText(blocks.Bytes(BlockId::Barcode), text);
    WriteText(blocks.Bytes(BlockId::MainBoardSerial), "MB-2026-000042-SIM");
    WriteText(blocks.Bytes(BlockId::SubBoardSerial), "SB-000042-SIM");
    WriteText(blocks.Bytes(BlockId::SensorBoardSerial), "SN-000042-SIM");
    WriteText(blocks.Bytes(BlockId::ExtendedBarcode), "EXT-BC-000042-SIM");

    // Firmware version: bytes 1 and 0 in BCD, then a 16-bit build number.
    const std::uint8_t firmware[4] = {
        static_cast<std::uint8_t>((p.firmware[0] - '0') << 4 | (p.firmware[1] - '0')), 0x02, 0x34,
        0x12};
    std::memcpy(blocks.Bytes(BlockId::FirmwareVersion).data(), firmware, sizeof firmware);
    const std::uint8_t bootloader[4] = {0x10, 0x01, 0x00, 0x00};
    std::memcpy(blocks.Bytes(BlockId::BootloaderVersion).data(), bootloader, sizeof bootloader);
    const std::uint8_t productType[2] = {static_cast<std::uint8_t>(p.productId & 0xFF),
                                         static_cast<std::uint8_t>(p.productId >> 8)};
    std::memcpy(blocks.Bytes(BlockId::ProductType).data(), productType, sizeof productType);
    // CPU id: 1024-byte pages (bytes 0 and 1), 128 pages, no bootloader option.
    const std::uint8_t cpu[4] = {0x00, 0x04, 128, 0x00};
    std::memcpy(blocks.Bytes(BlockId::CpuId).data(), cpu, sizeof cpu);
    WriteText(blocks.Bytes(BlockId::CpuId).subspan(4), "SIMCPU-0042-F103");
}

}  // namespace

const FamilyPreset& PresetOf(ControllerFamily family) {
    for (const auto& preset : kPresets) {
        if (preset.family == family) {
            return preset;
        }
    }
    return kPresets[0];
}

std::optional<ControllerFamily> FamilyFromName(std::string_view name) {
    for (const auto& preset : kPresets) {
        if (preset.name == name) {
            return preset.family;
        }
    }
    return std::nullopt;
}

void LoadFactoryBlocks(const FamilyPreset& preset, ControllerBlocks& blocks) {
    blocks = ControllerBlocks{};
    blocks.Set(BlockId::ScreenProperty, FactoryScreenProperty(preset));
    // Factory controllers leave uncalibrated, with no mapping assigned yet.
    blocks.Set(BlockId::DeviceConfig, yol::DeviceConfig{});
    blocks.Set(BlockId::DriverConfig, yol::DefaultDriverConfig());
    blocks.Bytes(BlockId::WorkMode)[0] = static_cast<std::uint8_t>(yol::WorkMode::Mouse);
    blocks.Bytes(BlockId::InterfaceType)[0] = 1;
    blocks.Bytes(BlockId::SerialPortParams)[0] = 1;
    WriteIdentity(preset, blocks);
}

}  // namespace sim
