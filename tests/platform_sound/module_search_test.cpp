// Where a module is looked for, and the version a program without a manifest is told.
#include <gtest/gtest.h>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "program_machine.h"

namespace {

using namespace platform::win32;

// The two answers tell which registered copy was loaded: 1 is the copy registered without a
// folder, 2 the one in the program folder.
int SystemAnswer() {
    return 1;
}
int PlantedAnswer() {
    return 2;
}

using Answer = int (*)();

class ModuleSearchTest : public platform::testing::ProgramMachineTest {
  protected:
    void RegisterBoth() {
        // Registered without a folder, this copy is the one loaded when C:\Windows\System32 is
        // asked for, as the third case shows.
        machine().Modules().Register(
            "Vendor.dll", {{"Answer", reinterpret_cast<platform::ExportedProc>(&SystemAnswer)}});
        // The same name in other case, placed in the program folder, which the fixture makes the
        // test process's module and current folder.
        machine().Modules().Register(
            "VENDOR.DLL", {{"Answer", reinterpret_cast<platform::ExportedProc>(&PlantedAnswer)}},
            "C:\\Program Files\\Yol");
    }
    // Returns 0 when nothing was loaded, so a missing module differs from either answer.
    static int Call(HMODULE module) {
        return module == nullptr ? 0 : reinterpret_cast<Answer>(GetProcAddress(module, "Answer"))();
    }
};

TEST_F(ModuleSearchTest, ProgramFolderComesFirstUnlessTheSystemFolderIsAsked) {
    RegisterBoth();
    // Names match regardless of case, and the program folder is searched before the system folder.
    EXPECT_EQ(Call(LoadLibraryA("vendor.dll")), 2);
    EXPECT_EQ(Call(LoadLibraryExA("vendor.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)), 1);
    // A full path without an extension gets .dll added and loads from that folder only.
    EXPECT_EQ(Call(LoadLibraryA("C:\\Windows\\System32\\Vendor")), 1);
}

TEST_F(ModuleSearchTest, AModuleOnlyOutsideTheSystemFolderIsNotFoundThere) {
    machine().Modules().Register(
        "Planted.dll", {{"Answer", reinterpret_cast<platform::ExportedProc>(&PlantedAnswer)}},
        "C:\\Program Files\\Yol");
    // When the search is limited to the system folder, the load fails and sets
    // ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(LoadLibraryExA("Planted.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_NE(LoadLibraryA("Planted.dll"), nullptr);
    EXPECT_EQ(LoadLibraryExA("Planted.dll", nullptr, 0x1234), nullptr);  // unknown flags
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ModuleSearchTest, TheCurrentFolderIsSearchedLast) {
    machine().Modules().Register(
        "Here.dll", {{"Answer", reinterpret_cast<platform::ExportedProc>(&PlantedAnswer)}},
        "C:\\Windows\\Temp");
    // The fixture's current folder is the program folder, so the temp folder is not searched yet.
    EXPECT_EQ(LoadLibraryA("Here.dll"), nullptr);
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Windows\\Temp"));
    EXPECT_EQ(Call(LoadLibraryA("Here.dll")), 2);
    // The system-folder flag leaves out the current folder as well.
    EXPECT_EQ(LoadLibraryExA("Here.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), nullptr);
}

// declared says whether the probe process declares the current system; major and minor are what
// GetVersionExA must report.
struct VersionCase {
    platform::WindowsVersion version;
    bool declared;
    DWORD major, minor;
};

class ReportedVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ReportedVersionTest, ProgramsWithoutAManifestSeeWindows8FromWindows81On) {
    const VersionCase c = GetParam();
    platform::MachineOptions options;
    options.version = c.version;
    // Each case builds its own machine with the version under test instead of using a shared
    // fixture.
    platform::Machine machine(options);
    platform::ProcessOptions process;
    process.name = "Probe.exe";
    process.declaresCurrentSystem = c.declared;
    OSVERSIONINFOA info{};
    auto program = machine.StartProgram(process, [&info] {
        info.dwOSVersionInfoSize = sizeof info;
        return GetVersionExA(&info) ? 0 : 1;
    });
    // info is read only after the program has finished, and exit code 0 shows that GetVersionExA
    // succeeded.
    ASSERT_EQ(program->Wait(), platform::WaitResult::Signaled);
    EXPECT_EQ(program->ExitCode(), 0u);
    EXPECT_EQ(info.dwMajorVersion, c.major);
    EXPECT_EQ(info.dwMinorVersion, c.minor);
}

// Undeclared programs see the real version up to 6.2 and see 6.2 above it, so 6.3 and 10.0 both
// report 6.2; declaring gives 10.0 and 6.3.
INSTANTIATE_TEST_SUITE_P(Versions, ReportedVersionTest,
                         ::testing::Values(VersionCase{{6, 1, 7601}, false, 6, 1},
                                           VersionCase{{6, 2, 9200}, false, 6, 2},
                                           VersionCase{{6, 3, 9600}, false, 6, 2},
                                           VersionCase{{10, 0, 19045}, false, 6, 2},
                                           VersionCase{{10, 0, 19045}, true, 10, 0},
                                           VersionCase{{6, 3, 9600}, true, 6, 3}));

}  // namespace
