// The Windows version record, from the version numbers or from the full version query.

#include <gtest/gtest.h>

#include <cstring>

#include "corelib/yol_lib_core.h"
#include "support/machine_test.h"

namespace yol {
namespace {

using platform::WindowsVersion;

class WindowsVersionTest : public ::testing::TestWithParam<WindowsVersion> {};

platform::MachineOptions OnVersion(WindowsVersion v) {
    platform::MachineOptions options;
    options.version = v;
    return options;
}

TEST_P(WindowsVersionTest, VersionNumbersOnly) {
    platform::Machine machine(OnVersion(GetParam()));
    platform::MachineScope scope(machine);
    const platform::win32::OSVERSIONINFOA info = Yol_GetWindowsVersion();
    EXPECT_EQ(info.dwMajorVersion, GetParam().major);
    EXPECT_EQ(info.dwMinorVersion, GetParam().minor);
    EXPECT_EQ(info.dwOSVersionInfoSize, 0u);
    EXPECT_EQ(info.dwBuildNumber, 0u);
    EXPECT_EQ(info.dwPlatformId, 0u);
}

TEST_P(WindowsVersionTest, FullQueryWhenTheNumbersAreNotExported) {
    platform::Machine machine(OnVersion(GetParam()));
    platform::MachineScope scope(machine);
    machine.Modules().Register("ntdll.dll", {});
    const platform::win32::OSVERSIONINFOA info = Yol_GetWindowsVersion();
    EXPECT_EQ(info.dwOSVersionInfoSize, 148u);
    EXPECT_EQ(info.dwMajorVersion, GetParam().major);
    EXPECT_EQ(info.dwMinorVersion, GetParam().minor);
    EXPECT_EQ(info.dwBuildNumber, GetParam().build);
    EXPECT_EQ(info.dwPlatformId, platform::win32::VER_PLATFORM_WIN32_NT);
}

INSTANTIATE_TEST_SUITE_P(FromWindows2000To10, WindowsVersionTest,
                         ::testing::Values(WindowsVersion{5, 0, 2195}, WindowsVersion{5, 1, 2600},
                                           WindowsVersion{5, 2, 3790}, WindowsVersion{6, 0, 6002},
                                           WindowsVersion{6, 1, 7601}, WindowsVersion{6, 2, 9200},
                                           WindowsVersion{6, 3, 9600},
                                           WindowsVersion{10, 0, 19045}));

TEST(WindowsVersionFailure, WithoutNtdllTheRecordIsZero) {
    platform::Machine machine;
    platform::MachineScope scope(machine);
    machine.Modules().Unregister("ntdll.dll");
    const platform::win32::OSVERSIONINFOA info = Yol_GetWindowsVersion();
    const platform::win32::OSVERSIONINFOA zero{};
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof(info)), 0);
    EXPECT_EQ(machine.DebugOutput().CountExact("LoadLibrary failed"), 1u);
}

}  // namespace
}  // namespace yol
