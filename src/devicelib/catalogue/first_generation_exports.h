// Driver-local report exports (feature report 0x55) and the first-generation parameter exports.
// Booleans are 1 for true and 0 for false. Reads refuse INVALID_HANDLE_VALUE and writes a null
// handle (both refuse either) without a transfer.
#pragma once

#include <cstdint>

#include "devicelib/export.h"
#include "yol/calib_params.h"
#include "yol/device_config.h"
#include "yol/driver_config.h"
#include "yol/screen_property.h"

using YolDeviceHandle = void*;

// --- Driver-local reports --------------------------------------------------------------------
YOLLIB_API std::int32_t Get_WorkMode(YolDeviceHandle device, std::uint8_t* mode);
// Only the modes 0xF1 to 0xF5 are sent.
YOLLIB_API std::int32_t Set_WorkMode(YolDeviceHandle device, std::uint8_t mode,
                                     std::uint8_t argument);
YOLLIB_API std::int32_t Set_Reset(YolDeviceHandle device);
YOLLIB_API std::int32_t Get_DriverConfig(YolDeviceHandle device, yol::DriverConfig* config);
YOLLIB_API std::int32_t Set_DriverConfig(YolDeviceHandle device, const yol::DriverConfig* config);
YOLLIB_API std::int32_t Set_DeviceConfig_ToDriver(YolDeviceHandle device,
                                                  const yol::DeviceConfig* config);
YOLLIB_API std::int32_t Set_DeviceCalibX_ToDriver(YolDeviceHandle device,
                                                  const yol::CalibAxisBlock* block);
YOLLIB_API std::int32_t Set_DeviceCalibY_ToDriver(YolDeviceHandle device,
                                                  const yol::CalibAxisBlock* block);
// Raw 64-byte feature reports; the caller puts the report id in byte 0.
YOLLIB_API std::int32_t GetFeature1(YolDeviceHandle device, std::uint8_t* report64);
YOLLIB_API std::int32_t SetFeature1(YolDeviceHandle device, std::uint8_t* report64);

// --- First generation ------------------------------------------------------------------------
YOLLIB_API std::int32_t GetMode(YolDeviceHandle device, std::uint8_t* mode);
YOLLIB_API std::int32_t SetMode(YolDeviceHandle device, std::uint8_t mode);
YOLLIB_API std::int32_t ResetScreen(YolDeviceHandle device);
YOLLIB_API std::int32_t GetCalibPara(YolDeviceHandle device, yol::_YOL_CALIB_PARAS* params);
YOLLIB_API std::int32_t SetCalibPara(YolDeviceHandle device, yol::_YOL_CALIB_PARAS params);
YOLLIB_API std::int32_t SetCalibParaToDriver(YolDeviceHandle device, yol::_YOL_CALIB_PARAS params);
YOLLIB_API std::int32_t GetScreenProperty(YolDeviceHandle device, yol::ScreenProperty* block);
YOLLIB_API std::int32_t GetDeviceConfig(YolDeviceHandle device, yol::DeviceConfig* block);
YOLLIB_API std::int32_t SetDeviceConfig(YolDeviceHandle device, yol::DeviceConfig block);
YOLLIB_API std::int32_t SetDeviceConfigToDriver(YolDeviceHandle device, yol::DeviceConfig block);
YOLLIB_API std::int32_t SetScreenProperty(YolDeviceHandle device, yol::ScreenProperty block,
                                          std::uint16_t productId);
// text64 receives at most 64 bytes with the terminator; length may be null.
YOLLIB_API std::int32_t GetFirewareVersion(YolDeviceHandle device, std::uint8_t selector,
                                           char* text64, std::uint8_t* length);
YOLLIB_API std::int32_t GetUSBCableVersion(YolDeviceHandle device, std::uint16_t* version);
YOLLIB_API std::int32_t GetProductID_P(const char* devicePath, std::uint16_t* productId);
YOLLIB_API std::int32_t GetProductID_H(YolDeviceHandle device, std::uint16_t* id,
                                       std::int32_t vendor);
YOLLIB_API std::int32_t GetDriverConfig_Default(yol::DriverConfig* config);
YOLLIB_API std::int32_t GetDriverConfig_Register(yol::DriverConfig* config);
YOLLIB_API std::int32_t EnterUserMode(YolDeviceHandle device);
// Kept for callers of earlier versions: true, nothing else.
YOLLIB_API std::int32_t Reset();
YOLLIB_API std::int32_t Get_Pcb_Version();
YOLLIB_API std::int32_t Set_Pcb_Version();
YOLLIB_API std::int32_t Yol_GetSpindleSignal();
