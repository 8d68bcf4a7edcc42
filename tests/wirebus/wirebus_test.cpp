// The bus creates the serial touch device of a configured slot on request through GUID_YOL; the
// serial driver binds to it, takes the slot's COM port and marks the slot in use.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/hid/win32_hid.h"
#include "platform/pnp/pnp_manager.h"
#include "platform/serial/com_ports.h"
#include "support/serial_touch_rig.h"
#include "wirebus/slot_table.h"
#include "wirebus/wirebus.h"
#include "yolser/driver_context.h"

namespace {

using namespace platform::win32;
using platform::pnp::DeviceState;

class WirebusTest : public ::testing::Test {
  protected:
    // The slots are configured as (slot, port) pairs: slot 1 on COM3 and slot 3 on COM5. Slots 2,
    // 4 and 5 stay unconfigured.
    WirebusTest() {
        rig_.AddSlot(1, 3);
        rig_.AddSlot(3, 5);
    }

    // The first GUID_YOL interface's path, as a program finds it.
    std::string BusPath() {
        // Only interface index 0 is read. The path stays empty when no bus is present or the
        // detail call fails, which the gone-bus test relies on.
        HDEVINFO set = SetupDiGetClassDevsA(&sim::wirebus::GUID_YOL, nullptr, nullptr,
                                            DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        std::string path;
        if (SetupDiEnumDeviceInterfaces(set, nullptr, &sim::wirebus::GUID_YOL, 0, &data)) {
            std::vector<char> storage(512);
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
            // cbSize must be the size of the fixed structure, not the 512-byte buffer, as SetupAPI
            // requires.
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
            if (SetupDiGetDeviceInterfaceDetailA(
                    set, &data, detail, static_cast<DWORD>(storage.size()), nullptr, nullptr))
                path = detail->DevicePath;
        }
        // The set is destroyed on every path, including when enumeration found nothing.
        SetupDiDestroyDeviceInfoList(set);
        return path;
    }

    // This opens with share mode 0; when no bus exists the path is empty and CreateFileA fails.
    HANDLE OpenBus() {
        return CreateFileA(BusPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    // The request is three words {size, kind, slot}. The defaults form a valid request, and each
    // parameter lets the refusal cases vary one field.
    static BOOL Create(HANDLE bus, std::uint32_t slot, std::uint32_t size = 12,
                       std::uint32_t kind = 5, DWORD code = 0x2A0014, DWORD length = 12) {
        const std::uint32_t request[3] = {size, kind, slot};
        // Presetting 99 shows that DeviceIoControl wrote the byte count; every call, successful or
        // refused, must report 0.
        DWORD returned = 99;
        const BOOL ok = DeviceIoControl(bus, code, const_cast<std::uint32_t*>(request), length,
                                        nullptr, 0, &returned, nullptr);
        EXPECT_EQ(returned, 0u);
        return ok;
    }

    platform::Machine machine_;
    // Members are built in declaration order, so the scope and rig see a constructed machine and
    // are destroyed before it.
    platform::MachineScope scope_{machine_};
    yol::testing::SerialTouchRig rig_{machine_};
};

TEST_F(WirebusTest, ConfiguredSlotsBecomeSerialTouchDevicesOnTheirPorts) {
    ASSERT_NE(sim::wirebus::AttachBus(machine_), nullptr);
    // A second AttachBus returns null while the first bus is present.
    EXPECT_EQ(sim::wirebus::AttachBus(machine_), nullptr);  // one bus
    const std::string path = BusPath();
    EXPECT_EQ(path, "\\\\?\\root#wirebus#0000#{d9d49476-53e5-45bd-84c1-250aa24ab073}");
    HANDLE bus = OpenBus();
    ASSERT_NE(bus, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Create(bus, 1));
    EXPECT_TRUE(Create(bus, 3));
    CloseHandle(bus);

    // Devices come back in creation order, so slots 1 and 3 give ports 3 and 5 in that order.
    const auto devices = rig_.Devices();
    ASSERT_EQ(devices.size(), 2u);
    std::vector<int> ports;
    for (const auto* node : devices) {
        EXPECT_EQ(node->State(), DeviceState::Started);
        ports.push_back(yolser::GetDeviceContext(node->Device())->comNumber);
    }
    EXPECT_EQ(ports, (std::vector<int>{3, 5}));
    // Each device's D0 entry marked its slot in use.
    EXPECT_EQ(sim::wirebus::DeviceCount(machine_), 0x50005u);
    auto& comPorts = machine_.Component<platform::serial::ComPorts>();
    // The device's COM ports exist only while the devices are present; removing the bus deletes
    // port 3 again.
    EXPECT_TRUE(comPorts.Port(3)->IsCreated());
    EXPECT_TRUE(comPorts.Port(5)->IsCreated());

    // The bus's devices leave with it, and release their slots.
    sim::wirebus::RemoveBus(machine_);
    EXPECT_TRUE(rig_.Devices().empty());
    EXPECT_EQ(sim::wirebus::DeviceCount(machine_), 0x5u);
    EXPECT_FALSE(comPorts.Port(3)->IsCreated());
}

// The devices are disabled in the order they arrived and then re-enabled. The slot count and ports
// must match the state right after creation.
TEST_F(WirebusTest, DevicesStoppedInArrivalOrderReleaseTheirSlotsAndComeBackOnTheirPorts) {
    sim::wirebus::AttachBus(machine_);
    HANDLE bus = OpenBus();
    ASSERT_TRUE(Create(bus, 1));
    ASSERT_TRUE(Create(bus, 3));
    CloseHandle(bus);
    auto& pnp = machine_.Component<platform::pnp::PnpManager>();
    std::vector<std::string> ids;
    for (const auto* node : rig_.Devices())
        ids.push_back(node->InstanceId());
    ASSERT_EQ(ids.size(), 2u);
    // The second device's release passes the first one's slot, free by then.
    for (const std::string& id : ids)
        ASSERT_TRUE(pnp.DisableDevice(id));
    // With both devices stopped, the count equals its value after the bus was removed.
    EXPECT_EQ(sim::wirebus::DeviceCount(machine_), 0x5u);
    for (const std::string& id : ids)
        ASSERT_TRUE(pnp.EnableDevice(id));
    std::vector<int> ports;
    for (const auto* node : rig_.Devices()) {
        EXPECT_EQ(node->State(), DeviceState::Started);
        ports.push_back(yolser::GetDeviceContext(node->Device())->comNumber);
    }
    EXPECT_EQ(ports, (std::vector<int>{3, 5}));
    EXPECT_EQ(sim::wirebus::DeviceCount(machine_), 0x50005u);
}

TEST_F(WirebusTest, MalformedOrRepeatedRequestsAreRefused) {
    sim::wirebus::AttachBus(machine_);
    HANDLE bus = OpenBus();
    ASSERT_NE(bus, INVALID_HANDLE_VALUE);
    struct Case {
        const char* what;
        std::uint32_t slot, size, kind;
        DWORD code, length, error;
    };
    // Each case differs from the valid default in exactly one field and expects its own last
    // error. Slots 0 and 6 are the out-of-range values on either side.
    const Case cases[] = {
        {"other control code", 1, 12, 5, 0x2A0018, 12, ERROR_INVALID_FUNCTION},
        {"short input", 1, 12, 5, 0x2A0014, 8, ERROR_INSUFFICIENT_BUFFER},
        {"record size not 12", 1, 11, 5, 0x2A0014, 12, ERROR_INVALID_PARAMETER},
        {"kind not 5", 1, 12, 4, 0x2A0014, 12, ERROR_INVALID_PARAMETER},
        {"slot 0", 0, 12, 5, 0x2A0014, 12, ERROR_INVALID_PARAMETER},
        {"slot 6", 6, 12, 5, 0x2A0014, 12, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Create(bus, c.slot, c.size, c.kind, c.code, c.length)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // No refused request may leave a device behind.
    EXPECT_TRUE(rig_.Devices().empty());
    EXPECT_TRUE(Create(bus, 1));
    // The same slot is refused the second time and the device count stays at 1.
    EXPECT_FALSE(Create(bus, 1));  // the slot's device is already on the bus
    EXPECT_EQ(rig_.Devices().size(), 1u);
    CloseHandle(bus);
}

// A handle opened before removal fails with ERROR_DEVICE_NOT_CONNECTED. The saved path then gives
// ERROR_FILE_NOT_FOUND, enumeration finds nothing, and a null handle gives ERROR_INVALID_HANDLE.
TEST_F(WirebusTest, HandleOnAGoneBusFailsAndItsPathNoLongerOpens) {
    sim::wirebus::AttachBus(machine_);
    const std::string path = BusPath();
    HANDLE bus = OpenBus();
    ASSERT_NE(bus, INVALID_HANDLE_VALUE);
    sim::wirebus::RemoveBus(machine_);
    EXPECT_FALSE(Create(bus, 1));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    CloseHandle(bus);
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(BusPath().empty());
    EXPECT_FALSE(DeviceIoControl(nullptr, 0x2A0014, nullptr, 0, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
