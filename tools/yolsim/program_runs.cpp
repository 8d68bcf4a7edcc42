#include "program_runs.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "block_overrides.h"
#include "platform/desktop/desktop_types.h"
#include "platform/sound/sound_log.h"
#include "platform/window/win32_window.h"
#include "touchhelper/yolsvc_app.h"
#include "yol/driver_feature_report.h"
#include "yol/reports.h"

namespace yolsim {
namespace {

// How long a program is given to start or to end.
constexpr std::uint32_t kProgramWaitMs = 5000;
constexpr std::uint32_t kPollMs = 10;
constexpr char kYolSvcTitle[] = "YolSvc";

// The helper has started once its window has become a tool window.
void WaitUntilYolSvcRuns(platform::Machine& machine, const platform::Process& process) {
    using namespace platform::win32;
    for (std::uint32_t waited = 0; waited < kProgramWaitMs; waited += kPollMs) {
        const HWND window = FindWindowA(nullptr, kYolSvcTitle);
        const bool started =
            window != nullptr && (GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
        if (started || process.ExitCode().has_value())
            return;
        machine.Clock().Sleep(kPollMs);
    }
}

const platform::hid::HidCollection* DriverCollection(const platform::hid::HidDevice& device) {
    for (const auto& collection : device.Collections()) {
        if (collection->Info().DeclaresReport(yol::kDriverFeatureId,
                                              platform::hid::ReportKind::Feature))
            return collection.get();
    }
    return nullptr;
}

}  // namespace

bool ApplyDriverConfig(platform::hid::HidDevice& device, const nlohmann::json& overrides) {
    if (overrides.empty())
        return true;
    const platform::hid::HidCollection* collection = DriverCollection(device);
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
    report.fill(0);
    report[0] = yol::kDriverFeatureId;
    report[1] = yol::kDriverCmdSetConfig;
    std::memcpy(report.data() + 2, &settings, sizeof settings);
    return platform::kernel::NT_SUCCESS(
        device.SetFeature(*collection, report.data(), static_cast<std::uint32_t>(report.size())));
}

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
        if (const auto window = platform::win32::FindWindowA(nullptr, kYolSvcTitle))
            platform::win32::PostMessageA(window, platform::win32::WM_CLOSE, 0, 0);
        process->Wait(kProgramWaitMs);
    }
    processes_.clear();
}

std::vector<ProgramEvent> ProgramEvents(
    platform::Machine& machine, std::uint64_t startMs,
    const std::vector<std::shared_ptr<platform::hid::HidDevice>>& devices,
    const std::vector<std::string>& names) {
    std::vector<ProgramEvent> events;
    auto since = [startMs](std::uint64_t t) { return t > startMs ? t - startMs : 0; };
    for (const platform::SoundEntry& sound : machine.Component<platform::SoundLog>().Entries()) {
        if (sound.timeMs < startMs)
            continue;
        ProgramEvent event;
        event.tMs = since(sound.timeMs);
        event.line["t_ms"] = event.tMs;
        if (sound.kind == platform::SoundEntry::Kind::Beep) {
            event.line["sound"] = "beep";
            event.line["frequency"] = sound.frequency;
            event.line["duration_ms"] = sound.durationMs;
            event.text = std::to_string(event.tMs) + " ms  beep " +
                         std::to_string(sound.frequency) + " Hz " +
                         std::to_string(sound.durationMs) + " ms";
        } else {
            event.line["sound"] = "file";
            event.line["file"] = sound.file;
            event.line["duration_ms"] = sound.durationMs;
            event.text = std::to_string(event.tMs) + " ms  sound " + sound.file;
        }
        events.push_back(std::move(event));
    }
    for (std::size_t i = 0; i < devices.size() && i < names.size(); ++i) {
        if (!devices[i])
            continue;
        for (const auto& write : devices[i]->FeatureWrites()) {
            if (write.timeMs < startMs || write.bytes.size() < 3 ||
                write.bytes[0] != yol::kDriverFeatureId ||
                write.bytes[1] != yol::kDriverCmdOrientation)
                continue;
            ProgramEvent event;
            event.tMs = since(write.timeMs);
            event.line["t_ms"] = event.tMs;
            event.line["device"] = names[i];
            event.line["orientation"] = write.bytes[2];
            event.text = std::to_string(event.tMs) + " ms  " + names[i] + "  orientation " +
                         std::to_string(write.bytes[2]);
            events.push_back(std::move(event));
        }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const ProgramEvent& a, const ProgramEvent& b) { return a.tMs < b.tMs; });
    return events;
}

}  // namespace yolsim
