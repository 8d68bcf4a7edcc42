// The Windows version tests over every version the package knows.

#include <gtest/gtest.h>

#include <array>

#include "devicelib/system/system_exports.h"
#include "platform/core/machine.h"

namespace yol {
namespace {

struct VersionRow {
    platform::WindowsVersion version;
    // IsWin10OrLater, IsWin81OrLater, IsWin7OrLater, IsWinXPOrLater, IsWin2000OrLater
    std::int32_t expected[5];
};

constexpr VersionRow kTable[] = {
    {{4, 0, 1381}, {0, 0, 0, 0, 0}},   {{5, 0, 2195}, {0, 0, 0, 0, 1}},
    {{5, 1, 2600}, {0, 0, 0, 1, 1}},   {{5, 2, 3790}, {0, 0, 0, 1, 1}},
    {{6, 0, 6002}, {0, 0, 0, 1, 1}},   {{6, 1, 7601}, {0, 0, 1, 1, 1}},
    {{6, 2, 9200}, {0, 0, 1, 1, 1}},   {{6, 3, 9600}, {0, 1, 1, 1, 1}},
    {{10, 0, 19045}, {1, 1, 1, 1, 1}},
};

std::array<std::int32_t, 5> AllTests() {
    return {IsWin10OrLater(), IsWin81OrLater(), IsWin7OrLater(), IsWinXPOrLater(),
            IsWin2000OrLater()};
}

TEST(VersionTests, EachTestNamesItsVersionAndEveryLaterOne) {
    for (const VersionRow& row : kTable) {
        platform::MachineOptions options;
        options.version = row.version;
        platform::Machine machine(options);
        platform::MachineScope scope(machine);
        const std::array<std::int32_t, 5> expected = {
            row.expected[0], row.expected[1], row.expected[2], row.expected[3], row.expected[4]};
        EXPECT_EQ(AllTests(), expected) << row.version.major << "." << row.version.minor;
    }
}

TEST(VersionTests, UnreadableVersionGivesZero) {
    platform::Machine machine;
    platform::MachineScope scope(machine);
    machine.Modules().Register("ntdll.dll", {});  // no version query exported
    EXPECT_EQ(AllTests(), (std::array<std::int32_t, 5>{}));
    EXPECT_EQ(machine.DebugOutput().CountExact("LoadLibrary failed"), 0u);

    machine.Modules().Unregister("ntdll.dll");
    EXPECT_EQ(AllTests(), (std::array<std::int32_t, 5>{}));
    EXPECT_EQ(machine.DebugOutput().CountExact("LoadLibrary failed"), 5u);
}

TEST(VersionTests, DefaultLanguageId) {
    platform::MachineOptions options;
    options.languageId = 1031;
    platform::Machine machine(options);
    platform::MachineScope scope(machine);
    EXPECT_EQ(Yol_GetDLI(), 1031);
}

}  // namespace
}  // namespace yol
