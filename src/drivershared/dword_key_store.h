// The drivers' registry keys as the persistence code reads and writes them: the service's
// Parameters\DriverParameters and its subkeys (DefaultCalib, COMn), and the device's
// DriverParameters. Both drivers keep their settings this way, each under its own service key.
#pragma once

#include <memory>

#include "drivershared/mapping/registry_persistence.h"
#include "platform/kernel/wdf.h"

namespace yoldrv {

namespace wdf = platform::kernel;

// One REG_DWORD key, opened on first use and closed with the object.
class WdfDwordKey final : public DwordKey {
  public:
    // The service key's Parameters\<subkey>.
    static WdfDwordKey ServiceParameters(wdf::WDFDRIVER driver, const char* subkey);
    // The device's hardware key, subkey DriverParameters.
    static WdfDwordKey DeviceParameters(wdf::WDFDEVICE device);
    ~WdfDwordKey() override;
    WdfDwordKey(WdfDwordKey&& other) noexcept;
    WdfDwordKey(const WdfDwordKey&) = delete;
    WdfDwordKey& operator=(const WdfDwordKey&) = delete;

    DwordRead Read(std::string_view name) override;
    void Write(std::string_view name, std::uint32_t value) override;

  private:
    explicit WdfDwordKey(wdf::WDFKEY key) : key_(key) {}
    wdf::WDFKEY key_ = nullptr;
};

// The settings with their defaults for what cannot be read.
void LoadDriverSettings(yol::DriverConfig& settings, wdf::WDFDRIVER driver);
void SaveDriverSettings(const yol::DriverConfig& settings, wdf::WDFDRIVER driver);

}  // namespace yoldrv
