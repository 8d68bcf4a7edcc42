#include "runner.h"

#include "platform/presenter/pointer_fingers.h"
#include "platform/presenter/presenter.h"
#include "player/live_finger.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "block_overrides.h"
#include "calibration_play.h"
#include "device_plan.h"
#include "event_lines.h"
#include "firmware_rig.h"
#include "output_places.h"
#include "panel_play.h"
#include "platform/core/machine.h"
#include "platform/core/thread.h"
#include "platform/display/display_devices.h"
#include "platform/hid/hid_class.h"
#include "platform/hid/hid_file.h"
#include "platform/pnp/pnp_manager.h"
#include "play_stop.h"
#include "player/clocked_player.h"
#include "player/end_of_play.h"
#include "program_runs.h"
#include "report_printer.h"
#include "run_notes.h"
#include "serial_rig.h"
#include "service_runs.h"
#include "trace_picture.h"
#include "usb/sim_usb_device.h"
#include "yolusb/driver_context.h"
#include "yolusb/driver_package.h"

namespace yolsim {
namespace {

constexpr std::uint8_t kKeyReportId = 0x40;
// A controller keeps the last of its transfers for inspection, not a whole hour of them.
constexpr std::size_t kControllerLogLimit = 1024;
// How often a wait for the end looks for a signal or a reader gone away.
constexpr std::int64_t kStopPollMs = 50;
constexpr std::int64_t kProgressEveryMs = 10000;
// On the real clock the driver's last reports are let through before the summary.
constexpr std::uint32_t kRealClockDrainMs = 20;
using sim::player::EndScriptAt;

struct AttachedDevice {
    std::size_t index = 0;
    const DevicePlan* plan = nullptr;
    std::shared_ptr<sim::SimUsbDevice> usb;  // a USB device's
    std::unique_ptr<SerialRig> serial;       // or a serial one's
    std::unique_ptr<FirmwareRig> firmware;   // or a HID one's
    std::shared_ptr<platform::hid::HidDevice> hid;
    std::size_t collections = 0;
    std::shared_ptr<platform::hid::HidFile> keyReader;
    std::unique_ptr<sim::player::ClockedPlayer> player;
    std::unique_ptr<sim::player::LiveFinger> finger;  // moved by the presented pointer
    std::string bringUpFailure;  // what the USB driver logged when its bring-up failed

    // The simulated controller's command engine and blocks; null when an outside program is the
    // controller.
    sim::UsbController* Controller() {
        if (serial)
            return serial->Commands();
        return firmware ? &firmware->Commands() : &usb->Controller();
    }
    yol::ScreenProperty Screen() {
        sim::UsbController* controller = Controller();
        return controller != nullptr ? controller->ScreenProperty() : yol::ScreenProperty{};
    }
    void PlugIn() {
        if (serial)
            serial->PlugIn();
        else if (firmware)
            firmware->PlugIn();
        else
            usb->PlugIn();
    }
    void Unplug() {
        if (serial)
            serial->Unplug();
        else if (firmware)
            firmware->Unplug();
        else
            usb->Unplug();
    }
    std::optional<std::string> InstanceId() const {
        if (serial)
            return serial->InstanceId();
        if (firmware) {
            std::string instance = firmware->InstanceId();
            return instance.empty() ? std::nullopt : std::optional(std::move(instance));
        }
        if (const auto& port = usb->Port())
            return port->InstanceId();
        return std::nullopt;
    }
};

// With the desktop shown, each monitor's first touchscreen takes the pointer's presses there as a
// finger.
void LayFingers(platform::Machine& machine, std::vector<AttachedDevice>& devices,
                std::size_t monitors) {
    auto& fingers = machine.Component<platform::presenter::PointerFingers>();
    std::vector<bool> taken(monitors, false);
    for (AttachedDevice& d : devices) {
        const std::size_t monitor = std::min(d.index, monitors - 1);
        sim::UsbController* controller = d.Controller();
        if (taken[monitor] || controller == nullptr)
            continue;
        taken[monitor] = true;
        d.finger = std::make_unique<sim::player::LiveFinger>(machine, *controller, d.plan->family);
        sim::player::LiveFinger* finger = d.finger.get();
        fingers.LayOn(monitor,
                      [finger](platform::presenter::FingerAction action, double x, double y) {
                          if (action == platform::presenter::FingerAction::Down)
                              finger->Down(x, y);
                          else if (action == platform::presenter::FingerAction::Move)
                              finger->Move(x, y);
                          else
                              finger->Up();
                      });
    }
}

void LiftFingers(platform::Machine& machine, std::vector<AttachedDevice>& devices,
                 std::size_t monitors) {
    auto& fingers = machine.Component<platform::presenter::PointerFingers>();
    for (std::size_t monitor = 0; monitor < monitors; ++monitor)
        fingers.LayOn(monitor, {});
    for (AttachedDevice& d : devices)
        d.finger.reset();
}

// A panel step's finger: down on the first touchscreen laid over the monitor, held, lifted.
bool TouchMonitor(platform::Machine& machine, std::vector<AttachedDevice>& devices,
                  std::size_t monitors, std::size_t monitor, double x, double y) {
    constexpr std::uint32_t kHoldMs = 200;
    constexpr std::uint32_t kLiftMs = 300;
    for (AttachedDevice& d : devices) {
        sim::UsbController* controller = d.Controller();
        if (std::min(d.index, monitors - 1) != monitor || controller == nullptr)
            continue;
        sim::player::LiveFinger finger(machine, *controller, d.plan->family);
        finger.Down(x, y);
        machine.Clock().Sleep(kHoldMs);
        finger.Up();
        machine.Clock().Sleep(kLiftMs);
        return true;
    }
    return false;
}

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
void ApplyBlockOverrides(const Device& d, sim::UsbController& controller) {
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
}

// The device's controller (a USB device, or a serial one's port and controller) with its block
// overrides, before it is plugged in.
void MakeController(platform::Machine& machine, AttachedDevice& attached, int& serialSlot) {
    const DevicePlan& plan = *attached.plan;
    if (plan.device->IsSerial()) {
        attached.serial = std::make_unique<SerialRig>(machine, plan, ++serialSlot);
    } else if (plan.device->IsFirmwareHid()) {
        attached.firmware = std::make_unique<FirmwareRig>(machine, *plan.device);
    } else {
        sim::SimUsbDeviceOptions options;
        options.family = plan.family;
        options.productId = plan.device->productId;
        attached.usb = std::make_shared<sim::SimUsbDevice>(machine, options);
    }
    if (sim::UsbController* controller = attached.Controller()) {
        ApplyBlockOverrides(*plan.device, *controller);
        controller->SetLogLimit(kControllerLogLimit);
    }
}

// Learns the HID collections the device's driver made; a reader of the collection with key
// reports stands for the program that listens to whiteboard keys.
void LearnCollections(platform::Machine& machine, AttachedDevice& attached,
                      ReportPrinter& printer) {
    const std::optional<std::string> instance = attached.InstanceId();
    if (!instance)
        return;
    for (const auto& device : machine.Component<platform::hid::HidClass>().Devices()) {
        if (device->InstanceId() != *instance)
            continue;
        attached.hid = device;
        for (const auto& collection : device->Collections()) {
            ++attached.collections;
            printer.Name(collection->Path(), attached.index);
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

// Plugs the devices in. On the real clock each is brought up on its own thread, all at once, as
// the system starts the devices it finds; on the virtual clock one after the other, so that a run
// is the same every time.
void PlugInAll(platform::Machine& machine, std::span<AttachedDevice> devices) {
    if (machine.Clock().IsVirtual() || devices.size() < 2) {
        for (AttachedDevice& d : devices)
            d.PlugIn();
        return;
    }
    std::vector<platform::Thread> starts;
    starts.reserve(devices.size());
    for (AttachedDevice& d : devices)
        starts.emplace_back("plug in", [&d] { d.PlugIn(); });
    for (platform::Thread& start : starts)
        start.Join();
}

DriverView ViewOfDriver(platform::Machine& machine, const AttachedDevice& device) {
    if (device.serial)
        return device.serial->View();
    if (device.firmware)
        return device.firmware->View();
    DriverView view;
    const auto& port = device.usb->Port();
    if (!port)
        return view;
    const std::string instance = port->InstanceId();
    for (const platform::pnp::DeviceNode* node :
         machine.Component<platform::pnp::PnpManager>().Devices()) {
        if (node->InstanceId() != instance || node->Device() == nullptr)
            continue;
        view.started = node->State() == platform::pnp::DeviceState::Started;
        if (const yolusb::DEVICE_CONTEXT* ctx = yolusb::GetDeviceContext(node->Device())) {
            view.ready = ctx->family.ready != 0;
            view.workMode = ctx->workMode;
        }
    }
    return view;
}

std::string VersionText(const platform::WindowsVersion& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build);
}

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFF);
    return text;
}

// Writes status lines, unless the run is quiet.
class StatusLines {
  public:
    explicit StatusLines(std::ostream* out) : out_(out) {}
    void Line(const std::string& text) {
        if (out_ != nullptr)
            *out_ << "yolsim: " << text << std::endl;
    }

  private:
    std::ostream* out_;
};

// Whether the device's controller has a finger to send during play (idle scan frames show none).
bool PlaysATouch(const DevicePlan& plan, std::uint32_t endMs) {
    if (plan.replay)
        return true;
    return std::any_of(
        plan.device->script.begin(), plan.device->script.end(),
        [endMs](const TouchEvent& e) { return e.action == TouchAction::Down && e.tMs <= endMs; });
}

DeviceOutcome OutcomeOf(platform::Machine& machine, AttachedDevice& d, const DriverView& driver) {
    DeviceOutcome outcome;
    outcome.plan = d.plan;
    outcome.usb = d.usb != nullptr;
    outcome.started = driver.started;
    outcome.ready = driver.ready;
    outcome.bringUpFailure = d.bringUpFailure;
    outcome.screen = d.Screen();
    if (d.usb && d.usb->Port())
        for (const platform::pnp::DeviceNode* node :
             machine.Component<platform::pnp::PnpManager>().Devices())
            if (node->InstanceId() == d.usb->Port()->InstanceId() && node->Device() != nullptr)
                if (const yolusb::DEVICE_CONTEXT* ctx = yolusb::GetDeviceContext(node->Device())) {
                    outcome.expectedFrameLength = ctx->family.expectedFrameLength;
                    outcome.lastTransferLength = ctx->lastTransferLength;
                }
    return outcome;
}

// The run's end: the scenario's duration, or the last scripted event plus the settle time.
std::uint32_t EndOfPlay(const Scenario& scenario, const std::vector<DevicePlan>& plans) {
    if (scenario.durationMs != 0)
        return scenario.durationMs;
    std::uint32_t last = 0;
    for (const DevicePlan& plan : plans)
        last = std::max(last, plan.lastEventMs);
    for (const DisplayChange& change : scenario.displayChanges)
        last = std::max(last, change.tMs);
    for (const ServiceStart& service : scenario.services)
        last = std::max(last, service.tMs);
    for (const PowerStep& step : scenario.powerSteps)
        last = std::max(last, step.tMs);
    return last + kSettleMs;
}

// Turns the primary display at the scenario's moments; Due gives the next moment to wake at.
class DisplayTurns {
  public:
    DisplayTurns(platform::Machine& machine, std::vector<DisplayChange> changes,
                 std::int64_t startUs)
        : machine_(machine), changes_(std::move(changes)), startUs_(startUs) {
        std::stable_sort(changes_.begin(), changes_.end(),
                         [](const auto& a, const auto& b) { return a.tMs < b.tMs; });
    }
    // Applies what is due now; the time of the next change (us since boot), or `otherwise`.
    std::int64_t Apply(std::int64_t nowUs, std::int64_t otherwise) {
        auto& displays = machine_.Component<platform::DisplayDevices>();
        while (next_ < changes_.size() && DueUs(changes_[next_]) <= nowUs) {
            if (const auto primary = displays.Primary())
                displays.SetOrientation(*primary, changes_[next_].orientation / 90);
            ++next_;
        }
        return next_ < changes_.size() ? std::min(otherwise, DueUs(changes_[next_])) : otherwise;
    }

  private:
    std::int64_t DueUs(const DisplayChange& change) const {
        return startUs_ + static_cast<std::int64_t>(change.tMs) * 1000;
    }
    platform::Machine& machine_;
    std::vector<DisplayChange> changes_;
    const std::int64_t startUs_;
    std::size_t next_ = 0;
};

// A play cut short leaves its program (the calibration's, the panel) in the middle of its work:
// it ends at once, as its process would be ended.
void EndPlayPrograms(platform::Machine& machine) {
    for (const auto& process : machine.Processes())
        if (process->MainThread() != nullptr && !process->ExitCode())
            machine.EndProcess(*process);
}

}  // namespace

int RunScenario(const Scenario& scenario, std::ostream& out, const RunOptions& options) {
    std::vector<DevicePlan> plans = PlanDevices(scenario, options.baseDir);
    const std::uint32_t endMs = EndOfPlay(scenario, plans);
    StatusLines status(options.status);

    platform::MachineOptions machineOptions;
    machineOptions.clock = options.clock;
    machineOptions.version = scenario.windows;
    machineOptions.languageId = scenario.languageId;
    platform::Machine machine(machineOptions);
    platform::MachineScope scope(machine);
    platform::Clock& clock = machine.Clock();
    AddMonitors(machine, scenario.monitors);
    std::unique_ptr<platform::presenter::Presenter> presenter;
    if (options.show) {
        platform::presenter::PresenterOptions show;
        show.display = options.display;
        std::string error;
        presenter = platform::presenter::Presenter::Start(machine, std::move(show), &error);
        if (presenter == nullptr) {
            if (options.errors != nullptr)
                *options.errors << "yolsim: --show: " << error << std::endl;
            return 1;
        }
    }
    machine.Component<PlayStop>().Watch(options.stopSignal);
    yolusb::InstallDriver(machine);
    PrepareSerialBus(machine, plans);

    // On the real clock a person watches: each line shows as it is written.
    ReportPrinter printer(out, options.format, !clock.IsVirtual());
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

    auto stopRequested = [&options] {
        return options.stopSignal != nullptr && options.stopSignal->load() != 0;
    };

    std::vector<AttachedDevice> devices(plans.size());
    // The presented pointer lets go of the devices' fingers before they go, however the run ends.
    struct FingerGuard {
        platform::Machine& machine;
        std::vector<AttachedDevice>& devices;
        std::size_t monitors;
        ~FingerGuard() { LiftFingers(machine, devices, monitors); }
    } fingerGuard{machine, devices, scenario.monitors.size()};
    std::vector<DeviceView> views;
    int serialSlot = 0;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        AttachedDevice& d = devices[i];
        d.index = i;
        d.plan = &plans[i];
        MakeController(machine, d, serialSlot);
        const yol::ScreenProperty screen = d.Screen();
        DeviceView view{plans[i].device->name, static_cast<double>(screen.Width),
                        static_cast<double>(screen.Height),
                        scenario.monitors[std::min(i, scenario.monitors.size() - 1)]};
        printer.AddDevice(view);
        views.push_back(view);
        for (const std::string& note : PlanNotes(plans[i], screen, endMs))
            status.Line("note: " + note);
    }
    std::optional<TracePicture> trace;
    if (!options.tracePath.empty()) {
        trace.emplace(scenario.monitors, views);
        for (std::size_t i = 0; i < plans.size(); ++i)
            if (!plans[i].replay)
                trace->AddScript(i, EndScriptAt(plans[i].script, endMs));
        printer.ObserveTouches([&trace](std::size_t device, std::uint64_t, unsigned contact,
                                        bool down, unsigned x,
                                        unsigned y) { trace->Touch(device, contact, down, x, y); });
    }

    for (AttachedDevice& d : devices) {
        const yol::ScreenProperty screen = d.Screen();
        const Device& device = *d.plan->device;
        if (device.IsSerial())
            status.Line(device.name + " attached: " + device.controller +
                        " serial controller on COM" + std::to_string(device.com) + " (" +
                        device.port + ")");
        else if (device.IsFirmwareHid())
            status.Line(device.name + " attached: HID firmware controller, product id " +
                        Hex4(device.productId) + ", " + std::to_string(screen.Width) + " x " +
                        std::to_string(screen.Height) + " mm");
        else
            status.Line(device.name + " attached: family " +
                        std::string(sim::PresetOf(d.plan->family).name) + ", product id " +
                        Hex4(device.productId) + ", " + std::to_string(screen.HorizontalLight) +
                        " x " + std::to_string(screen.VerticalLight) + " lights");
    }
    if (!stopRequested())
        PlugInAll(machine, devices);
    for (AttachedDevice& d : devices) {
        if (stopRequested())
            break;
        LearnCollections(machine, d, printer);
        const DriverView driver = ViewOfDriver(machine, d);
        // Read now: the driver's debug lines of a long play would overwrite its bring-up's.
        if ((d.usb || d.serial) && driver.started && !driver.ready)
            d.bringUpFailure = BringUpFailure(machine.DebugOutput(), d.plan->device->productId);
        if (driver.ready)
            status.Line(d.plan->device->name + " ready: driver started, work mode " +
                        std::to_string(driver.workMode) + ", " + std::to_string(d.collections) +
                        " collections");
        else
            status.Line(d.plan->device->name + " not ready: driver " +
                        (driver.started ? "started" : "not started") +
                        (d.bringUpFailure.empty()
                             ? ""
                             : ", bring-up failed (it logged " + d.bringUpFailure + ")"));
    }

    // Settings the devices start with, then the programs, before play.
    for (AttachedDevice& d : devices)
        if (d.hid && !ApplyDriverConfig(*d.hid, d.plan->device->driverConfig))
            status.Line("note: " + d.plan->device->name + ": its driver refused the settings");
    ProgramRuns programs(machine, scenario.programs);
    for (const std::string& program : scenario.programs)
        status.Line(program + " started");

    // From here every line is timed on one clock, whatever it tells.
    const std::int64_t zeroUs = clock.NowUs();
    printer.StartAt(static_cast<std::uint64_t>(zeroUs / 1000));
    EventLines events(machine, printer);
    for (AttachedDevice& d : devices)
        events.WatchDevice(d.hid, d.plan->device->name);
    const auto printNow = [&](const nlohmann::ordered_json& fields, const std::string& text) {
        printer.PrintLine(clock.Now(), fields, text);
    };

    // A device's calibration: the monitor it lies on and its collections; with an outside program
    // for the controller there is nothing to touch.
    const auto touchscreenOf = [&](std::size_t device) {
        const std::size_t monitor = std::min(device, scenario.monitors.size() - 1);
        PanelTouchscreen touchscreen{devices[device].Controller(),
                                     {&scenario.monitors[monitor],
                                      monitor,
                                      {},
                                      options.picturesDir,
                                      [&status](const std::string& text) { status.Line(text); }}};
        touchscreen.setting.productId = scenario.devices[device].productId;
        if (const auto& hidDevice = devices[device].hid)
            for (const auto& collection : hidDevice->Collections())
                touchscreen.setting.devicePaths.push_back(collection->Path());
        return touchscreen;
    };
    // A calibration and a panel end at once on a stop; a picture that cannot be written ends the
    // run there too.
    int code = 0;
    bool failed = false;
    try {
        if (scenario.calibration && !stopRequested()) {
            const CalibrationPlan& plan = *scenario.calibration;
            const PanelTouchscreen touchscreen = touchscreenOf(plan.device);
            if (touchscreen.controller != nullptr) {
                const nlohmann::ordered_json line =
                    PlayCalibration(machine, *touchscreen.controller, plan, touchscreen.setting);
                printNow(line, "calibration: " + line["calibration"].dump());
            }
        }
        if (scenario.panel && !stopRequested()) {
            const nlohmann::ordered_json line = PlayPanel(
                machine, *scenario.panel, options.picturesDir,
                [&status](const std::string& text) { status.Line(text); },
                [&](std::size_t monitor, double x, double y) {
                    return TouchMonitor(machine, devices, scenario.monitors.size(), monitor, x, y);
                },
                touchscreenOf);
            printNow(line, "panel: " + line["panel"].dump());
        }
    } catch (const PlayStopped&) {
        EndPlayPrograms(machine);
    } catch (const OutputWriteError& error) {
        if (options.errors != nullptr)
            *options.errors << "yolsim: " << error.what() << std::endl;
        code = 1;
        failed = true;
        EndPlayPrograms(machine);
    }

    if (presenter != nullptr)
        LayFingers(machine, devices, scenario.monitors.size());
    // Every device starts playing at the same moment, time zero of the script.
    const std::int64_t startUs = clock.NowUs();
    if (startUs > zeroUs)
        status.Line("play starts at " + std::to_string((startUs - zeroUs) / 1000) + " ms");
    DisplayTurns turns(machine, scenario.displayChanges, startUs);
    // A wake may start the devices afresh (a service disabled them for the sleep): their new
    // collections are learnt again.
    ServiceSteps serviceSteps(
        machine, scenario, startUs,
        [&] {
            for (AttachedDevice& d : devices) {
                d.hid.reset();
                d.keyReader.reset();
                d.collections = 0;
                LearnCollections(machine, d, printer);
                events.WatchDevice(d.hid, d.plan->device->name);
            }
        },
        [&](const EventLine& line) { printNow(line.fields, line.text); });
    const std::int64_t endUs = startUs + static_cast<std::int64_t>(endMs) * 1000;
    if (!stopRequested() && !failed)
        for (AttachedDevice& d : devices)
            if (sim::UsbController* controller = d.Controller())
                if (auto player = MakePlayer(*d.plan, endMs))
                    d.player = std::make_unique<sim::player::ClockedPlayer>(machine, *controller,
                                                                            std::move(player));

    // Waits for the end in short steps, so that a signal or a reader gone away ends it early;
    // a long run on the real clock says how far it got now and then.
    std::int64_t nextProgressUs = startUs + kProgressEveryMs * 1000;
    auto cutShort = [&] { return stopRequested() || printer.Broken() || failed; };
    while (!cutShort() && clock.NowUs() < endUs) {
        const std::int64_t soon = std::min(endUs, clock.NowUs() + kStopPollMs * 1000);
        const std::int64_t wake =
            turns.Apply(clock.NowUs(), serviceSteps.Apply(clock.NowUs(), soon));
        clock.SleepUntilUs(wake);
        if (!clock.IsVirtual() && clock.NowUs() >= nextProgressUs && clock.NowUs() < endUs) {
            nextProgressUs += kProgressEveryMs * 1000;
            status.Line(std::to_string((clock.NowUs() - startUs) / 1000000) + " s of " +
                        std::to_string(endMs / 1000) + " s of play, " +
                        std::to_string(printer.Count(ReportKind::Touch) +
                                       printer.Count(ReportKind::Mouse) +
                                       printer.Count(ReportKind::Key)) +
                        " reports");
        }
    }
    if (presenter != nullptr && !cutShort()) {
        status.Line("play ended; the machine runs on until its windows are closed");
        while (!cutShort() && presenter->Running())
            clock.Sleep(static_cast<std::uint32_t>(kStopPollMs));
    }
    presenter.reset();
    LiftFingers(machine, devices, scenario.monitors.size());  // before the players lift theirs
    const bool interrupted = cutShort();
    // The lifts come with each controller's next frame after the end.
    for (AttachedDevice& d : devices) {
        if (!d.player)
            continue;
        if (interrupted)
            d.player->Stop();
        d.player->Join();
    }
    clock.RunUntilIdle();
    if (!clock.IsVirtual() && !interrupted)
        clock.Sleep(kRealClockDrainMs);
    const std::int64_t endedUs = clock.NowUs();
    // The summary is the last line: nothing prints after the end of play.
    hid.SetSystemInputListener({});
    events.Stop();
    printer.Finish();
    programs.StopAll();
    for (AttachedDevice& d : devices)
        d.keyReader.reset();

    nlohmann::ordered_json perDevice = nlohmann::ordered_json::array();
    for (AttachedDevice& d : devices) {
        const DriverView driver = ViewOfDriver(machine, d);
        const std::uint64_t sent = d.player ? d.player->TransfersSent() : 0;
        perDevice.push_back({
            {"device", d.plan->device->name},
            {"product_id", d.plan->device->productId},
            {"family", sim::PresetOf(d.plan->family).name},
            {"driver_started", driver.started},
            {"ready", driver.ready},
            {"work_mode", driver.workMode},
            {"collections", d.collections},
            {"transfers", sent},
            {"dropped", d.usb && d.usb->Port() ? d.usb->Port()->DroppedTransfers() : 0},
        });
        if (d.serial) {
            perDevice.back()["controller"] = d.plan->device->controller;
            perDevice.back()["com"] = d.plan->device->com;
        }
        if (d.firmware)
            perDevice.back()["bus"] = "hid";
        if (sent > 0 && printer.DeviceReports(d.index) == 0 && PlaysATouch(*d.plan, endMs))
            status.Line(
                "note: " + d.plan->device->name + " received " + std::to_string(sent) +
                " transfers but produced no report: " + WhyNoReport(OutcomeOf(machine, d, driver)));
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
        {"t_ms", (endedUs - zeroUs) / 1000},
        {"play_start_ms", (startUs - zeroUs) / 1000},
        {"per_device", perDevice},
    };
    if (stopRequested())
        summary["summary"]["interrupted"] = true;
    if (!printer.Broken()) {
        if (options.format == OutputFormat::Json) {
            out << summary.dump() << std::endl;
        } else {
            out << "summary: " << scenario.name << ", " << touch + mouse + key << " reports ("
                << touch << " touch, " << mouse << " mouse, " << key << " key) in "
                << (endedUs - zeroUs) / 1000 << " ms";
            if (startUs > zeroUs)
                out << " (play from " << (startUs - zeroUs) / 1000 << " ms)";
            out << std::endl;
        }
    }

    for (AttachedDevice& d : devices) {
        d.player.reset();
        d.Unplug();
    }
    if (trace) {
        std::string error;
        if (trace->Write(options.tracePath, error)) {
            status.Line("trace written to " + options.tracePath.string());
        } else {
            if (options.errors != nullptr)
                *options.errors << "yolsim: " << error << std::endl;
            code = 1;
        }
    }
    if (printer.Broken() || !out)
        return kBrokenOutputExit;
    if (stopRequested())
        return 128 + options.stopSignal->load();
    return code;
}

}  // namespace yolsim
