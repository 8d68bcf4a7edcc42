// The machine: component store, binding, processes, file locations, sinks.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/core/thread.h"

namespace platform {
namespace {

std::vector<std::string>* gLifecycle = nullptr;  // test-local record of component lifetimes

struct Bus {
    explicit Bus(Machine&) { gLifecycle->push_back("+bus"); }
    ~Bus() { gLifecycle->push_back("-bus"); }
};

struct HidClass {
    explicit HidClass(Machine& machine) : bus(machine.Component<Bus>()) {
        gLifecycle->push_back("+hid");
    }
    ~HidClass() { gLifecycle->push_back("-hid"); }
    Bus& bus;
};

TEST(MachineTest, ComponentsAreCreatedOnceAndDestroyedInReverseOrder) {
    std::vector<std::string> lifecycle;
    gLifecycle = &lifecycle;
    {
        Machine machine;
        EXPECT_EQ(machine.FindComponent<HidClass>(), nullptr);
        HidClass& hid = machine.Component<HidClass>();  // needs Bus, created first
        EXPECT_EQ(&machine.Component<HidClass>(), &hid);
        EXPECT_EQ(&machine.Component<Bus>(), &hid.bus);
        EXPECT_EQ(machine.FindComponent<HidClass>(), &hid);
    }
    EXPECT_EQ(lifecycle, (std::vector<std::string>{"+bus", "+hid", "-hid", "-bus"}));
    gLifecycle = nullptr;
}

struct Counter {
    explicit Counter(Machine&) { ++constructed; }
    static inline std::atomic<int> constructed{0};
};

TEST(MachineTest, ComponentCreationIsThreadSafe) {
    Counter::constructed = 0;
    Machine machine;
    MachineScope scope(machine);
    std::vector<Counter*> seen(8);
    {
        std::vector<Thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back(machine, "user",
                                 [&, i] { seen[i] = &machine.Component<Counter>(); });
        }
    }
    EXPECT_EQ(Counter::constructed.load(), 1);
    for (Counter* c : seen) {
        EXPECT_EQ(c, seen[0]);
    }
}

TEST(MachineTest, RestartStopsInReverseClearsVolatileKeysThenStartsInOrder) {
    Machine machine;
    std::vector<std::string> seen;
    RegKey scratch;
    ASSERT_EQ(machine.Registry().Create(RootKey::LocalMachine, "SOFTWARE\\Scratch", scratch,
                                        win32::KEY_ALL_ACCESS, true),
              0u);
    auto handler = [&](const char* name) {
        return [&, name](Machine::RestartPhase phase) {
            const bool present =
                machine.Registry().KeyExists(RootKey::LocalMachine, "SOFTWARE\\Scratch");
            seen.push_back(
                std::string(phase == Machine::RestartPhase::Stopping ? "stop " : "start ") + name +
                (present ? " +" : " -"));
        };
    };
    machine.AddRestartHandler(handler("devices"));
    machine.AddRestartHandler(handler("services"));
    machine.Restart();
    EXPECT_EQ(seen, (std::vector<std::string>{"stop services +", "stop devices +",
                                              "start devices -", "start services -"}));
}

TEST(MachineTest, UnboundThreadFailsLoudly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EQ(TryThisMachine(), nullptr);
    EXPECT_DEATH(ThisMachine(), "runs on no machine");
}

TEST(MachineTest, ProgramsRunAsProcessesWithTheirOwnModuleFolder) {
    Machine machine;
    MachineScope scope(machine);
    const std::filesystem::path folder = machine.Files().Root() / "Program Files" / "Panel";
    std::string seenName;
    std::filesystem::path seenFolder;
    std::string threadProcess;
    auto process = machine.StartProgram({"YolCpl.exe", folder}, [&] {
        seenName = ThisProcess().Name();
        seenFolder = ThisProcess().ModuleFolder();
        Thread worker("worker", [&] { threadProcess = ThisProcess().Name(); });
        return 3;
    });
    EXPECT_EQ(process->Wait(), WaitResult::Signaled);
    EXPECT_EQ(process->ExitCode(), 3u);
    EXPECT_EQ(seenName, "YolCpl.exe");
    EXPECT_EQ(seenFolder, folder);
    EXPECT_EQ(threadProcess, "YolCpl.exe");  // threads belong to their creator's process
    EXPECT_EQ(ThisProcess().Name(), "System");
    EXPECT_NE(process->Id(), machine.SystemProcess().Id());
}

TEST(MachineTest, FreshRootFolderGoesWithTheMachineUnlessKept) {
    std::filesystem::path removed;
    std::filesystem::path kept;
    {
        Machine machine;
        removed = machine.Files().Root();
        EXPECT_TRUE(std::filesystem::is_directory(machine.Files().TempFolder()));
    }
    {
        MachineOptions options;
        options.keepRootFolder = true;
        Machine machine(options);
        kept = machine.Files().Root();
    }
    EXPECT_FALSE(std::filesystem::exists(removed));
    EXPECT_TRUE(std::filesystem::exists(kept));
    std::filesystem::remove_all(kept);
}

TEST(MachineTest, WindowsPathsMapOntoTheRootAndCannotLeaveIt) {
    Machine machine;
    const FileLocations& files = machine.Files();
    EXPECT_EQ(files.ToWindowsPath(files.TempFolder()), "C:\\Windows\\Temp");
    EXPECT_EQ(files.ToWindowsPath("/etc/passwd"), "");
    EXPECT_EQ(files.ToHostPath("C:\\WINDOWS\\temp\\x.txt"), files.TempFolder() / "x.txt");
    EXPECT_EQ(files.ToHostPath("c:/Windows/../Windows/Temp"), files.TempFolder());
    EXPECT_EQ(files.ToHostPath("C:\\..\\..\\etc\\passwd"), std::filesystem::path());
    EXPECT_EQ(files.ToHostPath("D:\\x"), std::filesystem::path());
    EXPECT_EQ(files.ToHostPath("relative\\x"), std::filesystem::path());
}

struct CountingFile : HandleCloseListener {
    void OnHandleClosed() override { ++closes; }
    int closes = 0;
};

TEST(MachineTest, HandleCloseReachesTheObjectWhileOthersStillHoldIt) {
    Machine machine;
    auto file = std::make_shared<CountingFile>();
    const auto first = machine.Handles().Insert(file);
    const auto second = machine.Handles().Insert(file);
    EXPECT_EQ(machine.Handles().Get<CountingFile>(first), file);
    EXPECT_EQ(machine.Handles().GetWaitable(first), nullptr);
    EXPECT_TRUE(machine.Handles().Close(first));
    EXPECT_EQ(file->closes, 1);
    EXPECT_FALSE(machine.Handles().Close(first));
    EXPECT_EQ(file->closes, 1);
    EXPECT_EQ(machine.Handles().Get<CountingFile>(first), nullptr);
    EXPECT_EQ(machine.Handles().Get<CountingFile>(second), file);
}

TEST(MachineTest, DebugSinkKeepsTheNewestMessagesAndCountsTheDropped) {
    Machine machine;
    MachineScope scope(machine);
    DebugOutput sink(machine.Clock(), false, 3);
    for (const char* text : {"one\n", "two\n", "three\n", "four\n", "five\n"})
        sink.Write(text);
    EXPECT_EQ(sink.Lines(), (std::vector<std::string>{"three", "four", "five"}));
    EXPECT_EQ(sink.Dropped(), 2u);
    EXPECT_FALSE(sink.Contains("two"));
    EXPECT_EQ(sink.CountExact("four\n"), 1u);
    // A message longer than a slot is cut, never spilled into another.
    sink.Write(std::string(DebugOutput::kMessageCapacity + 10, 'x'));
    EXPECT_EQ(sink.Messages().back().text.size(), DebugOutput::kMessageCapacity);
    EXPECT_EQ(sink.Messages().front().text, "four\n");
    sink.Clear();
    EXPECT_TRUE(sink.Messages().empty());
    EXPECT_EQ(sink.Dropped(), 0u);
}

TEST(MachineTest, SinksKeepEverythingWritten) {
    Machine machine;
    MachineScope scope(machine);
    machine.Clock().Sleep(1'500);
    machine.DebugOutput().Write("first line\nsecond ");
    machine.DebugOutput().Write("half\n");
    EXPECT_EQ(machine.DebugOutput().Lines(),
              (std::vector<std::string>{"first line", "second half"}));
    EXPECT_TRUE(machine.DebugOutput().Contains("second"));
    EXPECT_EQ(machine.DebugOutput().Messages().at(0).timeMs, 1'500u);

    EventLogEntry driverError;
    driverError.source = "YolUSB";
    driverError.eventId = 0xC0040004;
    driverError.status = 0xC0000001;
    driverError.strings = {"STATUS_INVALID_DEVICE_REQUEST\n"};
    driverError.data = {1, 2};
    machine.KernelEventLog().Write(driverError);
    EventLogEntry started;
    started.source = "Napwatch";
    started.eventId = 1;
    started.strings = {"started"};
    machine.SystemEventLog().Write(started);
    ASSERT_EQ(machine.KernelEventLog().Entries().size(), 1u);
    EXPECT_EQ(machine.KernelEventLog().Entries()[0].status, 0xC0000001u);
    EXPECT_EQ(machine.SystemEventLog().EntriesFrom("Napwatch").at(0).strings.at(0), "started");
    EXPECT_TRUE(machine.SystemEventLog().EntriesFrom("YolUSB").empty());
}

}  // namespace
}  // namespace platform
