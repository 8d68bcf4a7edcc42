#include "devicelib/catalogue/catalogue_exports.h"

#include <array>
#include <limits>

#include "devicelib/catalogue/catalogue_access.h"
#include "devicelib/catalogue/catalogue_special.h"
#include "devicelib/catalogue/export_support.h"
#include "devicelib/transport/hid_command_channel.h"

namespace {

using devicelib::HidCommandChannel;
using namespace devicelib::catalogue;

// A get of the row's size into the caller's block.
template <class T>
std::int32_t GetRow(YolDeviceHandle device, Entry entry, std::uint8_t selector, T* out,
                    std::span<const std::uint8_t> request = {},
                    std::uint8_t* replyLength = nullptr) {
    if (!HasHandle(device)) {
        return 0;
    }
    HidCommandChannel channel(device);
    return AsBool(
        RunGet(channel, entry, selector, request, OutBytes(out, RowOf(entry).size), replyLength));
}

template <class T>
std::int32_t SetRow(YolDeviceHandle device, Entry entry, std::uint8_t selector, const T* in) {
    if (!HasHandle(device)) {
        return 0;
    }
    HidCommandChannel channel(device);
    return AsBool(RunSet(channel, entry, selector, InBytes(in, RowOf(entry).callerSize)));
}

std::int32_t SetByte(YolDeviceHandle device, Entry entry, std::uint8_t selector,
                     std::uint8_t value) {
    return SetRow(device, entry, selector, &value);
}

// Rows and indexes travel as 16-bit little-endian values; others are refused unsent.
bool ToWire16(std::int32_t value, std::array<std::uint8_t, 2>& wire) {
    if (value < 0 || value > std::numeric_limits<std::uint16_t>::max()) {
        return false;
    }
    wire = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
    return true;
}

std::uint32_t Le16(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8);
}

std::int32_t SetRow16(YolDeviceHandle device, Entry entry, std::uint8_t selector,
                      std::int32_t value) {
    std::array<std::uint8_t, 2> wire{};
    if (!ToWire16(value, wire)) {
        return 0;
    }
    return SetRow(device, entry, selector, wire.data());
}

std::int32_t GetImageLine(YolDeviceHandle device, Entry entry, std::uint8_t selector,
                          std::uint8_t line, std::uint8_t* out32, std::uint8_t* length) {
    return GetRow(device, entry, selector, out32, std::span(&line, 1), length);
}

// The catalogue slots that carry no command.
std::int32_t NoTransfer() {
    return 0;
}

}  // namespace

std::int32_t Get_BootLoader_SN(YolDeviceHandle device, std::uint8_t* out4) {
    return GetRow(device, Entry::GetBootLoaderSn, 0, out4);
}
std::int32_t Get_SubBoard_SN(YolDeviceHandle device, std::uint8_t* out16) {
    return GetRow(device, Entry::GetSubBoardSn, 0, out16);
}
std::int32_t Set_SubBoard_SN(YolDeviceHandle device, std::uint8_t selector,
                             const std::uint8_t* in16) {
    return SetRow(device, Entry::SetSubBoardSn, selector, in16);
}
std::int32_t Get_Sensor_Type(YolDeviceHandle device, std::uint8_t* out16) {
    return GetRow(device, Entry::GetSensorType, 0, out16);
}
std::int32_t Set_Sensor_Type(YolDeviceHandle device, std::uint8_t selector,
                             const std::uint8_t* in16) {
    return SetRow(device, Entry::SetSensorType, selector, in16);
}
std::int32_t Get_Calib_Params(YolDeviceHandle device, std::uint8_t* out0, std::uint8_t* out1) {
    if (!HasHandle(device)) {
        return 0;
    }
    HidCommandChannel channel(device);
    const std::size_t size = RowOf(Entry::GetCalibBlock0).size;
    return AsBool(GetCalibParams(channel, OutBytes(out0, size), OutBytes(out1, size)));
}
std::int32_t Set_Calib_Params(YolDeviceHandle device, const std::uint8_t* in0,
                              const std::uint8_t* in1) {
    if (!HasHandle(device)) {
        return 0;
    }
    HidCommandChannel channel(device);
    const std::size_t size = RowOf(Entry::SetCalibBlock0).callerSize;
    return AsBool(SetCalibParams(channel, InBytes(in0, size), InBytes(in1, size)));
}
std::int32_t Get_Calib_Para1(YolDeviceHandle) {
    return NoTransfer();
}
std::int32_t Get_Calib_Params3(YolDeviceHandle) {
    return NoTransfer();
}
std::int32_t Set_Calib_Para1(YolDeviceHandle) {
    return NoTransfer();
}
std::int32_t Set_Calib_Params3(YolDeviceHandle) {
    return NoTransfer();
}
std::int32_t Set_Product_BarcodeSN(YolDeviceHandle device, const std::uint8_t* in32) {
    return SetRow(device, Entry::SetProductBarcodeSn, 0, in32);
}
std::int32_t Get_Product_BarcodeSN(YolDeviceHandle device, std::uint8_t* out32) {
    return GetRow(device, Entry::GetProductBarcodeSn, 0, out32);
}
std::int32_t Get_Encrypt_Key(YolDeviceHandle device, std::uint8_t selector, std::uint8_t* out58) {
    return GetRow(device, Entry::GetEncryptKey, selector, out58);
}
std::int32_t Set_Encrypt_Key(YolDeviceHandle device, std::uint8_t selector,
                             const std::uint8_t* in58) {
    return SetRow(device, Entry::SetEncryptKey, selector, in58);
}
std::int32_t Get_Product_Interface_Type(YolDeviceHandle device, std::uint8_t* out1) {
    return GetRow(device, Entry::GetInterfaceType, 0, out1);
}
std::int32_t Set_Product_Interface_Type(YolDeviceHandle device, std::uint8_t type) {
    return SetByte(device, Entry::SetInterfaceType, 0, type);
}
std::int32_t Get_Product_Serial_Para(YolDeviceHandle device, std::uint8_t* out2) {
    return GetRow(device, Entry::GetSerialPara, 0, out2);
}
std::int32_t Set_Product_Serial_Para(YolDeviceHandle device, const std::uint8_t* in2) {
    return SetRow(device, Entry::SetSerialPara, 0, in2);
}
std::int32_t Get_Calib_Params_Z_Infrared(YolDeviceHandle device, std::uint8_t* out58) {
    return GetRow(device, Entry::GetCalibZ, 0, out58);
}
std::int32_t Set_Calib_Params_Z_Infrared(YolDeviceHandle device, const std::uint8_t* in58) {
    return SetRow(device, Entry::SetCalibZ, 0, in58);
}
std::int32_t Get_Product_BarcodeSNEx(YolDeviceHandle device, std::uint8_t* out58) {
    return GetRow(device, Entry::GetProductBarcodeSnEx, 0, out58);
}
std::int32_t Set_Product_BarcodeSNEx(YolDeviceHandle device, const std::uint8_t* in58) {
    return SetRow(device, Entry::SetProductBarcodeSnEx, 0, in58);
}
std::int32_t Get_Calib_Params_Y_Infrared(YolDeviceHandle device, yol::CalibAxisBlock* out,
                                         std::uint8_t selector) {
    return GetRow(device, Entry::GetCalibY, selector, out);
}
std::int32_t Set_Calib_Params_Y_Infrared(YolDeviceHandle device, const yol::CalibAxisBlock* in,
                                         std::uint8_t selector) {
    return SetRow(device, Entry::SetCalibY, selector, in);
}
std::int32_t Get_Calib_Params_X_Infrared(YolDeviceHandle device, yol::CalibAxisBlock* out,
                                         std::uint8_t selector) {
    return GetRow(device, Entry::GetCalibX, selector, out);
}
std::int32_t Set_Calib_Params_X_Infrared(YolDeviceHandle device, const yol::CalibAxisBlock* in,
                                         std::uint8_t selector) {
    return SetRow(device, Entry::SetCalibX, selector, in);
}
std::int32_t Get_Screen_Property(YolDeviceHandle device, yol::ScreenProperty* out) {
    return GetRow(device, Entry::GetScreenProperty, 0, out);
}
std::int32_t Set_Screen_Property(YolDeviceHandle device, const yol::ScreenProperty* in) {
    return SetRow(device, Entry::SetScreenProperty, 0, in);
}
std::int32_t Get_Device_Config(YolDeviceHandle device, yol::DeviceConfig* out) {
    return GetRow(device, Entry::GetDeviceConfig, 0, out);
}
std::int32_t Set_Device_Config(YolDeviceHandle device, const yol::DeviceConfig* in) {
    return SetRow(device, Entry::SetDeviceConfig, 0, in);
}
std::int32_t Get_Product_Version(YolDeviceHandle device, std::uint8_t selector,
                                 std::uint8_t* out4) {
    return GetRow(device, Entry::GetProductVersion, selector, out4);
}
std::int32_t Get_Product_SN(YolDeviceHandle device, std::uint8_t* out20) {
    return GetRow(device, Entry::GetProductSn, 0, out20);
}
std::int32_t Set_Product_SN(YolDeviceHandle device, const std::uint8_t* in20) {
    return SetRow(device, Entry::SetProductSn, 0, in20);
}
std::int32_t Get_Product_SN_Infrared(YolDeviceHandle device, std::uint8_t* out16,
                                     std::uint8_t selector) {
    return GetRow(device, Entry::GetProductSnInfrared, selector, out16);
}
std::int32_t Set_Product_SN_Infrared(YolDeviceHandle device, const std::uint8_t* in16,
                                     std::uint8_t selector) {
    return SetRow(device, Entry::SetProductSnInfrared, selector, in16);
}
std::int32_t Get_Board_SN(YolDeviceHandle device, std::uint8_t selector, std::uint8_t* out20) {
    return GetRow(device, Entry::GetBoardSn, selector, out20);
}
std::int32_t Set_Board_SN(YolDeviceHandle device, std::uint8_t selector, const std::uint8_t* in20) {
    return SetRow(device, Entry::SetBoardSn, selector, in20);
}
std::int32_t Get_Scan_Mode(YolDeviceHandle device, std::uint8_t* out28) {
    return GetRow(device, Entry::GetScanMode, 0, out28);
}
std::int32_t Set_Scan_Mode(YolDeviceHandle device, const std::uint8_t* in28) {
    return SetRow(device, Entry::SetScanMode, 0, in28);
}
std::int32_t Get_Product_Type(YolDeviceHandle device, std::uint8_t selector, std::uint8_t* out2) {
    return GetRow(device, Entry::GetProductType, selector, out2);
}
std::int32_t Get_Driver_Config_Infrared_Standard(YolDeviceHandle device, yol::DriverConfig* out) {
    return GetRow(device, Entry::GetDriverConfigStandard, 0, out);
}
std::int32_t Set_Driver_Config_Infrared_Standard(YolDeviceHandle device,
                                                 const yol::DriverConfig* in) {
    return SetRow(device, Entry::SetDriverConfigStandard, 0, in);
}
std::int32_t Set_Driver_Config_Entry_Bootloader(YolDeviceHandle device) {
    return SetByte(device, Entry::OpenBootArea, 0, 0);
}
std::int32_t Set_Driver_Config_Entry_UserRegion(YolDeviceHandle device) {
    return SetByte(device, Entry::CloseBootArea, 0, 0);
}
std::int32_t Get_Image_Block_Count(YolDeviceHandle device, std::uint8_t selector,
                                   std::uint32_t* count) {
    std::array<std::uint8_t, 2> reply{};
    if (count == nullptr || !GetRow(device, Entry::GetImageBlockCount, selector, reply.data())) {
        return 0;
    }
    *count = Le16(reply.data());
    return 1;
}
std::int32_t Get_Image_Size(YolDeviceHandle device, std::uint8_t selector, std::uint32_t* width,
                            std::uint32_t* height) {
    std::array<std::uint8_t, 4> reply{};
    if (width == nullptr || height == nullptr ||
        !GetRow(device, Entry::GetImageSize, selector, reply.data())) {
        return 0;
    }
    *width = Le16(reply.data());
    *height = Le16(reply.data() + 2);
    return 1;
}
std::int32_t Set_Image_Collect_Start_Row(YolDeviceHandle device, std::uint8_t selector,
                                         std::int32_t row) {
    return SetRow16(device, Entry::SetImageCollectStartRow, selector, row);
}
std::int32_t Get_Image_Block(YolDeviceHandle device, std::uint8_t selector, std::int32_t index,
                             std::uint8_t* out32, std::uint8_t* length) {
    std::array<std::uint8_t, 2> request{};
    if (!ToWire16(index, request)) {
        return 0;
    }
    return GetRow(device, Entry::GetImageBlock, selector, out32, request, length);
}
std::int32_t Set_Image_Start_Row(YolDeviceHandle device, std::uint8_t selector, std::int32_t row) {
    return SetRow16(device, Entry::SetImageStartRow, selector, row);
}
std::int32_t Get_Image_Start_Row(YolDeviceHandle device, std::uint8_t selector,
                                 std::uint32_t* row) {
    std::array<std::uint8_t, 2> reply{};
    if (row == nullptr || !GetRow(device, Entry::GetImageStartRow, selector, reply.data())) {
        return 0;
    }
    *row = Le16(reply.data());
    return 1;
}
std::int32_t Get_Image_Line_Top(YolDeviceHandle device, std::uint8_t selector, std::uint8_t line,
                                std::uint8_t* out32, std::uint8_t* length) {
    return GetImageLine(device, Entry::GetImageLineTop, selector, line, out32, length);
}
std::int32_t Get_Image_Line_Data(YolDeviceHandle device, std::uint8_t selector, std::uint8_t line,
                                 std::uint8_t* out32, std::uint8_t* length) {
    return GetImageLine(device, Entry::GetImageLineData, selector, line, out32, length);
}
std::int32_t Get_Image_Line_Reference(YolDeviceHandle device, std::uint8_t selector,
                                      std::uint8_t line, std::uint8_t* out32,
                                      std::uint8_t* length) {
    return GetImageLine(device, Entry::GetImageLineReference, selector, line, out32, length);
}
std::int32_t Get_Mode(YolDeviceHandle device, std::uint8_t selector, std::uint8_t* mode) {
    return GetRow(device, Entry::GetMode, selector, mode);
}
std::int32_t Set_Mode(YolDeviceHandle device, std::uint8_t selector, std::uint8_t mode) {
    return SetByte(device, Entry::SetMode, selector, mode);
}
std::int32_t Set_Reset_Screen(YolDeviceHandle device, std::uint8_t selector) {
    if (!HasHandle(device)) {
        return 0;
    }
    HidCommandChannel channel(device);
    return AsBool(SetResetScreen(channel, selector));
}
std::int32_t Set_Upgrade_Linear(YolDeviceHandle device, std::uint8_t selector) {
    return SetByte(device, Entry::SetUpgradeLinear, selector, 0x55);
}
std::int32_t Get_Calib_Params_Infrared_Standard(YolDeviceHandle device,
                                                yol::StandardCalibParams* out) {
    return GetRow(device, Entry::GetCalibStandard, 0, out);
}
std::int32_t Set_Calib_Params_Infrared_Standard(YolDeviceHandle device,
                                                const yol::StandardCalibParams* in) {
    return SetRow(device, Entry::SetCalibStandard, 0, in);
}
std::int32_t Win8_Get_Calib_Params_Infrared_Standard(YolDeviceHandle device,
                                                     yol::Win8CalibParams* out) {
    return GetRow(device, Entry::GetCalibWin8, 0, out);
}
std::int32_t Win8_Set_Calib_Params_Infrared_Standard(YolDeviceHandle device,
                                                     const yol::Win8CalibParams* in) {
    return SetRow(device, Entry::SetCalibWin8, 0, in);
}
std::int32_t Get_WorkMode_Infrared_Standard(YolDeviceHandle device, std::uint8_t* mode) {
    return GetRow(device, Entry::GetWorkModeStandard, 0, mode);
}
std::int32_t Set_WorkMode_Infrared_Standard(YolDeviceHandle device, std::uint8_t mode) {
    return SetByte(device, Entry::SetWorkModeStandard, 0, mode);
}
std::int32_t Get_KeyLayout_Config(YolDeviceHandle device, yol::KeyLayout* out) {
    return GetRow(device, Entry::GetKeyLayout, 0, out);
}
std::int32_t Set_KeyLayout_Config(YolDeviceHandle device, const yol::KeyLayout* in) {
    return SetRow(device, Entry::SetKeyLayout, 0, in);
}
std::int32_t Get_SensorMaskValue(YolDeviceHandle device, std::int32_t lightCount, std::uint8_t* out,
                                 std::uint8_t /*unused*/, std::uint8_t* length) {
    if (!HasHandle(device)) {
        return 0;
    }
    HidCommandChannel channel(device);
    const std::size_t capacity = lightCount > 0 ? static_cast<std::size_t>(lightCount) : 0;
    return AsBool(GetSensorMaskValue(channel, lightCount, OutBytes(out, capacity), length));
}
std::int32_t Get_ScreenStatus(YolDeviceHandle device, std::uint32_t* status) {
    if (!HasHandle(device)) {
        return 0;
    }
    HidCommandChannel channel(device);
    return AsBool(GetScreenStatus(channel, status));
}
