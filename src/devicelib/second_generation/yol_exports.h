// The second-generation exports with the product prefix. Each reads the device's HID attributes
// and takes its family's path: the driver's report 0x55, controller commands inside the mode
// bracket (and the boot-area bracket for identity writes), or nothing for ids it does not serve.
// The identity readers return 0 for success and 1 for failure; every other export 1 for true and
// 0 for false. Null out pointers are refused before anything is sent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/export.h"
#include "platform/core/win32_types.h"
#include "yol/driver_config.h"
#include "yol/key_layout.h"
#include "yol/screen_property.h"

using YolDeviceHandle = void*;

// Input of the boot-area writers (170 bytes).
#pragma pack(push, 1)
struct BootAreaConfigParas {
    std::uint8_t productSn[16];
    std::uint8_t unused[48];
    std::uint8_t barcode[32];  // the Ex form sends 58 bytes from here as the extended barcode
    std::uint8_t sensorBoardSn[16];
    yol::ScreenProperty screenProperty;
};
#pragma pack(pop)
static_assert(sizeof(BootAreaConfigParas) == 170);
static_assert(offsetof(BootAreaConfigParas, barcode) == 64);
static_assert(offsetof(BootAreaConfigParas, sensorBoardSn) == 96);
static_assert(offsetof(BootAreaConfigParas, screenProperty) == 112);

// --- Settings and modes ------------------------------------------------------------------------
YOLLIB_API std::int32_t Yol_GetDriverConfig(YolDeviceHandle device, yol::DriverConfig* config);
YOLLIB_API std::int32_t Yol_SetDriverConfig(YolDeviceHandle device, yol::DriverConfig config);
YOLLIB_API std::int32_t Yol_GetWorkMode(YolDeviceHandle device, std::uint8_t* mode);
YOLLIB_API std::int32_t Yol_SetWorkMode(YolDeviceHandle device, std::uint8_t mode,
                                        std::uint8_t argument);
YOLLIB_API std::int32_t Yol_ResetScreen(YolDeviceHandle device);
YOLLIB_API std::int32_t Yol_GetTouchMode(YolDeviceHandle device, std::uint8_t* value);
YOLLIB_API std::int32_t Yol_SetTouchMode(YolDeviceHandle device, std::uint8_t value);
YOLLIB_API std::int32_t Yol_GetAntijammingMode(YolDeviceHandle device, std::uint8_t* value);
YOLLIB_API std::int32_t Yol_SetAntijammingMode(YolDeviceHandle device, std::uint8_t value);
YOLLIB_API std::int32_t Yol_GetAntishakeMode(YolDeviceHandle device, std::uint8_t* value);
YOLLIB_API std::int32_t Yol_SetAntishakeMode(YolDeviceHandle device, std::uint8_t value);

// --- Identity ----------------------------------------------------------------------------------
YOLLIB_API std::int32_t Yol_GetEncryptKey(YolDeviceHandle device, std::uint8_t* out58);
struct YolBlock58 {
    std::uint8_t bytes[58];
};
static_assert(sizeof(YolBlock58) == 58);
YOLLIB_API std::int32_t Yol_SetEncryptKey(YolDeviceHandle device, YolBlock58 key);
// text17 receives 16 characters and a terminator; length receives 16.
YOLLIB_API std::int32_t Yol_GetProductSN(YolDeviceHandle device, char* text17,
                                         std::uint32_t* length);
YOLLIB_API std::int32_t Yol_GetProductSN_OEM(YolDeviceHandle device, char* text17,
                                             std::uint32_t* length);
YOLLIB_API std::int32_t Yol_SetProductSN(YolDeviceHandle device, const std::uint8_t* in16,
                                         std::uint32_t selector);
YOLLIB_API std::int32_t Yol_SetBootAreaConfigParas(YolDeviceHandle device,
                                                   const BootAreaConfigParas* paras);
YOLLIB_API std::int32_t Yol_SetBootAreaConfigParasEx(YolDeviceHandle device,
                                                     const BootAreaConfigParas* paras);
YOLLIB_API std::int32_t Yol_GetProductPcbSN(YolDeviceHandle device);
YOLLIB_API std::int32_t Yol_SetProductPcbSN(YolDeviceHandle device);
YOLLIB_API std::int32_t Yol_GetMainBoardSN(YolDeviceHandle device, std::uint8_t* out20);
YOLLIB_API std::int32_t Yol_SetMainBoardSN(YolDeviceHandle device, const std::uint8_t* in20);
YOLLIB_API std::int32_t Yol_GetSubBoardSN(YolDeviceHandle device, std::uint8_t* out16);
YOLLIB_API std::int32_t Yol_SetSubBoardSN(YolDeviceHandle device, const std::uint8_t* in16);
YOLLIB_API std::int32_t Yol_GetSensorBoardSN(YolDeviceHandle device, std::uint8_t* out16);
YOLLIB_API std::int32_t Yol_SetSensorBoardSN(YolDeviceHandle device, const std::uint8_t* in16);
YOLLIB_API std::int32_t Yol_GetScreenPhysicalParams(YolDeviceHandle device,
                                                    yol::ScreenProperty* property);
YOLLIB_API std::int32_t Yol_SetScreenPhysicalParams(YolDeviceHandle device,
                                                    yol::ScreenProperty property);
YOLLIB_API std::int32_t Yol_GetDeviceCpuID(YolDeviceHandle device, std::uint8_t* out24);
YOLLIB_API std::int32_t Yol_GetProductBarcodeSN(YolDeviceHandle device, std::uint8_t* out32);
YOLLIB_API std::int32_t Yol_SetProductBarcodeSN(YolDeviceHandle device, const std::uint8_t* in32);
YOLLIB_API std::int32_t Yol_GetProductBarcodeSNEx(YolDeviceHandle device, std::uint8_t* out58);
YOLLIB_API std::int32_t Yol_SetProductBarcodeSNEx(YolDeviceHandle device, YolBlock58 barcode);
YOLLIB_API std::int32_t Yol_GetProductInterfaceType(YolDeviceHandle device, std::uint8_t* type);
YOLLIB_API std::int32_t Yol_SetProductInterfaceType(YolDeviceHandle device, std::uint8_t type);
YOLLIB_API std::int32_t Yol_GetProductSerialPara(YolDeviceHandle device, std::uint8_t* out2);
YOLLIB_API std::int32_t Yol_SetProductSerialPara(YolDeviceHandle device, const std::uint8_t* in2);

// --- Scan mode ---------------------------------------------------------------------------------
YOLLIB_API std::int32_t Yol_GetScanMode(YolDeviceHandle device, std::uint8_t* out28);
YOLLIB_API std::int32_t Yol_SetScanMode(YolDeviceHandle device, const std::uint8_t* in28);
YOLLIB_API std::int32_t Yol_SetOpticalMaskMode(YolDeviceHandle device);
YOLLIB_API std::int32_t Yol_SetOpticalDataMode(YolDeviceHandle device);
YOLLIB_API std::int32_t Yol_SetScanDataType(YolDeviceHandle device, std::uint8_t type);

// --- Diagnostics -------------------------------------------------------------------------------
YOLLIB_API std::int32_t Yol_GetKeyLayoutConfig(YolDeviceHandle device, yol::KeyLayout* layout);
YOLLIB_API std::int32_t Yol_SetKeyLayoutConfig(YolDeviceHandle device,
                                               const yol::KeyLayout* layout);
// version4 receives the four version bytes; text (may be null) at most `capacity` wide
// characters, the terminator included.
YOLLIB_API std::int32_t Yol_GetBootLoaderSN(YolDeviceHandle device, std::uint8_t* version4,
                                            platform::win32::WCHAR* text, std::uint32_t capacity);
YOLLIB_API std::int32_t Yol_SetLedSensorStatus(YolDeviceHandle device);
// `out` must hold one byte per light (horizontal + vertical light count of the screen property).
YOLLIB_API std::int32_t Yol_GetSensorMaskValue(YolDeviceHandle device, std::uint8_t* out,
                                               std::uint8_t unused, std::uint8_t* length);
YOLLIB_API std::int32_t Yol_GetScreenStatus(YolDeviceHandle device, std::uint32_t* status);
// `out` holds one reply packet (58 bytes).
YOLLIB_API std::int32_t Yol_GetSpindleData(YolDeviceHandle device, std::uint8_t* out58);
// `out` holds 58 bytes per packet asked for (at most five packets).
YOLLIB_API std::int32_t Yol_GetSpindleThreshold(YolDeviceHandle device, std::uint8_t* out,
                                                std::uint32_t packets);
