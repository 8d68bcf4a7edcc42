// The library as a program meets it: loaded by name, its exports found by their published names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/core/machine.h"
#include "support/loaded_library.h"
#include "yol/calib_params.h"

namespace {

using yol::testing::LoadedLibrary;

using GetCalibrateDataFn = std::uint8_t (*)(std::int16_t, std::int32_t*, std::int32_t*,
                                            std::int32_t*, std::int32_t*, std::int32_t,
                                            std::int32_t*, yol::_YOL_CALIB_PARAS*, std::uint8_t);

TEST(YolLibLoadTest, ExportsArePublishedUnderTheirNamesAndInternalsStayHidden) {
    LoadedLibrary lib(YOL_LIBRARY_FILE);
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    for (const char* name : {"GetCalibrateData", "Yol_EncryptData", "Yol_DecryptData"}) {
        EXPECT_NE(lib.Find(name), nullptr) << name;
    }
    // Internal routines carry no published name.
    EXPECT_EQ(lib.Find("Calib_FitCubic"), nullptr);
    EXPECT_EQ(lib.Find("EncryptImage_AES"), nullptr);
}

TEST(YolLibLoadTest, CalibrationFitRunsThroughTheLoadedLibraryOnTheCallersMachine) {
    platform::Machine machine;
    platform::MachineScope scope(machine);
    LoadedLibrary lib(YOL_LIBRARY_FILE);
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    auto fit = reinterpret_cast<GetCalibrateDataFn>(lib.Find("GetCalibrateData"));
    ASSERT_NE(fit, nullptr);

    std::int32_t screenX[4] = {1000, 30000, 1000, 30000}, screenY[4] = {2000, 2000, 31000, 31000};
    std::int32_t touchX[4] = {1100, 30100, 1100, 30100}, touchY[4] = {2200, 2200, 31200, 31200};
    std::int32_t order[4] = {0, 1, 2, 3};
    yol::_YOL_CALIB_PARAS params{};
    ASSERT_EQ(fit(0x80, screenX, screenY, touchX, touchY, 4, order, &params, 0), 1);
    EXPECT_NEAR(params.classic.x.Float(yol::kLinearA10), 1.0f, 1e-5f);
    EXPECT_NEAR(params.classic.x.Float(yol::kLinearA00), -100.0f, 0.05f);
    EXPECT_TRUE(machine.DebugOutput().Contains("Points Count:4\n"));
}

}  // namespace
