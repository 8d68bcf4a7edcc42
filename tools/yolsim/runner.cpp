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
#include "yol/reports.h"
#include "yolusb/driver_context.h"
#include "yolusb/driver_package.h"

namespace yolsim {
namespace {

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
            if (!collection->Info().DeclaresReport(yol::kKeyReportId,
                                                   platform::hid::ReportKind::Input))
                continue;
            attached.keyReader = std::make_shared<platform::hid::HidFile>(
                collection, platform::win32::GENERIC_READ, true, machine.Clock());
            const std::string path = collection->Path();
            platform::Machine* m = &machine;
            attached.keyReader->SetSink([&printer, path, m](const std::uint8_t* r, std::size_t n) {
                if (n > 0 && r[0] == yol::kKeyReportId)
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
            view.ready = ctx->frame.family.ready != 0;
            view.workMode = ctx->frame.workMode;
        }
    }
    return view;
}

std::string VersionText(const platform::WindowsVersion& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build);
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
                    outcome.expectedFrameLength = ctx->frame.family.expectedFrameLength;
                    outcome.lastTransferLength = ctx->frame.lastTransferLength;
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

platform::MachineOptions MachineOptionsOf(const Scenario& scenario, const RunOptions& options) {
    platform::MachineOptions machineOptions;
    machineOptions.clock = options.clock;
    machineOptions.version = scenario.windows;
    machineOptions.languageId = scenario.languageId;
    return machineOptions;
}

// The status line that says what a device is, before it is plugged in.
std::string AttachedLine(AttachedDevice& d) {
    const yol::ScreenProperty screen = d.Screen();
    const Device& device = *d.plan->device;
    if (device.IsSerial())
        return device.name + " attached: " + device.controller + " serial controller on COM" +
               std::to_string(device.com) + " (" + device.port + ")";
    if (device.IsFirmwareHid())
        return device.name + " attached: HID firmware controller, product id " +
               Hex4(device.productId) + ", " + std::to_string(screen.Width) + " x " +
               std::to_string(screen.Height) + " mm";
    return device.name + " attached: family " + std::string(sim::PresetOf(d.plan->family).name) +
           ", product id " + Hex4(device.productId) + ", " +
           std::to_string(screen.HorizontalLight) + " x " + std::to_string(screen.VerticalLight) +
           " lights";
}

// One run of a scenario, phase by phase: boot the machine, attach the devices, start the
// programs, play a calibration and a panel, play the scripts, end the play, summarise, and
// unplug. The members are declared in the order they must go in reverse: the presented
// pointer lets go of the fingers before the devices go, the printer's listener goes before the
// printer, the printer before the machine.
class ScenarioRun {
  public:
    ScenarioRun(const Scenario& scenario, std::ostream& out, const RunOptions& options)
        : scenario_(scenario),
          out_(out),
          options_(options),
          plans_(PlanDevices(scenario, options.baseDir)),
          endMs_(EndOfPlay(scenario, plans_)),
          status_(options.status),
          machine_(MachineOptionsOf(scenario, options)),
          devices_(plans_.size()) {}

    int Run() {
        if (!Boot())
            return 1;
        Attach();
        StartPrograms();
        PlayPrograms();
        Play();
        EndPlay();
        Summarise();
        return Unplug();
    }

  private:
    bool StopRequested() const {
        return options_.stopSignal != nullptr && options_.stopSignal->load() != 0;
    }
    bool CutShort() const { return StopRequested() || printer_->Broken() || failed_; }
    platform::Clock& Clock() { return machine_.Clock(); }
    void PrintNow(const nlohmann::ordered_json& fields, const std::string& text) {
        printer_->PrintLine(Clock().Now(), fields, text);
    }

    // The machine with its monitors, the desktop shown when asked, the USB driver installed and
    // every touch and mouse report the system reads printed. False when there is no display to
    // show the desktop on.
    bool Boot() {
        AddMonitors(machine_, scenario_.monitors);
        if (options_.show && !StartPresenter())
            return false;
        machine_.Component<PlayStop>().Watch(options_.stopSignal);
        yolusb::InstallDriver(machine_);
        PrepareSerialBus(machine_, plans_);
        // On the real clock a person watches: each line shows as it is written.
        printer_.emplace(out_, options_.format, !Clock().IsVirtual());
        listenerGuard_.emplace(machine_.Component<platform::hid::HidClass>(), *printer_);
        return true;
    }

    bool StartPresenter() {
        platform::presenter::PresenterOptions show;
        show.display = options_.display;
        std::string error;
        presenter_ = platform::presenter::Presenter::Start(machine_, std::move(show), &error);
        if (presenter_ != nullptr)
            return true;
        if (options_.errors != nullptr)
            *options_.errors << "yolsim: --show: " << error << std::endl;
        return false;
    }

    // Each device's controller made and plugged in, its driver's collections learnt and whether
    // it came up said.
    void Attach() {
        MakeControllers();
        for (AttachedDevice& d : devices_)
            status_.Line(AttachedLine(d));
        if (!StopRequested())
            PlugInAll(machine_, devices_);
        for (AttachedDevice& d : devices_) {
            if (StopRequested())
                break;
            LearnCollections(machine_, d, *printer_);
            SayReadiness(d);
        }
    }

    void MakeControllers() {
        std::vector<DeviceView> views;
        int serialSlot = 0;
        for (std::size_t i = 0; i < plans_.size(); ++i) {
            AttachedDevice& d = devices_[i];
            d.index = i;
            d.plan = &plans_[i];
            MakeController(machine_, d, serialSlot);
            const yol::ScreenProperty screen = d.Screen();
            DeviceView view{plans_[i].device->name, static_cast<double>(screen.Width),
                            static_cast<double>(screen.Height),
                            scenario_.monitors[std::min(i, scenario_.monitors.size() - 1)]};
            printer_->AddDevice(view);
            views.push_back(view);
            for (const std::string& note : PlanNotes(plans_[i], screen, endMs_))
                status_.Line("note: " + note);
        }
        if (!options_.tracePath.empty())
            StartTrace(views);
    }

    void StartTrace(const std::vector<DeviceView>& views) {
        trace_.emplace(scenario_.monitors, views);
        for (std::size_t i = 0; i < plans_.size(); ++i)
            if (!plans_[i].replay)
                trace_->AddScript(i, EndScriptAt(plans_[i].script, endMs_));
        printer_->ObserveTouches(
            [this](std::size_t device, std::uint64_t, unsigned contact, bool down, unsigned x,
                   unsigned y) { trace_->Touch(device, contact, down, x, y); });
    }

    void SayReadiness(AttachedDevice& d) {
        const DriverView driver = ViewOfDriver(machine_, d);
        // Read now: the driver's debug lines of a long play would overwrite its bring-up's.
        if ((d.usb || d.serial) && driver.started && !driver.ready)
            d.bringUpFailure = BringUpFailure(machine_.DebugOutput(), d.plan->device->productId);
        if (driver.ready)
            status_.Line(d.plan->device->name + " ready: driver started, work mode " +
                         std::to_string(driver.workMode) + ", " + std::to_string(d.collections) +
                         " collections");
        else
            status_.Line(d.plan->device->name + " not ready: driver " +
                         (driver.started ? "started" : "not started") +
                         (d.bringUpFailure.empty()
                              ? ""
                              : ", bring-up failed (it logged " + d.bringUpFailure + ")"));
    }

    // Settings the devices start with, then the programs, before play; from here every line is
    // timed on one clock, whatever it tells.
    void StartPrograms() {
        for (AttachedDevice& d : devices_)
            if (d.hid && !ApplyDriverConfig(*d.hid, d.plan->device->driverConfig))
                status_.Line("note: " + d.plan->device->name + ": its driver refused the settings");
        programs_.emplace(machine_, scenario_.programs);
        for (const std::string& program : scenario_.programs)
            status_.Line(program + " started");
        zeroUs_ = Clock().NowUs();
        printer_->StartAt(static_cast<std::uint64_t>(zeroUs_ / 1000));
        events_.emplace(machine_, *printer_);
        for (AttachedDevice& d : devices_)
            events_->WatchDevice(d.hid, d.plan->device->name);
    }

    // A device's calibration: the monitor it lies on and its collections; with an outside program
    // for the controller there is nothing to touch.
    PanelTouchscreen TouchscreenOf(std::size_t device) {
        const std::size_t monitor = std::min(device, scenario_.monitors.size() - 1);
        PanelTouchscreen touchscreen{devices_[device].Controller(),
                                     {&scenario_.monitors[monitor],
                                      monitor,
                                      {},
                                      options_.picturesDir,
                                      [this](const std::string& text) { status_.Line(text); }}};
        touchscreen.setting.productId = scenario_.devices[device].productId;
        if (const auto& hidDevice = devices_[device].hid)
            for (const auto& collection : hidDevice->Collections())
                touchscreen.setting.devicePaths.push_back(collection->Path());
        return touchscreen;
    }

    // A calibration and a panel play before the scripts. They end at once on a stop; a picture
    // that cannot be written ends the run there too.
    void PlayPrograms() {
        try {
            if (scenario_.calibration && !StopRequested())
                PlayScenarioCalibration(*scenario_.calibration);
            if (scenario_.panel && !StopRequested())
                PlayScenarioPanel(*scenario_.panel);
        } catch (const PlayStopped&) {
            EndPlayPrograms(machine_);
        } catch (const OutputWriteError& error) {
            if (options_.errors != nullptr)
                *options_.errors << "yolsim: " << error.what() << std::endl;
            code_ = 1;
            failed_ = true;
            EndPlayPrograms(machine_);
        }
    }

    void PlayScenarioCalibration(const CalibrationPlan& plan) {
        const PanelTouchscreen touchscreen = TouchscreenOf(plan.device);
        if (touchscreen.controller == nullptr)
            return;
        const nlohmann::ordered_json line =
            PlayCalibration(machine_, *touchscreen.controller, plan, touchscreen.setting);
        PrintNow(line, "calibration: " + line["calibration"].dump());
    }

    void PlayScenarioPanel(const PanelPlan& plan) {
        const nlohmann::ordered_json line = PlayPanel(
            machine_, plan, options_.picturesDir,
            [this](const std::string& text) { status_.Line(text); },
            [this](std::size_t monitor, double x, double y) {
                return TouchMonitor(machine_, devices_, scenario_.monitors.size(), monitor, x, y);
            },
            [this](std::size_t device) { return TouchscreenOf(device); });
        PrintNow(line, "panel: " + line["panel"].dump());
    }

    // Every device starts playing at the same moment, time zero of the script; the display
    // turns and the services step at their moments until the end of play.
    void Play() {
        if (presenter_ != nullptr)
            LayFingers(machine_, devices_, scenario_.monitors.size());
        startUs_ = Clock().NowUs();
        if (startUs_ > zeroUs_)
            status_.Line("play starts at " + std::to_string((startUs_ - zeroUs_) / 1000) + " ms");
        DisplayTurns turns(machine_, scenario_.displayChanges, startUs_);
        // A wake may start the devices afresh (a service disabled them for the sleep): their new
        // collections are learnt again.
        ServiceSteps serviceSteps(
            machine_, scenario_, startUs_, [this] { RelearnCollections(); },
            [this](const EventLine& line) { PrintNow(line.fields, line.text); });
        if (!StopRequested() && !failed_)
            StartPlayers();
        WaitForEnd(turns, serviceSteps);
        if (presenter_ != nullptr && !CutShort()) {
            status_.Line("play ended; the machine runs on until its windows are closed");
            while (!CutShort() && presenter_->Running())
                Clock().Sleep(static_cast<std::uint32_t>(kStopPollMs));
        }
    }

    void RelearnCollections() {
        for (AttachedDevice& d : devices_) {
            d.hid.reset();
            d.keyReader.reset();
            d.collections = 0;
            LearnCollections(machine_, d, *printer_);
            events_->WatchDevice(d.hid, d.plan->device->name);
        }
    }

    void StartPlayers() {
        for (AttachedDevice& d : devices_)
            if (sim::UsbController* controller = d.Controller())
                if (auto player = MakePlayer(*d.plan, endMs_))
                    d.player = std::make_unique<sim::player::ClockedPlayer>(machine_, *controller,
                                                                            std::move(player));
    }

    // Waits for the end in short steps, so that a signal or a reader gone away ends it early;
    // a long run on the real clock says how far it got now and then.
    void WaitForEnd(DisplayTurns& turns, ServiceSteps& serviceSteps) {
        platform::Clock& clock = Clock();
        const std::int64_t endUs = startUs_ + static_cast<std::int64_t>(endMs_) * 1000;
        std::int64_t nextProgressUs = startUs_ + kProgressEveryMs * 1000;
        while (!CutShort() && clock.NowUs() < endUs) {
            const std::int64_t soon = std::min(endUs, clock.NowUs() + kStopPollMs * 1000);
            const std::int64_t wake =
                turns.Apply(clock.NowUs(), serviceSteps.Apply(clock.NowUs(), soon));
            clock.SleepUntilUs(wake);
            if (!clock.IsVirtual() && clock.NowUs() >= nextProgressUs && clock.NowUs() < endUs) {
                nextProgressUs += kProgressEveryMs * 1000;
                SayProgress();
            }
        }
    }

    void SayProgress() {
        status_.Line(std::to_string((Clock().NowUs() - startUs_) / 1000000) + " s of " +
                     std::to_string(endMs_ / 1000) + " s of play, " +
                     std::to_string(printer_->Count(ReportKind::Touch) +
                                    printer_->Count(ReportKind::Mouse) +
                                    printer_->Count(ReportKind::Key)) +
                     " reports");
    }

    // The lifts come with each controller's next frame after the end; then nothing prints any
    // more, so that the summary is the last line.
    void EndPlay() {
        presenter_.reset();
        LiftFingers(machine_, devices_, scenario_.monitors.size());  // before the players lift
        const bool interrupted = CutShort();
        for (AttachedDevice& d : devices_) {
            if (!d.player)
                continue;
            if (interrupted)
                d.player->Stop();
            d.player->Join();
        }
        Clock().RunUntilIdle();
        if (!Clock().IsVirtual() && !interrupted)
            Clock().Sleep(kRealClockDrainMs);
        endedUs_ = Clock().NowUs();
        machine_.Component<platform::hid::HidClass>().SetSystemInputListener({});
        events_->Stop();
        printer_->Finish();
        programs_->StopAll();
        for (AttachedDevice& d : devices_)
            d.keyReader.reset();
    }

    nlohmann::ordered_json DeviceSummary(AttachedDevice& d) {
        const DriverView driver = ViewOfDriver(machine_, d);
        const std::uint64_t sent = d.player ? d.player->TransfersSent() : 0;
        nlohmann::ordered_json line{
            {"device", d.plan->device->name},
            {"product_id", d.plan->device->productId},
            {"family", sim::PresetOf(d.plan->family).name},
            {"driver_started", driver.started},
            {"ready", driver.ready},
            {"work_mode", driver.workMode},
            {"collections", d.collections},
            {"transfers", sent},
            {"dropped", d.usb && d.usb->Port() ? d.usb->Port()->DroppedTransfers() : 0},
        };
        if (d.serial) {
            line["controller"] = d.plan->device->controller;
            line["com"] = d.plan->device->com;
        }
        if (d.firmware)
            line["bus"] = "hid";
        if (sent > 0 && printer_->DeviceReports(d.index) == 0 && PlaysATouch(*d.plan, endMs_))
            status_.Line("note: " + d.plan->device->name + " received " + std::to_string(sent) +
                         " transfers but produced no report: " +
                         WhyNoReport(OutcomeOf(machine_, d, driver)));
        return line;
    }

    // The summary line, unless nobody reads the output any more.
    void Summarise() {
        nlohmann::ordered_json perDevice = nlohmann::ordered_json::array();
        for (AttachedDevice& d : devices_)
            perDevice.push_back(DeviceSummary(d));
        if (printer_->Broken())
            return;
        if (options_.format == OutputFormat::Json)
            out_ << SummaryJson(std::move(perDevice)).dump() << std::endl;
        else
            WriteSummaryText();
    }

    nlohmann::ordered_json SummaryJson(nlohmann::ordered_json perDevice) {
        const std::uint64_t touch = printer_->Count(ReportKind::Touch);
        const std::uint64_t mouse = printer_->Count(ReportKind::Mouse);
        const std::uint64_t key = printer_->Count(ReportKind::Key);
        nlohmann::ordered_json summary;
        summary["summary"] = {
            {"scenario", scenario_.name},
            {"windows", VersionText(machine_.Os().version)},
            {"language", machine_.Os().languageId},
            {"monitors", scenario_.monitors.size()},
            {"devices", scenario_.devices.size()},
            {"reports", touch + mouse + key},
            {"touch", touch},
            {"mouse", mouse},
            {"key", key},
            {"t_ms", (endedUs_ - zeroUs_) / 1000},
            {"play_start_ms", (startUs_ - zeroUs_) / 1000},
            {"per_device", std::move(perDevice)},
        };
        if (StopRequested())
            summary["summary"]["interrupted"] = true;
        return summary;
    }

    void WriteSummaryText() {
        const std::uint64_t touch = printer_->Count(ReportKind::Touch);
        const std::uint64_t mouse = printer_->Count(ReportKind::Mouse);
        const std::uint64_t key = printer_->Count(ReportKind::Key);
        out_ << "summary: " << scenario_.name << ", " << touch + mouse + key << " reports ("
             << touch << " touch, " << mouse << " mouse, " << key << " key) in "
             << (endedUs_ - zeroUs_) / 1000 << " ms";
        if (startUs_ > zeroUs_)
            out_ << " (play from " << (startUs_ - zeroUs_) / 1000 << " ms)";
        out_ << std::endl;
    }

    // The devices unplugged and the trace picture drawn; the run's exit code.
    int Unplug() {
        for (AttachedDevice& d : devices_) {
            d.player.reset();
            d.Unplug();
        }
        if (trace_)
            WriteTrace();
        if (printer_->Broken() || !out_)
            return kBrokenOutputExit;
        if (StopRequested())
            return 128 + options_.stopSignal->load();
        return code_;
    }

    void WriteTrace() {
        std::string error;
        if (trace_->Write(options_.tracePath, error)) {
            status_.Line("trace written to " + options_.tracePath.string());
            return;
        }
        if (options_.errors != nullptr)
            *options_.errors << "yolsim: " << error << std::endl;
        code_ = 1;
    }

    // Prints every touch and mouse report the system reads, until it goes.
    class ListenerGuard {
      public:
        ListenerGuard(platform::hid::HidClass& hid, ReportPrinter& printer) : hid_(hid) {
            hid_.SetSystemInputListener([&printer](const platform::hid::SystemInputReport& r) {
                if (!r.collection)
                    return;
                const auto bytes = r.Bytes();
                printer.Print(r.collection->Path(), r.timeMs, bytes.data(), bytes.size());
            });
        }
        ~ListenerGuard() { hid_.SetSystemInputListener({}); }
        ListenerGuard(const ListenerGuard&) = delete;
        ListenerGuard& operator=(const ListenerGuard&) = delete;

      private:
        platform::hid::HidClass& hid_;
    };

    // The presented pointer lets go of the devices' fingers before they go, however the run ends.
    struct FingerGuard {
        ScenarioRun& run;
        ~FingerGuard() { LiftFingers(run.machine_, run.devices_, run.scenario_.monitors.size()); }
    };

    const Scenario& scenario_;
    std::ostream& out_;
    const RunOptions& options_;
    std::vector<DevicePlan> plans_;
    const std::uint32_t endMs_;
    StatusLines status_;
    platform::Machine machine_;
    platform::MachineScope scope_{machine_};
    std::unique_ptr<platform::presenter::Presenter> presenter_;
    std::optional<ReportPrinter> printer_;
    std::optional<ListenerGuard> listenerGuard_;
    std::vector<AttachedDevice> devices_;
    FingerGuard fingerGuard_{*this};
    std::optional<TracePicture> trace_;
    std::optional<ProgramRuns> programs_;
    std::optional<EventLines> events_;
    std::int64_t zeroUs_ = 0;   // time zero of every line, us since boot
    std::int64_t startUs_ = 0;  // when play starts
    std::int64_t endedUs_ = 0;  // when play ended
    int code_ = 0;
    bool failed_ = false;  // a picture could not be written
};

}  // namespace

int RunScenario(const Scenario& scenario, std::ostream& out, const RunOptions& options) {
    return ScenarioRun(scenario, out, options).Run();
}

}  // namespace yolsim
