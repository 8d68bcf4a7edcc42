#include "support/device_rig.h"

#include "support/hid_collections.h"
#include "yolusb/driver_package.h"

namespace yol::testing {

using namespace platform::win32;

DeviceRig::DeviceRig(platform::MachineOptions options) : machine_(std::move(options)) {
    yolusb::InstallDriver(machine_);
}

DeviceRig::~DeviceRig() {
    UnplugAll();
    firmwareDevices_.clear();
}

void DeviceRig::UnplugAll() {
    for (auto& device : devices_)
        device->Unplug();
    for (auto& device : firmwareDevices_)
        device->Unplug();
}

sim::SimUsbDevice& DeviceRig::Attach(sim::SimUsbDeviceOptions options) {
    devices_.push_back(sim::SimUsbDevice::Attach(machine_, options));
    return *devices_.back();
}

sim::SimUsbDevice& DeviceRig::Unplugged(sim::SimUsbDeviceOptions options) {
    devices_.push_back(std::make_shared<sim::SimUsbDevice>(machine_, options));
    return *devices_.back();
}

sim::FirmwareHidDevice& DeviceRig::AttachFirmware(std::uint16_t productId) {
    firmwareDevices_.push_back(sim::FirmwareHidDevice::Attach(machine_, productId));
    return *firmwareDevices_.back();
}

sim::UsbController& DeviceRig::Plug(const TestDevice& device) {
    if (device.attachment == Attachment::FirmwareHid)
        return AttachFirmware(device.productId).Controller();
    return Attach(device.family, device.productId).Controller();
}

std::vector<std::string> DeviceRig::InterfacePaths() {
    GUID guid;
    HidD_GetHidGuid(&guid);
    HDEVINFO set =
        SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    std::vector<std::string> paths;
    if (set == INVALID_HANDLE_VALUE)
        return paths;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &data); ++i) {
        DWORD needed = 0;
        SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &needed, nullptr);
        std::vector<std::uint8_t> storage(needed);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, needed, nullptr, nullptr))
            paths.emplace_back(detail->DevicePath);
    }
    SetupDiDestroyDeviceInfoList(set);
    return paths;
}

HANDLE DeviceRig::Open(const std::string& path, DWORD access) {
    return OpenHidPath(path, access);
}

std::string DeviceRig::PathOf(std::uint16_t usagePage, std::uint16_t usage) {
    return CollectionPathOf(InterfacePaths(), usagePage, usage);
}

yolusb::DEVICE_CONTEXT& DeviceRig::DriverRecord(std::size_t index) {
    return *yolusb::GetDeviceContext(Pnp().Devices().at(index)->Device());
}

std::pair<int, int> DeviceRig::WorkMode() {
    HANDLE h = Open(VendorPath(), FILE_READ_ATTRIBUTES);
    std::uint8_t report[64] = {0x55, 1};
    const bool ok = HidD_GetFeature(h, report, sizeof report);
    CloseHandle(h);
    return ok ? std::pair<int, int>{report[2], report[3]} : std::pair<int, int>{-1, -1};
}

}  // namespace yol::testing
