#include "runner.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "block_overrides.h"
#include "device_plan.h"
#include "platform/core/machine.h"
#include "platform/display/display_devices.h"
#include "platform/hid/hid_class.h"
#include "platform/hid/hid_file.h"
#include "platform/pnp/pnp_manager.h"
#include "player/clocked_player.h"
#include "report_lines.h"
#include "usb/sim_usb_device.h"
#include "yolusb/driver_context.h"
#include "yolusb/driver_package.h"

namespace yolsim {
namespace {

constexpr std::uint8_t kKeyReportId = 0x40;

// Writes the report lines of every device, whichever thread delivers them.
class ReportPrinter {
  public:
    explicit ReportPrinter(std::ostream& out) : out_(out) {}

    void Name(const std::string& collectionPath, const std::string& device) {
        std::lock_guard lock(mutex_);
        names_[collectionPath] = device;
    }
    void StartAt(std::uint64_t ms) {
        std::lock_guard lock(mutex_);
        startMs_ = ms;
    }
    void Print(const std::string& collectionPath, std::uint64_t atMs, const std::uint8_t* report,
               std::size_t length) {
        std::lock_guard lock(mutex_);
        const auto name = names_.find(collectionPath);
        const std::string device = name != names_.end() ? name->second : collectionPath;
        const std::uint64_t t = atMs > startMs_ ? atMs - startMs_ : 0;
        auto line = FormatReport(t, device, {report, length});
        if (!line)
            return;
        ++counts_[static_cast<int>(line->kind)];
        out_ << line->json.dump() << '\n';
    }
    std::uint64_t Count(ReportKind kind) const {
        std::lock_guard lock(mutex_);
        return counts_[static_cast<int>(kind)];
    }

  private:
    std::ostream& out_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> names_;
    std::uint64_t startMs_ = 0;
    std::uint64_t counts_[3] = {};
};

struct AttachedDevice {
    const DevicePlan* plan = nullptr;
    std::shared_ptr<sim::SimUsbDevice> usb;
    std::size_t collections = 0;
    std::shared_ptr<platform::hid::HidFile> keyReader;
    std::unique_ptr<sim::player::ClockedPlayer> player;
};

void AddMonitors(platform::Machine& machine, const std::vector<Monitor>& monitors) {
    auto& displays = machine.Component<platform::DisplayDevices>();
    displays.Clear();
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        platform::DisplayAdapter adapter;
        adapter.primary = i == 0;
        adapter.x = monitors[i].x;
        adapter.y = monitors[i].y;
        adapter.width = static_cast<std::uint32_t>(monitors[i].width);
        adapter.height = static_cast<std::uint32_t>(monitors[i].height);
        adapter.orientation = monitors[i].orientation / 90;
        displays.Add(adapter);
    }
}

// The controller of a scenario device, with its block overrides, before it is plugged in.
std::shared_ptr<sim::SimUsbDevice> MakeController(platform::Machine& machine,
                                                  const DevicePlan& plan) {
    const Device& d = *plan.device;
    sim::SimUsbDeviceOptions options;
    options.family = plan.family;
    options.productId = d.productId;
    auto usb = std::make_shared<sim::SimUsbDevice>(machine, options);
    sim::UsbController& controller = usb->Controller();

    yol::ScreenProperty screen = controller.ScreenProperty();
    ApplyScreenPropertyOverrides(d.screenProperty, screen, d.name + ".screen_property");
    controller.SetBlock(sim::BlockId::ScreenProperty, screen);
    auto layout = controller.Block<yol::KeyLayout>(sim::BlockId::KeyLayout);
    ApplyKeyLayoutOverrides(d.keyLayout, layout, d.name + ".key_layout");
    controller.SetBlock(sim::BlockId::KeyLayout, layout);
    if (IsFirmwareCharacters(d.firmwareVersion)) {
        auto serial = controller.BlockBytes(sim::BlockId::ProductSerial);
        serial[8] = static_cast<std::uint8_t>(d.firmwareVersion[0]);
        serial[9] = static_cast<std::uint8_t>(d.firmwareVersion[1]);
        std::array<std::uint8_t, 20> block{};
        std::copy_n(serial.begin(), std::min(serial.size(), block.size()), block.begin());
        controller.SetBlock(sim::BlockId::ProductSerial, block);
        auto version = controller.BlockBytes(sim::BlockId::FirmwareVersion);
        std::array<std::uint8_t, 4> versionBlock{};
        std::copy_n(version.begin(), std::min(version.size(), versionBlock.size()),
                    versionBlock.begin());
        versionBlock[0] = static_cast<std::uint8_t>((d.firmwareVersion[0] - '0') << 4 |
                                                    (d.firmwareVersion[1] - '0'));
        controller.SetBlock(sim::BlockId::FirmwareVersion, versionBlock);
    }
    return usb;
}

// Plugs the device in and learns the HID collections its driver made; a reader of the
// collection with key reports stands for the program that listens to whiteboard keys.
void PlugIn(platform::Machine& machine, AttachedDevice& attached, ReportPrinter& printer) {
    auto& hid = machine.Component<platform::hid::HidClass>();
    const auto before = hid.Devices();
    attached.usb->PlugIn();
    for (const auto& device : hid.Devices()) {
        if (std::find(before.begin(), before.end(), device) != before.end())
            continue;
        for (const auto& collection : device->Collections()) {
            ++attached.collections;
            printer.Name(collection->Path(), attached.plan->device->name);
            if (!collection->Info().DeclaresReport(kKeyReportId, platform::hid::ReportKind::Input))
                continue;
            attached.keyReader = std::make_shared<platform::hid::HidFile>(
                collection, platform::win32::GENERIC_READ, true, machine.Clock());
            const std::string path = collection->Path();
            platform::Machine* m = &machine;
            attached.keyReader->SetSink([&printer, path, m](const std::uint8_t* r, std::size_t n) {
                if (n > 0 && r[0] == kKeyReportId)
                    printer.Print(path, m->Clock().Now(), r, n);
            });
            collection->AddReader(attached.keyReader);
        }
    }
}

// What the driver made of a device: whether it started, finished its bring-up (frames are
// processed only then) and which work mode it is in.
struct DriverView {
    bool started = false;
    bool ready = false;
    int workMode = 0;
};

DriverView ViewOfDriver(platform::Machine& machine, const sim::SimUsbDevice& usb) {
    DriverView view;
    const auto& port = usb.Port();
    if (!port)
        return view;
    const std::string instance = port->InstanceId();
    for (const platform::pnp::DeviceNode* node :
         machine.Component<platform::pnp::PnpManager>().Devices()) {
        if (node->InstanceId() != instance || node->Device() == nullptr)
            continue;
        view.started = node->State() == platform::pnp::DeviceState::Started;
        if (const yolusb::DEVICE_CONTEXT* ctx = yolusb::GetDeviceContext(node->Device())) {
            view.ready = ctx->ready != 0;
            view.workMode = ctx->workMode;
        }
    }
    return view;
}

std::string VersionText(const platform::WindowsVersion& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build);
}

}  // namespace

int RunScenario(const Scenario& scenario, std::ostream& out, const RunOptions& options) {
    std::vector<DevicePlan> plans = PlanDevices(scenario, options.baseDir);
    std::uint32_t endMs = scenario.durationMs;
    if (endMs == 0) {
        std::uint32_t last = 0;
        for (const DevicePlan& plan : plans)
            last = std::max(last, plan.lastEventMs);
        endMs = last + kSettleMs;
    }

    platform::MachineOptions machineOptions;
    machineOptions.clock = options.clock;
    machineOptions.version = scenario.windows;
    machineOptions.languageId = scenario.languageId;
    platform::Machine machine(machineOptions);
    platform::MachineScope scope(machine);
    AddMonitors(machine, scenario.monitors);
    yolusb::InstallDriver(machine);

    ReportPrinter printer(out);
    auto& hid = machine.Component<platform::hid::HidClass>();
    hid.SetSystemInputListener([&printer](const platform::hid::SystemInputReport& report) {
        if (!report.collection)
            return;
        const auto bytes = report.Bytes();
        printer.Print(report.collection->Path(), report.timeMs, bytes.data(), bytes.size());
    });
    // The printer goes before the machine does: however the run ends, nothing reaches it later.
    struct ListenerGuard {
        platform::hid::HidClass& hid;
        ~ListenerGuard() { hid.SetSystemInputListener({}); }
    } listenerGuard{hid};

    std::vector<AttachedDevice> devices;
    for (const DevicePlan& plan : plans) {
        AttachedDevice attached;
        attached.plan = &plan;
        attached.usb = MakeController(machine, plan);
        PlugIn(machine, attached, printer);
        devices.push_back(std::move(attached));
    }

    // Every device starts playing at the same moment, time zero of the script.
    const std::int64_t startUs = machine.Clock().NowUs();
    printer.StartAt(static_cast<std::uint64_t>(startUs / 1000));
    for (AttachedDevice& d : devices)
        if (auto player = MakePlayer(*d.plan, endMs))
            d.player = std::make_unique<sim::player::ClockedPlayer>(machine, d.usb->Controller(),
                                                                    std::move(player));
    for (AttachedDevice& d : devices)
        if (d.player)
            d.player->Join();
    machine.Clock().SleepUntilUs(startUs + static_cast<std::int64_t>(endMs) * 1000);
    // The summary is the last line: nothing prints after the end of play.
    hid.SetSystemInputListener({});
    for (AttachedDevice& d : devices)
        d.keyReader.reset();

    nlohmann::ordered_json perDevice = nlohmann::ordered_json::array();
    for (AttachedDevice& d : devices) {
        const auto& port = d.usb->Port();
        const DriverView driver = ViewOfDriver(machine, *d.usb);
        perDevice.push_back({
            {"device", d.plan->device->name},
            {"product_id", d.plan->device->productId},
            {"family", sim::PresetOf(d.plan->family).name},
            {"driver_started", driver.started},
            {"ready", driver.ready},
            {"work_mode", driver.workMode},
            {"collections", d.collections},
            {"transfers", d.player ? d.player->TransfersSent() : 0},
            {"dropped", port ? port->DroppedTransfers() : 0},
        });
    }
    const std::uint64_t touch = printer.Count(ReportKind::Touch);
    const std::uint64_t mouse = printer.Count(ReportKind::Mouse);
    const std::uint64_t key = printer.Count(ReportKind::Key);
    nlohmann::ordered_json summary;
    summary["summary"] = {
        {"scenario", scenario.name},
        {"windows", VersionText(machine.Os().version)},
        {"language", machine.Os().languageId},
        {"monitors", scenario.monitors.size()},
        {"devices", scenario.devices.size()},
        {"reports", touch + mouse + key},
        {"touch", touch},
        {"mouse", mouse},
        {"key", key},
        {"t_ms", (machine.Clock().NowUs() - startUs) / 1000},
        {"per_device", perDevice},
    };
    out << summary.dump() << std::endl;

    for (AttachedDevice& d : devices) {
        d.player.reset();
        d.usb->Unplug();
    }
    return 0;
}

}  // namespace yolsim
