// A library that carries the helpers whole exports each of them under its published name.
// This program carries the platform and offers it to the library, as the operating system would.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "devicelib/system/gesture.h"
#include "platform/core/machine.h"

namespace yol {
namespace {

TEST(LoadByName, EveryHelperExportIsReachable) {
    platform::MachineOptions options;
    options.version = {6, 3, 9600};
    platform::Machine machine(options);
    platform::MachineScope scope(machine);

    void* library = dlopen(YOL_PROBE_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"IsWin10OrLater", "IsWin81OrLater", "IsWin7OrLater", "IsWinXPOrLater",
                             "IsWin2000OrLater", "Yol_GetDLI", "Yol_RefreshDisplayBounds",
                             "GetProessCPU", "Yol_Gesture_InitContext", "Yol_Gesture_Process"}) {
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    }
    using VersionTest = std::int32_t (*)();
    EXPECT_EQ(reinterpret_cast<VersionTest>(dlsym(library, "IsWin81OrLater"))(), 1);
    EXPECT_EQ(reinterpret_cast<VersionTest>(dlsym(library, "IsWin10OrLater"))(), 0);

    using Process = void (*)(const GestureInput*, GestureResult*, GestureInput*);
    GestureInput context{0, 0, 1, 100, 0, 1};
    const GestureInput now{0, 0, 1, 200, 0, 1};
    GestureResult result{};
    reinterpret_cast<Process>(dlsym(library, "Yol_Gesture_Process"))(&now, &result, &context);
    EXPECT_EQ(result.scale, 2.0);
    dlclose(library);
}

}  // namespace
}  // namespace yol
