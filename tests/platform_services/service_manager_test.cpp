// The service control manager through its Win32 face: the database in the registry, service
// programs started as processes with their dispatcher and control handler, the error codes of the
// calls, auto-start at boot and after a restart, and the stand-in tablet input service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/core/thread.h"
#include "platform/core/win32_base.h"
#include "platform/services/service_manager.h"
#include "platform/services/tablet_input_service.h"
#include "platform/services/win32_services.h"
#include "platform/window/win32_window.h"
#include "support/machine_test.h"

namespace platform::services::testing {
namespace {

using namespace win32;

constexpr char kEchoImage[] = "C:\\Program Files\\Yol\\Echo.exe";

// A service program written as a Windows one: its status lives in the program's globals, the
// handler stops it, ServiceMain waits for the stop on an event.
struct EchoGlobals {
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, 0, 0, 0, 0};
    SERVICE_STATUS_HANDLE handle = nullptr;
    HANDLE stop = nullptr;
    std::vector<DWORD> controls;
};

void EchoHandler(DWORD control) {
    auto& g = ThisProcess().Local<EchoGlobals>();
    g.controls.push_back(control);
    const bool stop = control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN;
    if (stop) {
        g.status.dwCurrentState = SERVICE_STOP_PENDING;
    }
    // Stop pending is reported before ServiceMain is let go, so its stopped comes last.
    SetServiceStatus(g.handle, &g.status);
    if (stop) {
        SetEvent(g.stop);
    }
}

void EchoMain(DWORD, LPWSTR*) {
    auto& g = ThisProcess().Local<EchoGlobals>();
    g.stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g.handle = RegisterServiceCtrlHandlerW(u"Echo", EchoHandler);
    g.status.dwCurrentState = SERVICE_START_PENDING;
    SetServiceStatus(g.handle, &g.status);
    Sleep(100);
    g.status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
    g.status.dwCurrentState = SERVICE_RUNNING;
    SetServiceStatus(g.handle, &g.status);
    WaitForSingleObject(g.stop, INFINITE);
    g.status.dwCurrentState = SERVICE_STOPPED;
    SetServiceStatus(g.handle, &g.status);
}

int EchoProgram() {
    WCHAR name[] = u"Echo";
    const SERVICE_TABLE_ENTRYW table[] = {{name, EchoMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}

class ServiceManagerTest : public yol::testing::MachineTest {
  protected:
    ServiceManagerTest() {
        manager().InstallProgram(kEchoImage, EchoProgram);
        scm_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    }
    ~ServiceManagerTest() override { CloseServiceHandle(scm_); }

    ServiceManager& manager() { return machine().Component<ServiceManager>(); }

    SC_HANDLE Create(const char* name, DWORD startType = SERVICE_DEMAND_START,
                     const char* image = kEchoImage) {
        return CreateServiceA(scm_, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                              startType, SERVICE_ERROR_NORMAL, image, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
    }

    DWORD State(SC_HANDLE service) {
        SERVICE_STATUS status{};
        EXPECT_TRUE(QueryServiceStatus(service, &status));
        return status.dwCurrentState;
    }

    SC_HANDLE scm_ = nullptr;
};

TEST_F(ServiceManagerTest, CreateWritesTheDatabaseKeyAndRefusesASecondCreate) {
    SC_HANDLE echo = Create("Echo");
    ASSERT_NE(echo, nullptr);
    RegKey key;
    ASSERT_EQ(machine().Registry().Open(RootKey::LocalMachine,
                                        "SYSTEM\\CurrentControlSet\\Services\\Echo", key),
              ERROR_SUCCESS);
    std::uint32_t value = 0;
    std::string image;
    EXPECT_EQ(key.GetDword("Type", value), ERROR_SUCCESS);
    EXPECT_EQ(value, SERVICE_WIN32_OWN_PROCESS);
    EXPECT_EQ(key.GetDword("Start", value), ERROR_SUCCESS);
    EXPECT_EQ(value, SERVICE_DEMAND_START);
    EXPECT_EQ(key.GetString("ImagePath", image), ERROR_SUCCESS);
    EXPECT_EQ(image, kEchoImage);

    EXPECT_EQ(Create("echo"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);
    EXPECT_EQ(Create("bad\\name"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_EQ(OpenServiceA(scm_, "Missing", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_TRUE(CloseServiceHandle(echo));
    EXPECT_FALSE(CloseServiceHandle(echo));
}

TEST_F(ServiceManagerTest, RightsNotOpenedAreRefusedWithAccessDenied) {
    CloseServiceHandle(Create("Echo"));
    SC_HANDLE reader = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    EXPECT_EQ(CreateServiceA(reader, "Other", "Other", SERVICE_ALL_ACCESS,
                             SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, 1, kEchoImage,
                             nullptr, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    SC_HANDLE queryOnly = OpenServiceA(reader, "Echo", SERVICE_QUERY_STATUS);
    ASSERT_NE(queryOnly, nullptr);
    EXPECT_FALSE(StartServiceA(queryOnly, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    SERVICE_STATUS status{};
    EXPECT_FALSE(ControlService(queryOnly, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(State(queryOnly), SERVICE_STOPPED);
    CloseServiceHandle(queryOnly);
    CloseServiceHandle(reader);
}

TEST_F(ServiceManagerTest, AServiceRunsAsAProcessUntilStoppedAndTheDispatcherReturns) {
    SC_HANDLE echo = Create("Echo");
    const auto startedAt = machine().Clock().Now();
    ASSERT_TRUE(StartServiceA(echo, 0, nullptr));
    EXPECT_EQ(State(echo), SERVICE_START_PENDING);
    EXPECT_FALSE(StartServiceA(echo, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);
    SERVICE_STATUS status{};
    EXPECT_FALSE(ControlService(echo, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);

    machine().Clock().Sleep(100);
    machine().Clock().RunUntilIdle();
    EXPECT_EQ(State(echo), SERVICE_RUNNING);
    EXPECT_EQ(machine().Clock().Now() - startedAt, 100u);
    auto process = manager().ProcessOf("Echo");
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->Name(), "Echo.exe");
    EXPECT_FALSE(process->ExitCode().has_value());

    ASSERT_TRUE(ControlService(echo, SERVICE_CONTROL_INTERROGATE, &status));
    ASSERT_TRUE(ControlService(echo, SERVICE_CONTROL_STOP, &status));
    // The answer is the latest status: ServiceMain may already have reported its stop.
    EXPECT_THAT(status.dwCurrentState,
                ::testing::AnyOf(SERVICE_STOP_PENDING, SERVICE_STOPPED));
    EXPECT_EQ(process->Wait(1000), WaitResult::Signaled);
    EXPECT_EQ(process->ExitCode(), 0u);
    EXPECT_EQ(State(echo), SERVICE_STOPPED);
    EXPECT_EQ(process->Local<EchoGlobals>().controls,
              (std::vector<DWORD>{SERVICE_CONTROL_INTERROGATE, SERVICE_CONTROL_STOP}));
    EXPECT_FALSE(ControlService(echo, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);

    // A second start is a new process.
    ASSERT_TRUE(StartServiceA(echo, 0, nullptr));
    EXPECT_NE(manager().ProcessOf("Echo"), process);
    CloseServiceHandle(echo);
}

TEST_F(ServiceManagerTest, AProgramThatNeverConnectsTimesOutAndIsEnded) {
    bool waitFailed = false;
    manager().InstallProgram("C:\\Program Files\\Yol\\Mute.exe", [&] {
        HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        waitFailed = WaitForSingleObject(never, INFINITE) == WAIT_FAILED;
        return 3;
    });
    SC_HANDLE mute = Create("Mute", SERVICE_DEMAND_START, "C:\\Program Files\\Yol\\Mute.exe");
    const auto before = machine().Clock().Now();
    EXPECT_FALSE(StartServiceA(mute, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_REQUEST_TIMEOUT);
    EXPECT_EQ(machine().Clock().Now() - before, kDispatcherTimeoutMs);
    EXPECT_EQ(manager().ProcessOf("Mute")->Wait(0), WaitResult::Signaled);
    EXPECT_TRUE(waitFailed);
    EXPECT_EQ(State(mute), SERVICE_STOPPED);

    SC_HANDLE missing = Create("Missing", SERVICE_DEMAND_START, "C:\\Nowhere\\x.exe");
    EXPECT_FALSE(StartServiceA(missing, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    SC_HANDLE disabled = Create("Off", SERVICE_DISABLED);
    EXPECT_FALSE(StartServiceA(disabled, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DISABLED);
    for (SC_HANDLE h : {mute, missing, disabled}) {
        CloseServiceHandle(h);
    }
}

TEST_F(ServiceManagerTest, AProgramEndingStopsItsOtherThreadsWhereTheyWait) {
    int loopResult = 99;
    auto program = machine().StartProgram({"Ends.exe", {}}, [&] {
        HANDLE thread = CreateThread(
            nullptr, 0,
            [](LPVOID context) -> DWORD {
                auto* result = static_cast<int*>(context);
                MSG message{};
                *result = GetMessageA(&message, nullptr, 0, 0);
                return 0;
            },
            &loopResult, 0, nullptr);
        Sleep(50);
        CloseHandle(thread);
        return 0;
    });
    EXPECT_EQ(program->Wait(1000), WaitResult::Signaled);
    machine().Clock().Sleep(10);
    EXPECT_EQ(loopResult, 0);  // GetMessage gave 0 as for WM_QUIT
}

TEST_F(ServiceManagerTest, AutoStartServicesStartAtBootAndAgainAfterARestart) {
    CloseServiceHandle(Create("Echo", SERVICE_AUTO_START));
    CloseServiceHandle(Create("Manual"));
    manager().Boot();
    machine().Clock().Sleep(200);
    SERVICE_STATUS status{};
    ASSERT_EQ(manager().Query("Echo", status), ERROR_SUCCESS);
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    ASSERT_EQ(manager().Query("Manual", status), ERROR_SUCCESS);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    auto first = manager().ProcessOf("Echo");

    machine().Restart();
    EXPECT_EQ(first->Wait(0), WaitResult::Signaled);
    EXPECT_EQ(first->Local<EchoGlobals>().controls, (std::vector<DWORD>{SERVICE_CONTROL_SHUTDOWN}));
    auto second = manager().ProcessOf("Echo");
    ASSERT_NE(second, first);
    machine().Clock().Sleep(200);
    ASSERT_EQ(manager().Query("Echo", status), ERROR_SUCCESS);
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
}

TEST_F(ServiceManagerTest, ServiceCallsOutsideAServiceProgramFail) {
    WCHAR name[] = u"Echo";
    const SERVICE_TABLE_ENTRYW table[] = {{name, EchoMain}, {nullptr, nullptr}};
    EXPECT_FALSE(StartServiceCtrlDispatcherW(table));
    EXPECT_EQ(GetLastError(), ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    EXPECT_EQ(RegisterServiceCtrlHandlerW(u"Echo", EchoHandler), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    SERVICE_STATUS status{};
    EXPECT_FALSE(SetServiceStatus(reinterpret_cast<SERVICE_STATUS_HANDLE>(0x1234), &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// --- The stand-in tablet input service -----------------------------------------------------------

class TabletServiceTest : public ServiceManagerTest {
  protected:
    TabletServiceTest() : tablet_(machine().Component<TabletInputService>()) {
        service_ = OpenServiceA(scm_, kTabletServiceName, SERVICE_ALL_ACCESS);
    }
    ~TabletServiceTest() override { CloseServiceHandle(service_); }

    SERVICE_STATUS Status() {
        SERVICE_STATUS status{};
        EXPECT_TRUE(QueryServiceStatus(service_, &status));
        return status;
    }

    TabletInputService& tablet_;
    SC_HANDLE service_ = nullptr;
};

TEST_F(TabletServiceTest, StartsWithItsWaitHintThenRunsAndStops) {
    tablet_.SetBehaviour({1000, 250, TabletServiceBehaviour::Outcome::Runs});
    ASSERT_NE(service_, nullptr);
    ASSERT_TRUE(StartServiceA(service_, 0, nullptr));
    machine().Clock().RunUntilIdle();
    EXPECT_EQ(Status().dwCurrentState, SERVICE_START_PENDING);
    EXPECT_EQ(Status().dwWaitHint, 250u);
    machine().Clock().Sleep(999);
    EXPECT_EQ(Status().dwCurrentState, SERVICE_START_PENDING);
    EXPECT_EQ(Status().dwCheckPoint, 4u);
    machine().Clock().Sleep(1);
    machine().Clock().RunUntilIdle();
    EXPECT_EQ(Status().dwCurrentState, SERVICE_RUNNING);

    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service_, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(manager().ProcessOf(kTabletServiceName)->Wait(1000), WaitResult::Signaled);
    EXPECT_EQ(Status().dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(tablet_.Starts(), 1);
}

TEST_F(TabletServiceTest, AFailedStartFallsBackToStoppedWithItsExitCode) {
    tablet_.SetBehaviour({500, 100, TabletServiceBehaviour::Outcome::Fails});
    ASSERT_TRUE(StartServiceA(service_, 0, nullptr));
    machine().Clock().Sleep(500);
    EXPECT_EQ(manager().ProcessOf(kTabletServiceName)->Wait(1000), WaitResult::Signaled);
    EXPECT_EQ(Status().dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(Status().dwWin32ExitCode, 1066u);
}

TEST_F(TabletServiceTest, AHungStartStaysPendingAndRefusesToStop) {
    tablet_.SetBehaviour({500, 100, TabletServiceBehaviour::Outcome::Hangs});
    ASSERT_TRUE(StartServiceA(service_, 0, nullptr));
    machine().Clock().Sleep(60000);
    EXPECT_EQ(Status().dwCurrentState, SERVICE_START_PENDING);
    SERVICE_STATUS status{};
    EXPECT_FALSE(ControlService(service_, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
}

// --- Event log -------------------------------------------------------------------------------

TEST_F(ServiceManagerTest, ReportedEventsReachTheSystemLogWithTheirSource) {
    HANDLE source = RegisterEventSourceA(nullptr, "Linkfitter");
    ASSERT_NE(source, nullptr);
    LPCSTR strings[] = {"Create Device Failed "};
    ASSERT_TRUE(
        ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr));
    EXPECT_FALSE(
        ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 2, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(DeregisterEventSource(source));
    EXPECT_FALSE(
        ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr));
    EXPECT_EQ(RegisterEventSourceA("\\\\other", "Linkfitter"), nullptr);

    const auto entries = machine().SystemEventLog().EntriesFrom("Linkfitter");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, EVENTLOG_INFORMATION_TYPE);
    EXPECT_EQ(entries[0].strings, (std::vector<std::string>{"Create Device Failed "}));
}

}  // namespace
}  // namespace platform::services::testing
