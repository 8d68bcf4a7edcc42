#include "yolser/serial_settings.h"

#include "drivershared/dword_key_store.h"

namespace yolser {

namespace {

struct SettingRow {
    const char* name;
    std::uint32_t SerialSettings::*field;
    std::uint32_t defaultValue;
    bool zeroTakesDefault;
};

constexpr SettingRow kRows[] = {
    {"TOUCHCOMNO", &SerialSettings::TOUCHCOMNO, 0, false},
    {"COMBAUDRATE", &SerialSettings::COMBAUDRATE, 38400, false},
    {"COMBITLEN", &SerialSettings::COMBITLEN, 8, false},
    {"COMPARITY", &SerialSettings::COMPARITY, 0, false},
    {"COMSTOPBIT", &SerialSettings::COMSTOPBIT, 0, false},
    {"COMREADERRCOUNT", &SerialSettings::COMREADERRCOUNT, 10, false},
    {"COMRESETTIME", &SerialSettings::COMRESETTIME, 5, true},
    {"SETMODETIME", &SerialSettings::SETMODETIME, 60, true},
    {"SCREENTYPE", &SerialSettings::SCREENTYPE, 0, false},
};

}  // namespace

SerialSettings DefaultSerialSettings() {
    SerialSettings s{};
    for (const SettingRow& row : kRows)
        s.*row.field = row.defaultValue;
    return s;
}

SerialSettings LoadSerialSettings(platform::kernel::WDFDRIVER driver) {
    yoldrv::WdfDwordKey key = yoldrv::WdfDwordKey::ServiceParameters(driver, "DriverParameters");
    SerialSettings s{};
    for (const SettingRow& row : kRows) {
        const yoldrv::DwordRead read = key.Read(row.name);
        const bool usable = read.status == yoldrv::DwordReadStatus::Ok &&
                            !(row.zeroTakesDefault && read.value == 0);
        s.*row.field = usable ? read.value : row.defaultValue;
    }
    return s;
}

}  // namespace yolser
