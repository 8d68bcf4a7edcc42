// The process list query over the machine's processes and their charged times.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/process_times/process_times.h"
#include "platform/process_times/win32_process_info.h"

namespace platform {
namespace {

using namespace win32;

struct Listed {
    std::uint32_t id;
    std::u16string name;
    std::int64_t user;
    std::int64_t kernel;
};

std::vector<Listed> Walk(const std::vector<std::uint64_t>& buffer, ULONG bytes) {
    std::vector<Listed> out;
    const auto* base = reinterpret_cast<const std::uint8_t*>(buffer.data());
    for (std::size_t offset = 0; offset + sizeof(SYSTEM_PROCESS_INFORMATION) <= bytes;) {
        const auto* e = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(base + offset);
        const std::u16string name =
            e->ImageName.Buffer ? std::u16string(e->ImageName.Buffer, e->ImageName.Length / 2)
                                : std::u16string();
        out.push_back(
            {static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(e->UniqueProcessId)), name,
             e->UserTime, e->KernelTime});
        if (e->NextEntryOffset == 0) {
            break;
        }
        offset += e->NextEntryOffset;
    }
    return out;
}

TEST(ProcessList, ListsTheIdleProcessTheMachinesProcessesAndChargedTime) {
    Machine machine;
    MachineScope scope(machine);
    auto program = machine.CreateProcessRecord(ProcessOptions{"YolCpl.exe", {}});
    auto& times = machine.Component<ProcessTimes>();
    times.Set(0, 0, 900);
    times.Charge(program->Id(), 40, 2);
    times.Charge(program->Id(), 10, 1);
    times.Set(7777, 5, 5);
    times.SetName(7777, "outside.exe");

    ULONG needed = 0;
    std::uint64_t small[4];
    EXPECT_EQ(NtQuerySystemInformation(SystemProcessInformation, small, sizeof(small), &needed),
              STATUS_INFO_LENGTH_MISMATCH);
    ASSERT_GT(needed, sizeof(small));
    EXPECT_EQ(NtQuerySystemInformation(4, small, sizeof(small), &needed),
              STATUS_INVALID_INFO_CLASS);

    std::vector<std::uint64_t> buffer((needed + 7) / 8);
    ASSERT_EQ(NtQuerySystemInformation(SystemProcessInformation, buffer.data(), needed, &needed),
              STATUS_SUCCESS);
    const std::vector<Listed> list = Walk(buffer, needed);
    ASSERT_GE(list.size(), 4u);  // idle, system, the program, the outside process
    EXPECT_EQ(list.front().id, 0u);
    EXPECT_EQ(list.front().name, u"");  // the idle process is nameless
    EXPECT_EQ(list.front().kernel, 900);
    bool sawProgram = false;
    for (const Listed& p : list) {
        if (p.id == program->Id()) {
            sawProgram = true;
            EXPECT_EQ(p.name, u"YolCpl.exe");
            EXPECT_EQ(p.user, 50);
            EXPECT_EQ(p.kernel, 3);
        }
    }
    EXPECT_TRUE(sawProgram);
    EXPECT_EQ(list.back().id, 7777u);
    EXPECT_EQ(list.back().name, u"outside.exe");
}

}  // namespace
}  // namespace platform
