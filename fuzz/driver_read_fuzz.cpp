// The USB driver's read completion fed arbitrary transfers, for each product family: one
// simulated controller of every family brought up by the installed driver on one machine; the
// first byte picks the device, the rest is the transfer its reader hands the driver. Panels are
// cut to a few dozen lights a side so that a fuzzed frame stays cheap.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_families.h"
#include "platform/core/machine.h"
#include "platform/hid/hid_class.h"
#include "platform/kernel/wdf_memory.h"
#include "platform/pnp/pnp_manager.h"
#include "usb/sim_usb_device.h"
#include "yolusb/driver.h"
#include "yolusb/driver_context.h"
#include "yolusb/driver_package.h"

namespace {

struct Rig {
    Rig() : machine(), scope(machine) {
        yolusb::InstallDriver(machine);
        for (std::size_t i = 0; i < fuzz::kReadFamilyCount; ++i) {
            sim::SimUsbDeviceOptions options;
            options.family = fuzz::kReadFamilies[i];
            devices[i] = std::make_shared<sim::SimUsbDevice>(machine, options);
            devices[i]->Controller().SetLogLimit(64);
            fuzz::CutPanel(devices[i]->Controller());
            devices[i]->PlugIn();
            const auto nodes = machine.Component<platform::pnp::PnpManager>().Devices();
            contexts[i] = yolusb::GetDeviceContext(nodes.back()->Device());
        }
    }

    platform::Machine machine;
    platform::MachineScope scope;
    std::array<std::shared_ptr<sim::SimUsbDevice>, fuzz::kReadFamilyCount> devices;
    std::array<yolusb::DEVICE_CONTEXT*, fuzz::kReadFamilyCount> contexts{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    if (size < 1)
        return 0;
    yolusb::DEVICE_CONTEXT* ctx = rig.contexts[data[0] % fuzz::kReadFamilyCount];
    // The transfer as the device's reader hands it: at most the reader's buffer.
    const std::size_t reader = yolusb::ReaderTransferLength(*ctx);
    std::vector<std::uint8_t> transfer(data + 1, data + std::min(size, reader + 1));
    if (transfer.empty())
        return 0;
    platform::kernel::WDFMEMORY memory = nullptr;
    platform::kernel::WdfMemoryCreatePreallocated(nullptr, transfer.data(), transfer.size(),
                                                  &memory);
    yolusb::EvtUsbReadComplete(nullptr, memory, transfer.size(), ctx);
    platform::kernel::WdfObjectDelete(memory);
    rig.machine.Component<platform::hid::HidClass>().ClearSystemInput();
    return 0;
}
