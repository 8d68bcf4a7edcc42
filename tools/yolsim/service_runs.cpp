#include "service_runs.h"

#include <algorithm>
#include <functional>
#include <string>

#include "linkfitter/linkfitter.h"
#include "napwatch/napwatch.h"
#include "platform/power/machine_power.h"
#include "platform/services/service_manager.h"
#include "rayminder/rayminder.h"

namespace yolsim {
namespace {

constexpr char kProgramFolder[] = "C:\\Program Files\\Yol\\";

struct KnownService {
    const char* name;
    const char* image;
    int (*main)();
};

constexpr KnownService kServices[] = {
    {rayminder::kServiceName, rayminder::kImageName,
     [] { return rayminder::WinMain(nullptr, nullptr, nullptr, 0); }},
    {napwatch::kServiceName, napwatch::kImageName,
     [] { return napwatch::WinMain(nullptr, nullptr, nullptr, 0); }},
    {linkfitter::kServiceName, linkfitter::kImageName, [] { return linkfitter::main(); }},
};

const KnownService* FindService(const std::string& name) {
    for (const KnownService& service : kServices)
        if (name == service.name)
            return &service;
    return nullptr;
}

// Installs the program and its service entry, as the package's installer does.
std::uint32_t Install(platform::services::ServiceManager& manager, const KnownService& known) {
    const std::string imagePath = std::string(kProgramFolder) + known.image;
    manager.InstallProgram(imagePath, known.main);
    platform::services::ServiceConfig config;
    config.name = known.name;
    config.displayName = known.name;
    config.imagePath = imagePath;
    return manager.Create(config);
}

const char* TypeName(std::uint16_t type) {
    switch (type) {
        case platform::win32::EVENTLOG_ERROR_TYPE:
            return "error";
        case platform::win32::EVENTLOG_WARNING_TYPE:
            return "warning";
        case platform::win32::EVENTLOG_INFORMATION_TYPE:
            return "information";
        default:
            return "other";
    }
}

}  // namespace

ServiceSteps::ServiceSteps(platform::Machine& machine, const Scenario& scenario,
                           std::int64_t startUs, std::function<void()> afterResume)
    : machine_(machine), startUs_(startUs), afterResume_(std::move(afterResume)) {
    auto& manager = machine.Component<platform::services::ServiceManager>();
    for (const ServiceStart& service : scenario.services) {
        const KnownService* known = FindService(service.name);
        if (known == nullptr || Install(manager, *known) != platform::win32::ERROR_SUCCESS)
            continue;  // refused (the reader knows the names); its start says so
        steps_.push_back({service.tMs, &service, PowerAction::Suspend});
    }
    for (const PowerStep& power : scenario.powerSteps)
        steps_.push_back({power.tMs, nullptr, power.action});
    // At one moment the services start before the machine sleeps or wakes.
    std::stable_sort(steps_.begin(), steps_.end(),
                     [](const Step& a, const Step& b) { return a.tMs < b.tMs; });
}

std::int64_t ServiceSteps::Apply(std::int64_t nowUs, std::int64_t otherwise) {
    auto due = [this](const Step& step) {
        return startUs_ + static_cast<std::int64_t>(step.tMs) * 1000;
    };
    while (next_ < steps_.size() && due(steps_[next_]) <= nowUs)
        Take(steps_[next_++]);
    return next_ < steps_.size() ? std::min(otherwise, due(steps_[next_])) : otherwise;
}

void ServiceSteps::Take(const Step& step) {
    ProgramEvent event;
    event.tMs = step.tMs;
    event.line["t_ms"] = step.tMs;
    if (step.service != nullptr) {
        const std::uint32_t error =
            machine_.Component<platform::services::ServiceManager>().Start(step.service->name);
        event.line["service"] = step.service->name;
        event.line["start"] = error;
        event.text = std::to_string(step.tMs) + " ms  service " + step.service->name + " start " +
                     (error == 0 ? std::string("ok") : "error " + std::to_string(error));
    } else {
        auto& power = machine_.Component<platform::power::MachinePower>();
        const bool suspend = step.power == PowerAction::Suspend;
        if (suspend)
            power.Suspend();
        else
            power.Resume();
        // The services on the machine's power broadcasts have done their part by now.
        machine_.Clock().RunUntilIdle();
        if (!suspend && afterResume_)
            afterResume_();
        event.line["power"] = suspend ? "suspend" : "resume";
        event.text = std::to_string(step.tMs) + " ms  power " + (suspend ? "suspend" : "resume");
    }
    taken_.push_back(std::move(event));
}

std::vector<ProgramEvent> EventLogLines(platform::Machine& machine, std::uint64_t startMs) {
    std::vector<ProgramEvent> lines;
    for (const platform::EventLogEntry& entry : machine.SystemEventLog().Entries()) {
        if (entry.timeMs < startMs)
            continue;
        ProgramEvent event;
        event.tMs = entry.timeMs - startMs;
        std::string text;
        for (const std::string& part : entry.strings)
            text += (text.empty() ? "" : " ") + part;
        event.line["t_ms"] = event.tMs;
        event.line["event_log"] = machine.SystemEventLog().Name();
        event.line["source"] = entry.source;
        event.line["event_id"] = entry.eventId;
        event.line["type"] = TypeName(entry.type);
        event.line["text"] = text;
        event.text = std::to_string(event.tMs) + " ms  event " + entry.source + " " +
                     TypeName(entry.type) + ": " + text;
        lines.push_back(std::move(event));
    }
    return lines;
}

}  // namespace yolsim
