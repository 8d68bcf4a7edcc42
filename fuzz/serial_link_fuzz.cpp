// The serial driver's link fed arbitrary bytes: one serial touch device on COM1 of a Windows 10
// and of a Windows 7 machine, each brought up once by the simulated standard controller. Each
// input sets the link up by its two head bytes (serial_link_input.h: the machine, which
// controller, the work mode and Mode, a command waiting for its reply) and then either hands its
// bytes to the framer one by one as the read completion does (frames, checksums, the reply hand-off
// and the touch reports), or answers a fresh bring-up with them, one reply per write of the driver.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/machine.h"
#include "platform/hid/hid_class.h"
#include "platform/serial/com_ports.h"
#include "platform/serial/memory_line.h"
#include "serial/serial_controller.h"
#include "serial/serial_touch_device.h"
#include "serial_link_input.h"
#include "yolser/bring_up.h"
#include "yolser/driver_context.h"
#include "yolser/driver_package.h"
#include "yolser/serial_link.h"

namespace {

namespace kernel = platform::kernel;
using yolser::DEVICE_CONTEXT;
using yolser::DRIVER_CONTEXT;

// What bring-up leaves on the device, put back before each input.
struct DeviceState {
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::uint16_t firmwareVersion;
    yol::ScreenProperty screenProperty;
    yol::CalibAxisBlock calibX;
    yol::CalibAxisBlock calibY;
    yolser::ScreenMappings mappings;
    yol::DeviceConfig deviceConfig;
};

DeviceState Save(const DEVICE_CONTEXT& ctx) {
    return {ctx.vendorId, ctx.productId, ctx.firmwareVersion, ctx.screenProperty,
            ctx.calibX,   ctx.calibY,    ctx.mappings,        ctx.deviceConfig};
}

platform::MachineOptions OnWindows(platform::WindowsVersion version) {
    platform::MachineOptions options;
    options.version = version;
    return options;
}

// One machine per Windows version whose reports differ; an input binds the thread to its own.
struct Rig {
    explicit Rig(platform::WindowsVersion version)
        : machine(OnWindows(version)), line(std::make_shared<platform::serial::MemoryLineEnd>()) {
        {
            const platform::MachineScope bind(machine);
            yolser::InstallDriver(machine);
            machine.Component<platform::serial::ComPorts>().AddPort(1, line->TakePortSide());
            {
                sim::SerialController controller(machine, line,
                                                 sim::SerialControllerKind::Standard);
                node = sim::AttachSerialTouchDevice(machine, 1);
                machine.Clock().RunUntilIdle();
            }
            ctx = yolser::GetDeviceContext(node->Device());
            // The idle check would send commands of its own between inputs.
            if (ctx->idleTimer != nullptr)
                kernel::WdfTimerStop(ctx->idleTimer, true);
            line->SetReceiver([this](std::span<const std::uint8_t> written) { Answer(written); });
            saved = Save(*ctx);
            settings = yolser::SettingsOf(*yolser::DriverContextOf(*ctx));
        }
        betweenInputs.emplace(machine.Clock());
    }
    ~Rig() {
        const platform::MachineScope bind(machine);
        line->SetReceiver(nullptr);
        sim::RemoveSerialTouchDevice(machine, node);
    }

    // The far end: while a bring-up runs, each write gets the input's next reply.
    void Answer(std::span<const std::uint8_t> written) {
        std::vector<std::uint8_t> reply;
        {
            std::lock_guard lock(mutex);
            if (!replies.Active())
                return;
            reply = replies.Next(written);
        }
        if (!reply.empty())
            line->Send(reply);
    }

    void Restore(bool alternate, std::uint8_t mode, std::uint8_t workMode) {
        DEVICE_CONTEXT& c = *ctx;
        DRIVER_CONTEXT& driver = *yolser::DriverContextOf(c);
        driver.serial.SCREENTYPE = alternate ? 1 : 0;
        yol::DriverConfig config = settings;
        config.Mode = mode;
        yolser::PublishSettings(driver, config);
        c.clickLatch = 0;
        c.rightClick = {};
        c.vendorId = saved.vendorId;
        c.productId = saved.productId;
        c.firmwareVersion = saved.firmwareVersion;
        c.screenProperty = saved.screenProperty;
        c.calibX = saved.calibX;
        c.calibY = saved.calibY;
        c.mappings = saved.mappings;
        c.deviceConfig = saved.deviceConfig;
        c.workMode = workMode;
        yolser::ResetFramer(c.framer);
        std::fill(std::begin(c.contacts), std::end(c.contacts), yol::TouchPoint{});
        std::fill(std::begin(c.lastTouchReport), std::end(c.lastTouchReport), 0);
        std::fill(std::begin(c.lastMouseReport), std::end(c.lastMouseReport), 0);
        std::fill(std::begin(c.lastReply), std::end(c.lastReply), 0);
        c.burstState = 0;
        c.frameLost = 0;
        c.multiFrame = 0;
        c.contactsParsed = 0;
        c.settle = {};
        c.awaiting = 0;
        c.commandTimeouts = 0;
        c.configurationMode = 0;
    }

    platform::Machine machine;
    std::shared_ptr<platform::serial::MemoryLineEnd> line;
    platform::pnp::DeviceNode* node = nullptr;
    DEVICE_CONTEXT* ctx = nullptr;
    DeviceState saved{};
    yol::DriverConfig settings{};
    std::mutex mutex;
    fuzz::SerialReplies replies;  // under mutex
    // Between its inputs the machine waits for the fuzzer, which is none of its threads: its own
    // threads all waiting with no time-out, for as long as the inputs go to the other machine,
    // is then no deadlock.
    std::optional<platform::Clock::ExternalWait> betweenInputs;
};

// One input on its machine, with the thread bound to it.
void RunInput(Rig& rig, std::uint8_t flags, const std::uint8_t* data, std::size_t size) {
    const platform::MachineScope bind(rig.machine);
    const bool alternate = (flags & fuzz::kSerialAlternate) != 0;
    const bool awaiting = (flags & fuzz::kSerialAwaiting) != 0;
    const bool bringUp = (flags & fuzz::kSerialBringUp) != 0;
    const bool timed = (flags & fuzz::kSerialTimed) != 0;
    const std::uint8_t mode = data[1] & 3;
    const std::uint8_t workMode = fuzz::kSerialWorkModes[(data[1] >> 2) & 7];
    std::span<const std::uint8_t> rest(data + 2, size - 2);
    rig.Restore(alternate, mode, workMode);
    DEVICE_CONTEXT& ctx = *rig.ctx;

    if (bringUp) {
        {
            std::lock_guard lock(rig.mutex);
            rig.replies.Start(rest);
        }
        yolser::InitializeDevice(ctx);
        {
            std::lock_guard lock(rig.mutex);
            rig.replies.Stop();
        }
        // Replies past the last command still reach the framer.
        rig.machine.Clock().RunUntilIdle();
    } else {
        if (awaiting && rest.size() >= 2) {
            kernel::WdfSpinLockAcquire(ctx.lock);
            ctx.awaitedCode = rest[0];
            ctx.awaitedSelector = rest[1];
            ctx.awaiting = 1;
            kernel::WdfSpinLockRelease(ctx.lock);
            rest = rest.subspan(2);
        }
        for (const std::uint8_t byte : rest) {
            if (timed && ctx.framer.count == 0)
                rig.machine.Clock().Sleep(10);
            yolser::HandleReceivedByte(ctx, byte);
        }
    }
    rig.machine.Component<platform::hid::HidClass>().ClearSystemInput();
    // What a failed bring-up logs would pile up across inputs.
    rig.machine.DebugOutput().Clear();
    rig.machine.KernelEventLog().Clear();
    rig.machine.SystemEventLog().Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::uint8_t flags = data[0];
    static Rig windows10({10, 0, 19045});
    static Rig windows7({6, 1, 7601});
    Rig& rig = (flags & fuzz::kSerialWindows7) ? windows7 : windows10;
    rig.betweenInputs.reset();
    RunInput(rig, flags, data, size);
    rig.betweenInputs.emplace(rig.machine.Clock());
    return 0;
}
