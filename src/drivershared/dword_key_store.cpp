#include "drivershared/dword_key_store.h"

#include <string>

namespace yoldrv {

using namespace platform::kernel;

namespace {

WDFKEY OpenSubkey(WDFKEY parent, const char* path) {
    if (parent == nullptr)
        return nullptr;
    UNICODE_STRING name{path};
    WDFKEY child = nullptr;
    const NTSTATUS status = WdfRegistryCreateKey(parent, &name, KEY_ALL_ACCESS_MASK,
                                                 REG_OPTION_NON_VOLATILE, nullptr, nullptr, &child);
    WdfRegistryClose(parent);
    return NT_SUCCESS(status) ? child : nullptr;
}

}  // namespace

WdfDwordKey WdfDwordKey::ServiceParameters(WDFDRIVER driver, const char* subkey) {
    WDFKEY parameters = nullptr;
    if (!NT_SUCCESS(
            WdfDriverOpenParametersRegistryKey(driver, KEY_ALL_ACCESS_MASK, nullptr, &parameters)))
        parameters = nullptr;
    return WdfDwordKey(OpenSubkey(parameters, subkey));
}

WdfDwordKey WdfDwordKey::DeviceParameters(WDFDEVICE device) {
    WDFKEY hardware = nullptr;
    if (!NT_SUCCESS(WdfDeviceOpenRegistryKey(device, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS_MASK,
                                             nullptr, &hardware)))
        hardware = nullptr;
    return WdfDwordKey(OpenSubkey(hardware, "DriverParameters"));
}

WdfDwordKey::~WdfDwordKey() {
    if (key_ != nullptr)
        WdfRegistryClose(key_);
}

WdfDwordKey::WdfDwordKey(WdfDwordKey&& other) noexcept : key_(other.key_) {
    other.key_ = nullptr;
}

DwordRead WdfDwordKey::Read(std::string_view name) {
    if (key_ == nullptr)
        return {DwordReadStatus::Failed, 0};
    UNICODE_STRING text{std::string(name)};
    std::uint32_t value = 0;
    const NTSTATUS status = WdfRegistryQueryULong(key_, &text, &value);
    if (status == STATUS_OBJECT_NAME_NOT_FOUND)
        return {DwordReadStatus::NotFound, 0};
    if (!NT_SUCCESS(status))
        return {DwordReadStatus::Failed, 0};
    return {DwordReadStatus::Ok, value};
}

void WdfDwordKey::Write(std::string_view name, std::uint32_t value) {
    if (key_ == nullptr)
        return;
    UNICODE_STRING text{std::string(name)};
    WdfRegistryAssignULong(key_, &text, value);
}

void LoadDriverSettings(yol::DriverConfig& settings, WDFDRIVER driver) {
    WdfDwordKey key = WdfDwordKey::ServiceParameters(driver, "DriverParameters");
    settings = LoadDriverConfigValues(key);
}

void SaveDriverSettings(const yol::DriverConfig& settings, WDFDRIVER driver) {
    WdfDwordKey key = WdfDwordKey::ServiceParameters(driver, "DriverParameters");
    SaveDriverConfigValues(settings, key);
}

}  // namespace yoldrv
