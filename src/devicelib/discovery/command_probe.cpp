#include "devicelib/discovery/command_probe.h"

#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/discovery/interface_walk.h"
#include "devicelib/discovery/report_id_choice.h"
#include "devicelib/discovery/unique_device_handle.h"
#include "devicelib/system/system_exports.h"
#include "devicelib/transport/debug_line.h"
#include "devicelib/transport/hid_command_channel.h"
#include "yol/product_ids.h"

namespace devicelib {
namespace {

constexpr std::uint8_t kSetModeCode = 0x71;
constexpr std::uint8_t kCoordinateMode = 0;
using yol::kStandardProductId;

// Controller mode 0 (coordinate), acknowledged, with the product id's low byte as selector.
bool SetCoordinateMode(void* handle, DeviceIdentity device) {
    if (!yol::IsSupportedProductId(device.productId)) {
        return false;
    }
    const std::uint8_t mode = kCoordinateMode;
    if (!ProtocolProcesser_SetCommand(handle, static_cast<std::uint8_t>(device.productId & 0xFF),
                                      kSetModeCode, &mode, 1, 0)) {
        WriteDebugLine("Set_Mode...ProtocolProcesser_SetCommand error.\n");
        WriteDebugLine("SetMode...Set_Mode error.\n");
        return false;
    }
    return true;
}

}  // namespace

int ProbeCommandReportId() {
    std::uint32_t inputLength = 0;
    UniqueDeviceHandle command(GetDesHandle(&inputLength, 0xAA, 0));
    if (!command.Valid()) {
        UniqueDeviceHandle memory(GetDesHandle(&inputLength, 0x52, 0));
        return memory.Valid() ? kProbeMemory : kProbeNone;
    }
    const auto device = ReadDeviceIdentity(command.Get());
    if (!device) {
        return kProbeNone;
    }
    if (device->productId == kStandardProductId && !IsWin81OrLater()) {
        WriteDebugLine("PID==0x81 and is't 8.1\n");
        return kProbeNone;
    }
    return SetCoordinateMode(command.Get(), *device) ? kProbeCommand : kProbeNone;
}

std::uint8_t GetReportIDWithDes(std::uint8_t wanted) {
    const ReportIdChoice choice = ChooseReportId(ProbeCommandReportId(), wanted);
    WriteDebugLine(choice.debugLine);
    return choice.reportId;
}

}  // namespace devicelib
