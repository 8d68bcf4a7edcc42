/*
 * Installs the scenario's known services on the simulated machine and replays its timeline.
 * Service starts and power steps are merged into one list sorted by time. Apply, called with the
 * current time, takes each step now due and returns when it should be called next. Each step taken
 * is passed to the say callback as an EventLine, and EventLogLine turns system event log entries
 * into the same kind of line. Power steps also run the clock until idle, so the services'
 * reactions land before the next step.
 */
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

// Ties a service name to its program image and to the entry point the service manager runs for it.
struct KnownService {
    const char* name;
    const char* image;
    int (*main)();
};

// Lambdas without captures convert to the plain function pointers that main holds; each entry
// point is called with null arguments and zero.
constexpr KnownService kServices[] = {
    {rayminder::kServiceName, rayminder::kImageName,
     [] { return rayminder::WinMain(nullptr, nullptr, nullptr, 0); }},
    {napwatch::kServiceName, napwatch::kImageName,
     [] { return napwatch::WinMain(nullptr, nullptr, nullptr, 0); }},
    {linkfitter::kServiceName, linkfitter::kImageName, [] { return linkfitter::main(); }},
};

// Exact, case-sensitive match of the scenario's name against the table; nullptr for a name not in
// it.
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
    // The manager's result code is returned as is; the constructor treats anything but
    // ERROR_SUCCESS as refused.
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
                           std::int64_t startUs, std::function<void()> afterResume,
                           std::function<void(const EventLine&)> say)
    : machine_(machine),
      startUs_(startUs),
      afterResume_(std::move(afterResume)),
      say_(std::move(say)) {
    auto& manager = machine.Component<platform::services::ServiceManager>();
    for (const ServiceStart& service : scenario.services) {
        const KnownService* known = FindService(service.name);
        // An unknown name or a failed install leaves the service out of steps_, so it is never
        // started.
        if (known == nullptr || Install(manager, *known) != platform::win32::ERROR_SUCCESS)
            continue;  // refused (the reader knows the names); its start says so
        // The power field means nothing for a service step; the non-null service pointer is what
        // marks it.
        steps_.push_back({service.tMs, &service, PowerAction::Suspend});
    }
    // Power steps are appended after all services, and the stable sort keeps each group's scenario
    // order among equal times.
    for (const PowerStep& power : scenario.powerSteps)
        steps_.push_back({power.tMs, nullptr, power.action});
    // At one moment the services start before the machine sleeps or wakes.
    std::stable_sort(steps_.begin(), steps_.end(),
                     [](const Step& a, const Step& b) { return a.tMs < b.tMs; });
}

std::int64_t ServiceSteps::Apply(std::int64_t nowUs, std::int64_t otherwise) {
    auto due = [this](const Step& step) {
        // Step times are milliseconds after the start of play; startUs_ 5000000 and tMs 1500 give
        // 6500000 us.
        return startUs_ + static_cast<std::int64_t>(step.tMs) * 1000;
    };
    // next_ moves past a step before Take runs it, so each step is taken at most once and in
    // sorted order.
    while (next_ < steps_.size() && due(steps_[next_]) <= nowUs)
        Take(steps_[next_++]);
    // With steps left, the caller's next wake-up is pulled earlier to the next step's due time;
    // otherwise its own value stands.
    return next_ < steps_.size() ? std::min(otherwise, due(steps_[next_])) : otherwise;
}

void ServiceSteps::Take(const Step& step) {
    EventLine line;
    if (step.service != nullptr) {
        const std::uint32_t error =
            machine_.Component<platform::services::ServiceManager>().Start(step.service->name);
        line.fields["service"] = step.service->name;
        line.fields["start"] = error;
        line.text = "service " + step.service->name + " start " +
                    (error == 0 ? std::string("ok") : "error " + std::to_string(error));
        say_(line);
        return;
    }
    // Said before it is taken: what the sleep or the wake makes the programs do follows it.
    const bool suspend = step.power == PowerAction::Suspend;
    line.fields["power"] = suspend ? "suspend" : "resume";
    line.text = std::string("power ") + (suspend ? "suspend" : "resume");
    say_(line);
    auto& power = machine_.Component<platform::power::MachinePower>();
    if (suspend)
        power.Suspend();
    else
        power.Resume();
    // The services on the machine's power broadcasts have done their part by now.
    machine_.Clock().RunUntilIdle();
    // afterResume_ runs only after a wake, once the clock is idle, and is skipped when empty.
    if (!suspend && afterResume_)
        afterResume_();
}

EventLine EventLogLine(const std::string& log, const platform::EventLogEntry& entry) {
    std::string text;
    // Insertion strings are joined with single spaces; an entry with none gives an empty text, so
    // the line ends in a colon and a space.
    for (const std::string& part : entry.strings)
        text += (text.empty() ? "" : " ") + part;
    EventLine line;
    line.fields["event_log"] = log;
    line.fields["source"] = entry.source;
    line.fields["event_id"] = entry.eventId;
    line.fields["type"] = TypeName(entry.type);
    line.fields["text"] = text;
    line.text = "event " + entry.source + " " + TypeName(entry.type) + ": " + text;
    return line;
}

}  // namespace yolsim
