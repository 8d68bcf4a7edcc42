// Exports that find, open and close touchscreen collections. Path lists are arrays of 64
// pointers to caller-owned 260-byte buffers; handles belong to the caller, who closes them.
// Booleans are 1 for true and 0 for false.
#pragma once

#include <cstdint>

#include "devicelib/export.h"

using YolDeviceHandle = void*;

// Collections of EnumDevice_HID_Update that carry the report id.
YOLLIB_API std::int32_t EnumDevice_HID(char** paths, std::uint32_t* count, std::uint8_t reportId);
// Every collection of a listed vendor with a supported product id.
YOLLIB_API std::int32_t EnumDevice_HID_Update(char** paths, std::uint32_t* count);
YOLLIB_API std::int32_t OpenDevice_HID(const char* path, YolDeviceHandle* handle,
                                       std::uint8_t readWrite);
// The first supported collection carrying the report id; INVALID_HANDLE_VALUE when none.
YOLLIB_API YolDeviceHandle GetDesHandle(std::uint32_t* inputLength, std::uint8_t reportId,
                                        std::uint8_t readWrite);
YOLLIB_API YolDeviceHandle OpenHidDeviceByReportId(std::uint32_t* inputLength, std::uint8_t wanted,
                                                   std::uint8_t readWrite);
// The sibling collection of the device at `devicePath` that carries 0x36 (or 0x52) and inputs.
YOLLIB_API YolDeviceHandle OpenHidDeviceByDevicePath(const char* devicePath,
                                                     std::uint32_t* inputLength);

YOLLIB_API std::int32_t Yol_Device_EnumDevice(char** paths, std::uint32_t* count,
                                              std::uint8_t wanted);
YOLLIB_API std::int32_t Yol_Device_EnumDevice_Update(char** paths, std::uint32_t* count);
YOLLIB_API std::int32_t Yol_Device_OpenDevice(const char* path, YolDeviceHandle* handle,
                                              std::uint8_t readWrite);
YOLLIB_API std::int32_t Yol_EnumTouchScreen(char** paths, std::uint32_t* count);
YOLLIB_API std::int32_t Yol_GetTouchScreenInformation(YolDeviceHandle* handles,
                                                      std::uint8_t* count);
YOLLIB_API std::int32_t Yol_GetTouchScreenInformationEx(YolDeviceHandle* handles,
                                                        std::uint8_t* count);
YOLLIB_API std::uint32_t Yol_GetTouchScreenCount();
YOLLIB_API std::int32_t Yol_OpenTouchScreen(const char* path, YolDeviceHandle* handle);
YOLLIB_API std::int32_t Yol_CloseTouchScreen(YolDeviceHandle handle);
YOLLIB_API std::int32_t Yol_Device_CloseDevice(YolDeviceHandle handle);
YOLLIB_API std::int32_t CloseDevice_HID(YolDeviceHandle handle);
