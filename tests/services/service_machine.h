// A fresh machine for the service programs: the USB driver (with the touchscreens a test plugs
// in) and the stand-in tablet input service installed, the local time fixed, and helpers that
// install a service program as an installer would (its image on drive C:, its entry in the service
// database) and start it through the service control manager.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/machine.h"
#include "platform/local_time/local_time.h"
#include "platform/services/service_manager.h"
#include "platform/services/tablet_input_service.h"
#include "platform/services/win32_services.h"
#include "support/device_rig.h"

namespace services::testing {

class ServiceMachine : public ::testing::Test, protected yol::testing::DeviceRig {
  protected:
    explicit ServiceMachine(platform::MachineOptions options = {}) : DeviceRig(std::move(options)) {
        using namespace std::chrono;
        machine().Component<platform::LocalTime>().SetBootTime(
            platform::LocalMilliseconds(local_days{year{2026} / 3 / 4}) + hours{5} + minutes{6});
        scm_ = platform::win32::OpenSCManagerA(nullptr, nullptr,
                                               platform::win32::SC_MANAGER_ALL_ACCESS);
    }
    ~ServiceMachine() override { platform::win32::CloseServiceHandle(scm_); }

    platform::Machine& machine() { return machine_; }
    platform::DebugOutput& debug() { return machine_.DebugOutput(); }
    platform::services::ServiceManager& manager() {
        return machine().Component<platform::services::ServiceManager>();
    }
    platform::services::TabletInputService& tablet() {
        return machine().Component<platform::services::TabletInputService>();
    }

    // Installs the program in the machine's program folder and the service for it.
    void Install(const std::string& name, const std::string& image, std::function<int()> main) {
        manager().InstallProgram("C:\\Program Files\\Yol\\" + image, std::move(main));
        auto service = platform::win32::CreateServiceA(
            scm_, name.c_str(), name.c_str(), platform::win32::SERVICE_ALL_ACCESS,
            platform::win32::SERVICE_WIN32_OWN_PROCESS, platform::win32::SERVICE_DEMAND_START,
            platform::win32::SERVICE_ERROR_NORMAL, ("C:\\Program Files\\Yol\\" + image).c_str(),
            nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(service, nullptr);
        platform::win32::CloseServiceHandle(service);
    }

    std::uint32_t Start(const std::string& name) { return manager().Start(name); }
    std::uint32_t Stop(const std::string& name) {
        platform::win32::SERVICE_STATUS status{};
        return manager().Control(name, platform::win32::SERVICE_CONTROL_STOP, status);
    }
    platform::win32::DWORD State(const std::string& name) {
        platform::win32::SERVICE_STATUS status{};
        manager().Query(name, status);
        return status.dwCurrentState;
    }

    void Sleep(std::uint32_t ms) {
        machine().Clock().Sleep(ms);
        machine().Clock().RunUntilIdle();
    }

    std::filesystem::path ProgramFile(const std::string& name) {
        return machine().Files().ProgramFolder() / name;
    }
    std::vector<std::string> FileLines(const std::string& name) {
        std::ifstream in(ProgramFile(name), std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            lines.push_back(line);
        }
        return lines;
    }

    platform::win32::SC_HANDLE scm_ = nullptr;
};

}  // namespace services::testing
