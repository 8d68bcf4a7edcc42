// The raw parameter exports: one function per controller parameter and direction, each sending
// one command (two for the paired blocks and the screen reset) and never changing the
// controller's mode. Booleans are 1 for true and 0 for false. Block pointers must hold the size
// named; a null pointer is refused without a transfer.
#pragma once

#include <cstdint>

#include "devicelib/export.h"
#include "yol/calib_params.h"
#include "yol/device_config.h"
#include "yol/driver_config.h"
#include "yol/key_layout.h"
#include "yol/screen_property.h"

using YolDeviceHandle = void*;

YOLLIB_API std::int32_t Get_BootLoader_SN(YolDeviceHandle device, std::uint8_t* out4);
YOLLIB_API std::int32_t Get_SubBoard_SN(YolDeviceHandle device, std::uint8_t* out16);
YOLLIB_API std::int32_t Set_SubBoard_SN(YolDeviceHandle device, std::uint8_t selector,
                                        const std::uint8_t* in16);
YOLLIB_API std::int32_t Get_Sensor_Type(YolDeviceHandle device, std::uint8_t* out16);
YOLLIB_API std::int32_t Set_Sensor_Type(YolDeviceHandle device, std::uint8_t selector,
                                        const std::uint8_t* in16);
YOLLIB_API std::int32_t Get_Calib_Params(YolDeviceHandle device, std::uint8_t* out0,
                                         std::uint8_t* out1);
YOLLIB_API std::int32_t Set_Calib_Params(YolDeviceHandle device, const std::uint8_t* in0,
                                         const std::uint8_t* in1);
YOLLIB_API std::int32_t Get_Calib_Para1(YolDeviceHandle device);
YOLLIB_API std::int32_t Get_Calib_Params3(YolDeviceHandle device);
YOLLIB_API std::int32_t Set_Calib_Para1(YolDeviceHandle device);
YOLLIB_API std::int32_t Set_Calib_Params3(YolDeviceHandle device);
YOLLIB_API std::int32_t Set_Product_BarcodeSN(YolDeviceHandle device, const std::uint8_t* in32);
YOLLIB_API std::int32_t Get_Product_BarcodeSN(YolDeviceHandle device, std::uint8_t* out32);
YOLLIB_API std::int32_t Get_Encrypt_Key(YolDeviceHandle device, std::uint8_t selector,
                                        std::uint8_t* out58);
YOLLIB_API std::int32_t Set_Encrypt_Key(YolDeviceHandle device, std::uint8_t selector,
                                        const std::uint8_t* in58);
YOLLIB_API std::int32_t Get_Product_Interface_Type(YolDeviceHandle device, std::uint8_t* out1);
YOLLIB_API std::int32_t Set_Product_Interface_Type(YolDeviceHandle device, std::uint8_t type);
YOLLIB_API std::int32_t Get_Product_Serial_Para(YolDeviceHandle device, std::uint8_t* out2);
YOLLIB_API std::int32_t Set_Product_Serial_Para(YolDeviceHandle device, const std::uint8_t* in2);
YOLLIB_API std::int32_t Get_Calib_Params_Z_Infrared(YolDeviceHandle device, std::uint8_t* out58);
YOLLIB_API std::int32_t Set_Calib_Params_Z_Infrared(YolDeviceHandle device,
                                                    const std::uint8_t* in58);
YOLLIB_API std::int32_t Get_Product_BarcodeSNEx(YolDeviceHandle device, std::uint8_t* out58);
YOLLIB_API std::int32_t Set_Product_BarcodeSNEx(YolDeviceHandle device, const std::uint8_t* in58);
YOLLIB_API std::int32_t Get_Calib_Params_Y_Infrared(YolDeviceHandle device,
                                                    yol::CalibAxisBlock* out,
                                                    std::uint8_t selector);
YOLLIB_API std::int32_t Set_Calib_Params_Y_Infrared(YolDeviceHandle device,
                                                    const yol::CalibAxisBlock* in,
                                                    std::uint8_t selector);
YOLLIB_API std::int32_t Get_Calib_Params_X_Infrared(YolDeviceHandle device,
                                                    yol::CalibAxisBlock* out,
                                                    std::uint8_t selector);
YOLLIB_API std::int32_t Set_Calib_Params_X_Infrared(YolDeviceHandle device,
                                                    const yol::CalibAxisBlock* in,
                                                    std::uint8_t selector);
YOLLIB_API std::int32_t Get_Screen_Property(YolDeviceHandle device, yol::ScreenProperty* out);
YOLLIB_API std::int32_t Set_Screen_Property(YolDeviceHandle device, const yol::ScreenProperty* in);
YOLLIB_API std::int32_t Get_Device_Config(YolDeviceHandle device, yol::DeviceConfig* out);
YOLLIB_API std::int32_t Set_Device_Config(YolDeviceHandle device, const yol::DeviceConfig* in);
YOLLIB_API std::int32_t Get_Product_Version(YolDeviceHandle device, std::uint8_t selector,
                                            std::uint8_t* out4);
YOLLIB_API std::int32_t Get_Product_SN(YolDeviceHandle device, std::uint8_t* out20);
YOLLIB_API std::int32_t Set_Product_SN(YolDeviceHandle device, const std::uint8_t* in20);
YOLLIB_API std::int32_t Get_Product_SN_Infrared(YolDeviceHandle device, std::uint8_t* out16,
                                                std::uint8_t selector);
YOLLIB_API std::int32_t Set_Product_SN_Infrared(YolDeviceHandle device, const std::uint8_t* in16,
                                                std::uint8_t selector);
YOLLIB_API std::int32_t Get_Board_SN(YolDeviceHandle device, std::uint8_t selector,
                                     std::uint8_t* out20);
YOLLIB_API std::int32_t Set_Board_SN(YolDeviceHandle device, std::uint8_t selector,
                                     const std::uint8_t* in20);
YOLLIB_API std::int32_t Get_Scan_Mode(YolDeviceHandle device, std::uint8_t* out28);
YOLLIB_API std::int32_t Set_Scan_Mode(YolDeviceHandle device, const std::uint8_t* in28);
YOLLIB_API std::int32_t Get_Product_Type(YolDeviceHandle device, std::uint8_t selector,
                                         std::uint8_t* out2);
YOLLIB_API std::int32_t Get_Driver_Config_Infrared_Standard(YolDeviceHandle device,
                                                            yol::DriverConfig* out);
YOLLIB_API std::int32_t Set_Driver_Config_Infrared_Standard(YolDeviceHandle device,
                                                            const yol::DriverConfig* in);
YOLLIB_API std::int32_t Set_Driver_Config_Entry_Bootloader(YolDeviceHandle device);
YOLLIB_API std::int32_t Set_Driver_Config_Entry_UserRegion(YolDeviceHandle device);
YOLLIB_API std::int32_t Get_Image_Block_Count(YolDeviceHandle device, std::uint8_t selector,
                                              std::uint32_t* count);
YOLLIB_API std::int32_t Get_Image_Size(YolDeviceHandle device, std::uint8_t selector,
                                       std::uint32_t* width, std::uint32_t* height);
YOLLIB_API std::int32_t Set_Image_Collect_Start_Row(YolDeviceHandle device, std::uint8_t selector,
                                                    std::int32_t row);
YOLLIB_API std::int32_t Get_Image_Block(YolDeviceHandle device, std::uint8_t selector,
                                        std::int32_t index, std::uint8_t* out32,
                                        std::uint8_t* length);
YOLLIB_API std::int32_t Set_Image_Start_Row(YolDeviceHandle device, std::uint8_t selector,
                                            std::int32_t row);
YOLLIB_API std::int32_t Get_Image_Start_Row(YolDeviceHandle device, std::uint8_t selector,
                                            std::uint32_t* row);
YOLLIB_API std::int32_t Get_Image_Line_Top(YolDeviceHandle device, std::uint8_t selector,
                                           std::uint8_t line, std::uint8_t* out32,
                                           std::uint8_t* length);
YOLLIB_API std::int32_t Get_Image_Line_Data(YolDeviceHandle device, std::uint8_t selector,
                                            std::uint8_t line, std::uint8_t* out32,
                                            std::uint8_t* length);
YOLLIB_API std::int32_t Get_Image_Line_Reference(YolDeviceHandle device, std::uint8_t selector,
                                                 std::uint8_t line, std::uint8_t* out32,
                                                 std::uint8_t* length);
YOLLIB_API std::int32_t Get_Mode(YolDeviceHandle device, std::uint8_t selector, std::uint8_t* mode);
YOLLIB_API std::int32_t Set_Mode(YolDeviceHandle device, std::uint8_t selector, std::uint8_t mode);
YOLLIB_API std::int32_t Set_Reset_Screen(YolDeviceHandle device, std::uint8_t selector);
YOLLIB_API std::int32_t Set_Upgrade_Linear(YolDeviceHandle device, std::uint8_t selector);
YOLLIB_API std::int32_t Get_Calib_Params_Infrared_Standard(YolDeviceHandle device,
                                                           yol::StandardCalibParams* out);
YOLLIB_API std::int32_t Set_Calib_Params_Infrared_Standard(YolDeviceHandle device,
                                                           const yol::StandardCalibParams* in);
YOLLIB_API std::int32_t Win8_Get_Calib_Params_Infrared_Standard(YolDeviceHandle device,
                                                                yol::Win8CalibParams* out);
YOLLIB_API std::int32_t Win8_Set_Calib_Params_Infrared_Standard(YolDeviceHandle device,
                                                                const yol::Win8CalibParams* in);
YOLLIB_API std::int32_t Get_WorkMode_Infrared_Standard(YolDeviceHandle device, std::uint8_t* mode);
YOLLIB_API std::int32_t Set_WorkMode_Infrared_Standard(YolDeviceHandle device, std::uint8_t mode);
YOLLIB_API std::int32_t Get_KeyLayout_Config(YolDeviceHandle device, yol::KeyLayout* out);
YOLLIB_API std::int32_t Set_KeyLayout_Config(YolDeviceHandle device, const yol::KeyLayout* in);
// `out` must hold `lightCount` bytes; the byte after it is not read.
YOLLIB_API std::int32_t Get_SensorMaskValue(YolDeviceHandle device, std::int32_t lightCount,
                                            std::uint8_t* out, std::uint8_t unused,
                                            std::uint8_t* length);
YOLLIB_API std::int32_t Get_ScreenStatus(YolDeviceHandle device, std::uint32_t* status);
