#include "devicelib/catalogue/mode_bracket.h"

#include <span>

#include "devicelib/catalogue/catalogue_access.h"
#include "devicelib/transport/debug_line.h"
#include "yol/product_ids.h"

namespace devicelib::catalogue {
namespace {

enum class ModeAccess { Refused, WithoutTransfer, Send };

// Whether the device's controller takes mode commands at all.
ModeAccess ModeAccessOf(const std::optional<DeviceIdentity>& identity) {
    if (!identity) {
        return ModeAccess::Refused;
    }
    if (yol::IsInFamily(yol::ProductFamily::MemoryAccess, identity->productId)) {
        return ModeAccess::WithoutTransfer;
    }
    return yol::IsSupportedProductId(identity->productId) ? ModeAccess::Send : ModeAccess::Refused;
}

}  // namespace

void WriteLineIfAny(const char* line) {
    if (line != nullptr) {
        WriteDebugLine(line);
    }
}

bool SetControllerMode(CommandChannel& device, std::uint8_t mode) {
    const auto identity = device.ReadAttributes();
    switch (ModeAccessOf(identity)) {
        case ModeAccess::Refused:
            return false;
        case ModeAccess::WithoutTransfer:
            return true;
        case ModeAccess::Send:
            break;
    }
    if (!RunSet(device, Entry::SetMode, ProductSelector(identity->productId),
                std::span(&mode, 1))) {
        WriteDebugLine("SetMode...Set_Mode error.\n");
        return false;
    }
    return true;
}

bool GetControllerMode(CommandChannel& device, std::uint8_t* mode) {
    const auto identity = device.ReadAttributes();
    switch (ModeAccessOf(identity)) {
        case ModeAccess::Refused:
            return false;
        case ModeAccess::WithoutTransfer:
            return true;
        case ModeAccess::Send:
            break;
    }
    if (mode == nullptr) {
        return false;
    }
    return RunGet(device, Entry::GetMode, ProductSelector(identity->productId), {},
                  std::span(mode, 1));
}

}  // namespace devicelib::catalogue
