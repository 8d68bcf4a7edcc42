/*
 * Starts the helper program and waits until its window is up, closes it at the end by posting
 * WM_CLOSE, and sets a device's driver settings by reading its configuration feature report,
 * changing it and writing it back. It also turns played sounds and orientation writes into event
 * lines. ProgramRuns owns the started processes, and StopAll, which its destructor also runs,
 * closes and waits for each one in turn.
 */
#include "program_runs.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "block_overrides.h"
#include "platform/desktop/desktop_types.h"
#include "platform/window/win32_window.h"
#include "touchhelper/yolsvc_app.h"
#include "yol/driver_feature_report.h"
#include "yol/reports.h"

namespace yolsim {
namespace {

// How long a program is given to start or to end.
constexpr std::uint32_t kProgramWaitMs = 5000;
constexpr std::uint32_t kProgramPollMs = 10;
constexpr char kYolSvcTitle[] = "YolSvc";

// The helper has started once its window has become a tool window.
void WaitUntilYolSvcRuns(platform::Machine& machine, const platform::Process& process) {
    using namespace platform::win32;
    // At most 500 polls of 10 ms on the machine's clock. It returns once the window is a tool
    // window or the process has exited, and after the limit it returns without telling which.
    for (std::uint32_t waited = 0; waited < kProgramWaitMs; waited += kProgramPollMs) {
        const HWND window = FindWindowA(nullptr, kYolSvcTitle);
        const bool started =
            window != nullptr && (GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
        if (started || process.ExitCode().has_value())
            return;
        machine.Clock().Sleep(kProgramPollMs);
    }
}

// The first collection that declares the driver's feature report, or null; both the read and the
// write go to it.
const platform::hid::HidCollection* DriverCollection(const platform::hid::HidDevice& device) {
    for (const auto& collection : device.Collections()) {
        if (collection->Info().DeclaresReport(yol::kDriverFeatureId,
                                              platform::hid::ReportKind::Feature))
            return collection.get();
    }
    return nullptr;
}

}  // namespace

// With no overrides the device is not touched and the result is true. The settings are read first
// so that fields the overrides leave out keep the driver's values, or the defaults when that read
// fails.
bool ApplyDriverConfig(platform::hid::HidDevice& device, const nlohmann::json& overrides) {
    if (overrides.empty())
        return true;
    const platform::hid::HidCollection* collection = DriverCollection(device);
    // A device without the driver's feature report cannot be set, so the result is false.
    if (collection == nullptr)
        return false;
    std::array<std::uint8_t, yol::kFeatureReportLength> report{};
    report[0] = yol::kDriverFeatureId;
    report[1] = yol::kDriverCmdGetConfig;
    yol::DriverConfig settings = yol::DefaultDriverConfig();
    if (platform::kernel::NT_SUCCESS(device.GetFeature(*collection, report.data(),
                                                       static_cast<std::uint32_t>(report.size()))))
        std::memcpy(&settings, report.data(), sizeof settings);
    ApplyDriverConfigOverrides(overrides, settings, "driver_config");
    // Cleared so that nothing of the reply stays around the settings, which are written from byte
    // 2.
    report.fill(0);
    report[0] = yol::kDriverFeatureId;
    report[1] = yol::kDriverCmdSetConfig;
    std::memcpy(report.data() + 2, &settings, sizeof settings);
    return platform::kernel::NT_SUCCESS(
        device.SetFeature(*collection, report.data(), static_cast<std::uint32_t>(report.size())));
}

// Only the name YolSvc starts a program, and other names are passed over. Play begins only after
// the helper runs or has exited.
ProgramRuns::ProgramRuns(platform::Machine& machine, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (name == "YolSvc") {
            // Started as at logon: no manifest naming the current system.
            processes_.push_back(machine.StartProgram({"YolSvc.exe", {}, false},
                                                      [] { return touchhelper::YolSvcMain(); }));
            WaitUntilYolSvcRuns(machine, *processes_.back());
        }
    }
}

ProgramRuns::~ProgramRuns() {
    StopAll();
}

void ProgramRuns::StopAll() {
    // Nothing in the helper ends it: it is closed from outside, as at logoff.
    for (const auto& process : processes_) {
        // The window is looked up by title on each pass, and each process then gets up to 5000 ms
        // to end.
        if (const auto window = platform::win32::FindWindowA(nullptr, kYolSvcTitle))
            platform::win32::PostMessageA(window, platform::win32::WM_CLOSE, 0, 0);
        process->Wait(kProgramWaitMs);
    }
    // The processes are dropped even if one outlived its wait, so the destructor's StopAll does
    // nothing after an explicit call.
    processes_.clear();
}

EventLine SoundLine(const platform::SoundEntry& sound) {
    EventLine line;
    if (sound.kind == platform::SoundEntry::Kind::Beep) {
        line.fields["sound"] = "beep";
        line.fields["frequency"] = sound.frequency;
        line.fields["duration_ms"] = sound.durationMs;
        line.text = "beep " + std::to_string(sound.frequency) + " Hz " +
                    std::to_string(sound.durationMs) + " ms";
    } else {
        line.fields["sound"] = "file";
        line.fields["file"] = sound.file;
        line.fields["duration_ms"] = sound.durationMs;
        line.text = "sound " + sound.file;
    }
    return line;
}

std::optional<EventLine> OrientationLine(const std::string& device,
                                         const platform::hid::FeatureWrite& write) {
    // The write needs at least three bytes, with the driver's report id and the orientation
    // command. Byte 2 is the orientation, printed as a number.
    if (write.bytes.size() < 3 || write.bytes[0] != yol::kDriverFeatureId ||
        write.bytes[1] != yol::kDriverCmdOrientation)
        return std::nullopt;
    EventLine line;
    line.fields["device"] = device;
    line.fields["orientation"] = write.bytes[2];
    line.text = device + "  orientation " + std::to_string(write.bytes[2]);
    return line;
}

}  // namespace yolsim
