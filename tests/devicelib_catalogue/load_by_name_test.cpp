// The catalogue and first-generation exports as a program meets them: found by name in the
// loaded library, internals hidden, and a call through it reaching a device on the caller's
// machine.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "memory_controller/memory_hid_device.h"
#include "platform/core/machine.h"
#include "platform/hid/hid_class.h"
#include "platform/hid/win32_hid.h"
#include "platform/pnp/pnp_manager.h"
#include "support/loaded_library.h"

namespace {

using yol::testing::LoadedLibrary;

TEST(CatalogueLoadTest, ExportsArePublishedAndInternalsStayHidden) {
    LoadedLibrary lib(YOL_LIBRARY_FILE);
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    for (const char* name :
         {"Get_Screen_Property", "Set_KeyLayout_Config", "Get_SensorMaskValue", "Get_ScreenStatus",
          "Set_WorkMode", "Get_DriverConfig", "GetFeature1", "SetMode", "GetCalibPara",
          "SetCalibParaToDriver", "GetFirewareVersion", "GetProductID_P", "EnterUserMode",
          "Yol_GetSpindleSignal"}) {
        EXPECT_NE(lib.Find(name), nullptr) << name;
    }
    // Catalogue functions that only other library functions call have no published name.
    for (const char* name :
         {"Get_Cpu_ID", "Set_Led_Sensor_Status", "Get_Spindle_Data", "Get_Spindle_Threshold"}) {
        EXPECT_EQ(lib.Find(name), nullptr) << name;
    }
}

TEST(CatalogueLoadTest, ModeChangeOnAMemoryAccessDeviceSendsNothing) {
    platform::Machine machine;
    platform::MachineScope scope(machine);
    auto device = sim::MemoryHidDevice::Attach(machine);
    const auto interfaces =
        machine.Component<platform::pnp::PnpManager>().Interfaces(platform::hid::kHidInterfaceGuid);
    using namespace platform::win32;
    HANDLE handle = CreateFileA(interfaces.at(1).path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    device->Controller().ClearLog();

    LoadedLibrary lib(YOL_LIBRARY_FILE);
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    auto setMode = reinterpret_cast<std::int32_t (*)(void*, std::uint8_t)>(lib.Find("SetMode"));
    ASSERT_NE(setMode, nullptr);
    EXPECT_EQ(setMode(handle, 1), 1);
    EXPECT_TRUE(device->Controller().Log().empty());
    CloseHandle(handle);
}

}  // namespace
