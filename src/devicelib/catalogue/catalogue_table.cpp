#include "devicelib/catalogue/catalogue_table.h"

#include <array>

namespace devicelib::catalogue {
namespace {

struct Sel {
    SelectorFrom from;
    std::uint8_t value;
};
constexpr Sel At(std::uint8_t value) {
    return {SelectorFrom::Row, value};
}
constexpr Sel kCallerSel{SelectorFrom::Caller, 0};

constexpr CatalogueRow Get(Entry entry, std::string_view name, std::uint8_t code, Sel sel,
                           std::uint8_t size, std::uint8_t requestSize = 0) {
    return {entry, name, Direction::Get, code, sel.from, sel.value, size, requestSize};
}

constexpr CatalogueRow Set(Entry entry, std::string_view name, std::uint8_t code, Sel sel,
                           std::uint8_t size, std::uint8_t callerSize) {
    return {entry, name, Direction::Set, code, sel.from, sel.value, size, callerSize};
}
constexpr CatalogueRow Set(Entry entry, std::string_view name, std::uint8_t code, Sel sel,
                           std::uint8_t size) {
    return Set(entry, name, code, sel, size, size);
}

using E = Entry;
using F = ExchangeForm;

// The boot-area commands and the image start row give the controller time to settle.
constexpr std::uint16_t kBootAreaWaitMs = 100;
constexpr std::uint16_t kImageStartRowWaitMs = 3000;
// Request payload of the spindle reads.
constexpr std::uint8_t kSpindleRequestSize = 58;

constexpr std::array<CatalogueRow, kEntryCount> kRows{{
    Get(E::GetBootLoaderSn, "Get_BootLoader_SN", 0x07, At(0x80), 4),
    Get(E::GetSubBoardSn, "Get_SubBoard_SN", 0x0C, At(0x84), 16),
    Set(E::SetSubBoardSn, "Set_SubBoard_SN", 0x0D, kCallerSel, 16),
    Get(E::GetSensorType, "Get_Sensor_Type", 0x0E, At(0x84), 16),
    Set(E::SetSensorType, "Set_Sensor_Type", 0x0F, kCallerSel, 16),
    Get(E::GetCalibBlock0, "Get_Calib_Params", 0x14, At(0), 58),
    Get(E::GetCalibBlock1, "Get_Calib_Params", 0x14, At(1), 58),
    Set(E::SetCalibBlock0, "Set_Calib_Params", 0x15, At(0), 58),
    Set(E::SetCalibBlock1, "Set_Calib_Params", 0x15, At(1), 58),
    Set(E::SetProductBarcodeSn, "Set_Product_BarcodeSN", 0x16, At(0x84), 32),
    Get(E::GetProductBarcodeSn, "Get_Product_BarcodeSN", 0x17, At(0x84), 32).OwnLine(),
    Get(E::GetEncryptKey, "Get_Encrypt_Key", 0x18, kCallerSel, 58),
    Set(E::SetEncryptKey, "Set_Encrypt_Key", 0x19, kCallerSel, 58),
    Get(E::GetInterfaceType, "Get_Product_Interface_Type", 0x1C, At(0x84), 1),
    Set(E::SetInterfaceType, "Set_Product_Interface_Type", 0x1D, At(0x84), 1),
    Get(E::GetSerialPara, "Get_Product_Serial_Para", 0x1E, At(0x84), 2),
    Set(E::SetSerialPara, "Set_Product_Serial_Para", 0x1F, At(0x84), 2),
    Get(E::GetCalibZ, "Get_Calib_Params_Z_Infrared", 0x29, At(0x80), 58),
    Set(E::SetCalibZ, "Set_Calib_Params_Z_Infrared", 0x2A, At(0x80), 58),
    Get(E::GetProductBarcodeSnEx, "Get_Product_BarcodeSNEx", 0x29, At(0x80), 58).OwnLine(),
    Set(E::SetProductBarcodeSnEx, "Set_Product_BarcodeSNEx", 0x2A, At(0x80), 58).OwnLine(),
    Get(E::GetCalibY, "Get_Calib_Params_Y_Infrared", 0x2B, kCallerSel, 58),
    Set(E::SetCalibY, "Set_Calib_Params_Y_Infrared", 0x2C, kCallerSel, 58),
    Get(E::GetCalibX, "Get_Calib_Params_X_Infrared", 0x2D, kCallerSel, 58),
    Set(E::SetCalibX, "Set_Calib_Params_X_Infrared", 0x2E, kCallerSel, 58),
    Get(E::GetScreenProperty, "Get_Screen_Property", 0x30, At(0), 58),
    Set(E::SetScreenProperty, "Set_Screen_Property", 0x31, At(0), 58),
    Get(E::GetDeviceConfig, "Get_Device_Config", 0x30, At(1), 58),
    Set(E::SetDeviceConfig, "Set_Device_Config", 0x31, At(1), 58).OwnLine(),
    Get(E::GetProductVersion, "Get_Product_Version", 0x32, kCallerSel, 4),
    Get(E::GetProductSn, "Get_Product_SN", 0x34, At(0), 20),
    Set(E::SetProductSn, "Set_Product_SN", 0x35, At(0), 20),
    Get(E::GetProductSnInfrared, "Get_Product_SN_Infrared", 0x34, kCallerSel, 16),
    Set(E::SetProductSnInfrared, "Set_Product_SN_Infrared", 0x35, kCallerSel, 16),
    Get(E::GetBoardSn, "Get_Board_SN", 0x36, kCallerSel, 20),
    Set(E::SetBoardSn, "Set_Board_SN", 0x37, kCallerSel, 20),
    Get(E::GetScanMode, "Get_Scan_Mode", 0x38, At(0x80), 28),
    Set(E::SetScanMode, "Set_Scan_Mode", 0x39, At(0x80), 28).Form(F::SendOnly),
    Get(E::GetProductType, "Get_Product_Type", 0x3A, kCallerSel, 2),
    Get(E::GetDriverConfigStandard, "Get_Driver_Config_Infrared_Standard", 0x4C, At(0x80), 58),
    Set(E::SetDriverConfigStandard, "Set_Driver_Config_Infrared_Standard", 0x4D, At(0x80), 58)
        .OwnLine(),
    Set(E::OpenBootArea, "Set_Driver_Config_Entry_Bootloader", 0x4E, At(0x84), 1)
        .Wait(WaitRule::Always, kBootAreaWaitMs),
    Set(E::CloseBootArea, "Set_Driver_Config_Entry_UserRegion", 0xBB, At(0x84), 1)
        .Wait(WaitRule::Always, kBootAreaWaitMs),
    Get(E::GetImageBlockCount, "Get_Image_Block_Count", 0x50, kCallerSel, 2).Exact(),
    Get(E::GetImageSize, "Get_Image_Size", 0x52, kCallerSel, 4).Exact(),
    Set(E::SetImageCollectStartRow, "Set_Image_Collect_Start_Row", 0x53, kCallerSel, 2),
    Get(E::GetImageBlock, "Get_Image_Block", 0x60, kCallerSel, 32, 2).Image(F::FastThenNormal),
    Set(E::SetImageStartRow, "Set_Image_Start_Row", 0x61, kCallerSel, 2)
        .Wait(WaitRule::AfterSuccess, kImageStartRowWaitMs),
    Get(E::GetImageStartRow, "Get_Image_Start_Row", 0x62, kCallerSel, 2).Exact(),
    Get(E::GetImageLineTop, "Get_Image_Line_Top", 0x64, kCallerSel, 32, 1).Image(F::FastThenNormal),
    Get(E::GetImageLineData, "Get_Image_Line_Data", 0x66, kCallerSel, 32, 1)
        .Image(F::FastThenNormal),
    Get(E::GetImageLineReference, "Get_Image_Line_Reference", 0x68, kCallerSel, 32, 1)
        .Image(F::Fast),
    Get(E::GetMode, "Get_Mode", 0x70, kCallerSel, 1),
    Set(E::SetMode, "Set_Mode", 0x71, kCallerSel, 1).OwnLine(),
    Set(E::ConfirmScreenReset, "Set_Reset_Screen", 0x73, kCallerSel, 1),
    Set(E::SetUpgradeLinear, "Set_Upgrade_Linear", 0x75, kCallerSel, 1),
    Get(E::GetCalibStandard, "Get_Calib_Params_Infrared_Standard", 0x90, At(0x80), 16),
    Set(E::SetCalibStandard, "Set_Calib_Params_Infrared_Standard", 0x91, At(0x80), 16),
    Get(E::GetCalibWin8, "Win8_Get_Calib_Params_Infrared_Standard", 0x90, At(0x8F), 36),
    Set(E::SetCalibWin8, "Win8_Set_Calib_Params_Infrared_Standard", 0x91, At(0x8F), 36),
    Get(E::GetWorkModeStandard, "Get_WorkMode_Infrared_Standard", 0x92, At(0x80), 1),
    Set(E::SetWorkModeStandard, "Set_WorkMode_Infrared_Standard", 0x93, At(0x80), 1),
    Get(E::GetKeyLayout, "Get_KeyLayout_Config", 0x14, At(1), 43),
    // The controller keeps the key layout in a 58-byte block: the 43 bytes go out zero-padded.
    Set(E::SetKeyLayout, "Set_KeyLayout_Config", 0x15, At(1), 58, 43),
    Get(E::GetSensorMaskChunk, "Get_SensorMaskValue", 0x66, At(0x80), 58),
    Get(E::GetScreenStatus, "Get_ScreenStatus", 0x68, At(0x80), 58),
    Get(E::GetCpuId, "Get_Cpu_ID", 0xB2, At(0x84), 24).Exact(),
    Set(E::SetLedSensorStatus, "Set_Led_Sensor_Status", 0x4D, At(0x80), 58, 2),
    Get(E::GetSpindleData, "Get_Spindle_Data", 0x67, At(0x80), 58, kSpindleRequestSize)
        .Form(F::Fast),
    Get(E::GetSpindleThreshold, "Get_Spindle_Threshold", 0x63, At(0x80), 58, kSpindleRequestSize)
        .Form(F::Fast),
}};

constexpr bool RowsInEntryOrder() {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (static_cast<std::size_t>(kRows[i].entry) != i) {
            return false;
        }
    }
    return true;
}
static_assert(RowsInEntryOrder(), "every entry has its row, in the order of the enumeration");

}  // namespace

const CatalogueRow& RowOf(Entry entry) {
    return kRows[static_cast<std::size_t>(entry)];
}

std::span<const CatalogueRow> AllRows() {
    return kRows;
}

}  // namespace devicelib::catalogue
