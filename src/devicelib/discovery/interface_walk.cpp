#include "devicelib/discovery/interface_walk.h"

#include <vector>

#include "platform/core/win32_base.h"
#include "platform/hid/win32_hid.h"
#include "yol/product_ids.h"

namespace devicelib {
namespace {

using namespace platform::win32;

// Owns the device information set for the length of one walk.
class InterfaceSet {
  public:
    explicit InterfaceSet(const GUID& guid)
        : set_(SetupDiGetClassDevsA(&guid, nullptr, nullptr,
                                    DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {}
    ~InterfaceSet() {
        if (Valid()) {
            SetupDiDestroyDeviceInfoList(set_);
        }
    }
    InterfaceSet(const InterfaceSet&) = delete;
    InterfaceSet& operator=(const InterfaceSet&) = delete;
    bool Valid() const { return set_ != INVALID_HANDLE_VALUE && set_ != nullptr; }
    HDEVINFO Get() const { return set_; }

  private:
    HDEVINFO set_;
};

// The path of interface `data`; false when its detail cannot be had (the interface is skipped).
bool ReadInterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& data,
                       std::vector<std::uint8_t>& storage, const char*& path) {
    DWORD required = 0;
    SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
        return false;
    }
    // One byte more than asked for, zero, so the path ends inside the storage whatever the
    // system wrote.
    storage.assign(std::size_t{required} + 1, 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(set, &data, detail, required, nullptr, nullptr)) {
        return false;
    }
    path = detail->DevicePath;
    return true;
}

}  // namespace

std::optional<DeviceIdentity> ReadDeviceIdentity(void* handle) {
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!HidD_GetAttributes(handle, &attributes)) {
        return std::nullopt;
    }
    return DeviceIdentity{attributes.VendorID, attributes.ProductID};
}

bool WalkSupportedCollections(std::uint32_t access, const CollectionVisitor& visit) {
    GUID hidGuid{};
    HidD_GetHidGuid(&hidGuid);
    const InterfaceSet set(hidGuid);
    if (!set.Valid()) {
        return false;
    }
    std::vector<std::uint8_t> storage;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(set.Get(), nullptr, &hidGuid, index, &data)) {
            break;  // ERROR_NO_MORE_ITEMS, or the set failed: the walk ends either way
        }
        const char* path = nullptr;
        if (!ReadInterfacePath(set.Get(), data, storage, path)) {
            continue;
        }
        UniqueDeviceHandle handle = OpenCollection(path, access);
        if (!handle.Valid()) {
            continue;
        }
        const auto device = ReadDeviceIdentity(handle.Get());
        if (!device || !yol::IsListedVendorId(device->vendorId) ||
            !yol::IsSupportedProductId(device->productId)) {
            continue;
        }
        if (visit(path, handle, *device) == WalkStep::Stop) {
            break;
        }
    }
    return true;
}

}  // namespace devicelib
