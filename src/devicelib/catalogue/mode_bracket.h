// The controller mode around parameter access: configuration mode before, coordinate mode after
// (also after a failed access). Memory-access controllers need no mode change; product ids the
// library does not support are refused before anything is sent.
#pragma once

#include <cstdint>
#include <optional>

#include "devicelib/transport/command_channel.h"

namespace devicelib::catalogue {

inline constexpr std::uint8_t kModeCoordinate = 0;  // YOL_DEVICE_MODE_COORDINATE
inline constexpr std::uint8_t kModeConfig = 1;      // YOL_DEVICE_MODE_CONFIG
inline constexpr std::uint8_t kModeUpgrade = 2;

// The product id's low byte, the selector the first-generation functions send with.
constexpr std::uint8_t ProductSelector(std::uint16_t productId) {
    return static_cast<std::uint8_t>(productId & 0xFF);
}

// SetMode and GetMode: attributes first; product id 0x89 succeeds without a transfer, ids
// outside the supported family fail without one.
bool SetControllerMode(CommandChannel& device, std::uint8_t mode);
bool GetControllerMode(CommandChannel& device, std::uint8_t* mode);

// Debug lines a bracket writes when entering or leaving fails; null pointers write nothing.
struct BracketLines {
    const char* enterFailed = nullptr;
    const char* leaveFailed = nullptr;
};

void WriteLineIfAny(const char* line);

// Runs `access` in configuration mode. When entering fails nothing else is sent and the result
// is false; leaving is always tried and its failure does not change the access's result.
template <class Access>
bool InConfigurationMode(CommandChannel& device, Access&& access, BracketLines lines = {}) {
    if (!SetControllerMode(device, kModeConfig)) {
        WriteLineIfAny(lines.enterFailed);
        return false;
    }
    const bool result = access();
    if (!SetControllerMode(device, kModeCoordinate)) {
        WriteLineIfAny(lines.leaveFailed);
    }
    return result;
}

}  // namespace devicelib::catalogue
