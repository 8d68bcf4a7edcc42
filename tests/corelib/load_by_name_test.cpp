// A program that loads the helpers library by name finds every export and calls through it.
// This program carries the platform and offers it to the library, as the operating system would.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "corelib/calibration_infor.h"
#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "support/loaded_library.h"

namespace yol {
namespace {

using testing::LoadedLibrary;

TEST(LoadByName, EveryExportIsReachable) {
    LoadedLibrary library(YOL_CORE_LIBRARY_FILE);
    ASSERT_TRUE(library.Loaded()) << dlerror();
    for (const char* name :
         {"GetCurrentTimeString", "Yol_GetDisplayOrientation", "Yol_GetMultiDisplayOrientation",
          "Yol_GetSerialParameter", "Yol_IsSerialSinglePoint", "Yol_GetSetSvcRegValue",
          "Yol_SGCalibrationInformation", "Yol_GetWindowsVersion"}) {
        EXPECT_NE(library.Find<void*>(name), nullptr) << name;
    }
    // Helpers that are not published stay hidden.
    EXPECT_EQ(library.Find<void*>("_ZN3yol4core9DebugLineEPKcz"), nullptr);
}

TEST(LoadByName, CallsReachTheProgramsMachine) {
    platform::MachineOptions options;
    options.version = {6, 1, 7601};
    platform::Machine machine(options);
    platform::MachineScope scope(machine);
    LoadedLibrary library(YOL_CORE_LIBRARY_FILE);
    ASSERT_TRUE(library.Loaded()) << dlerror();

    using GetWindowsVersion = platform::win32::OSVERSIONINFOA (*)();
    const auto version = library.Find<GetWindowsVersion>("Yol_GetWindowsVersion")();
    EXPECT_EQ(version.dwMajorVersion, 6u);
    EXPECT_EQ(version.dwMinorVersion, 1u);

    using SGCalibration = std::int32_t (*)(const char*, _CalibrationInfor*, std::int32_t);
    const auto sg = library.Find<SGCalibration>("Yol_SGCalibrationInformation");
    _CalibrationInfor written{};
    written.ProductId = 0x85;
    written.count = 4;
    written.ScreenPointY[3] = 32768;
    const char* key =
        "SYSTEM\\CurrentControlSet\\Services\\YolUSB\\Parameters\\"
        "DriverParameters\\CalbrateInfor";
    ASSERT_EQ(sg(key, &written, 1), 0);
    _CalibrationInfor read{};
    ASSERT_EQ(sg(key, &read, 0), 0);
    EXPECT_EQ(std::memcmp(&read, &written, sizeof(read)), 0);

    using TimeString = std::int32_t (*)(char*, std::int32_t);
    char text[8];
    EXPECT_EQ(library.Find<TimeString>("GetCurrentTimeString")(text, sizeof(text)), -1);
}

}  // namespace
}  // namespace yol
