/*
 * Exported raw flash calls that check the handle and pointers, wrap the handle in a
 * HidCommandChannel, and run WriteFlash or ReadFlash with the A8 or M3 command set. Refused calls
 * still set percent to 100 and return 0, matching how a started run ends.
 */
#include "devicelib/firmware/win8_flash_exports.h"

#include "devicelib/catalogue/export_support.h"
#include "devicelib/firmware/win8_flash.h"
#include "devicelib/transport/hid_command_channel.h"

namespace {

using namespace devicelib;
using namespace devicelib::firmware;

std::int32_t Refused(std::uint32_t* percent) {
    if (percent != nullptr) {
        *percent = 100;
    }
    return 0;
}

std::int32_t Write(YolDeviceHandle handle, const FlashCodes& codes, std::uint32_t address,
                   const std::uint8_t* data, std::uint32_t length, std::uint32_t* percent,
                   bool erase) {
    // Missing data is refused before the erase, which would lose what the flash holds.
    if (!catalogue::HasHandle(handle) || (data == nullptr && length != 0)) {
        // A null data pointer with zero length passes this check, and WriteFlash then decides the
        // result.
        return Refused(percent);
    }
    HidCommandChannel channel(handle);
    return catalogue::AsBool(WriteFlash(channel, codes, address, data, length, percent, erase));
}

std::int32_t Read(YolDeviceHandle handle, const FlashCodes& codes, std::uint32_t address,
                  std::uint8_t* out, const std::uint32_t* length, std::uint32_t* percent) {
    if (!catalogue::HasHandle(handle) || out == nullptr || length == nullptr) {
        return Refused(percent);
    }
    HidCommandChannel channel(handle);
    // The length is read through its pointer once, here, and ReadFlash copies that many bytes into
    // out.
    return catalogue::AsBool(ReadFlash(channel, codes, address, out, *length, percent));
}

}  // namespace

std::int32_t Win8_WriteA8FALSE(YolDeviceHandle device, std::uint32_t address,
                               const std::uint8_t* data, std::uint32_t length,
                               std::uint32_t* percent, std::int32_t erase) {
    // Any nonzero erase value erases the range first.
    return Write(device, kA8FalseCodes, address, data, length, percent, erase != 0);
}

std::int32_t Win8_WriteM3FLASH(YolDeviceHandle device, std::uint32_t address,
                               const std::uint8_t* data, std::uint32_t length,
                               std::uint32_t* percent) {
    // M3 writes always erase first, in 1024-byte blocks.
    return Write(device, kM3FlashCodes, address, data, length, percent, true);
}

std::int32_t Win8_ReadA8FALSE(YolDeviceHandle device, std::uint32_t address, std::uint8_t* out,
                              const std::uint32_t* length, std::uint32_t* percent) {
    // The two reads differ only in the command set, which also fixes the unit size: 256 bytes for
    // A8 and 1024 for M3.
    return Read(device, kA8FalseCodes, address, out, length, percent);
}

std::int32_t Win8_ReadM3FLASH(YolDeviceHandle device, std::uint32_t address, std::uint8_t* out,
                              const std::uint32_t* length, std::uint32_t* percent) {
    return Read(device, kM3FlashCodes, address, out, length, percent);
}
