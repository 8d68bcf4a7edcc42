// The discovery exports as a program meets them: the library loaded by name, each export found
// under its published name, and a listing made through the loaded library on the caller's machine.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "hid_machine_fixture.h"
#include "memory_controller/memory_hid_device.h"
#include "support/loaded_library.h"

namespace {

using yol::testing::LoadedLibrary;

TEST(DiscoveryLoadedByName, EveryExportIsPublishedAndInternalsStayHidden) {
    LoadedLibrary lib(YOL_LIBRARY_FILE);
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    for (const char* name :
         {"EnumDevice_HID", "EnumDevice_HID_Update", "OpenDevice_HID", "GetDesHandle",
          "OpenHidDeviceByReportId", "OpenHidDeviceByDevicePath", "Yol_Device_EnumDevice",
          "Yol_Device_EnumDevice_Update", "Yol_Device_OpenDevice", "Yol_EnumTouchScreen",
          "Yol_GetTouchScreenInformation", "Yol_GetTouchScreenInformationEx",
          "Yol_GetTouchScreenCount", "Yol_OpenTouchScreen", "Yol_CloseTouchScreen",
          "Yol_Device_CloseDevice", "CloseDevice_HID"}) {
        EXPECT_NE(lib.Find(name), nullptr) << name;
    }
    for (const char* name : {"ProbeCommandReportId", "CompareDevicePath", "HidDeviceHasReportId",
                             "DataTransfer_Send_HID", "ProtocolProcesser_GetCommand"}) {
        EXPECT_EQ(lib.Find(name), nullptr) << name;
    }
}

TEST(DiscoveryLoadedByName, CountRunsOnTheCallersMachine) {
    devicelib::testing::HidMachine host;
    sim::MemoryControllerIdentity identity;
    identity.productId = 0x84;
    auto device = sim::MemoryHidDevice::Attach(host.Machine(), identity);
    LoadedLibrary lib(YOL_LIBRARY_FILE);
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    auto count = reinterpret_cast<std::uint32_t (*)()>(lib.Find("Yol_GetTouchScreenCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(host.Count("GetReportIDWithDes...Use 0x52 open and SetMode success,use 0x52\n"), 1u);
}

}  // namespace
