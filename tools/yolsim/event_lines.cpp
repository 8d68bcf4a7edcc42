#include "event_lines.h"

#include "platform/sound/sound_log.h"
#include "program_runs.h"
#include "service_runs.h"

namespace yolsim {

EventLines::EventLines(platform::Machine& machine, ReportPrinter& printer)
    : machine_(machine), printer_(printer) {
    machine.Component<platform::SoundLog>().SetListener([this](const platform::SoundEntry& sound) {
        const EventLine line = SoundLine(sound);
        printer_.PrintLine(sound.timeMs, line.fields, line.text);
    });
    platform::EventLog& log = machine.SystemEventLog();
    log.SetListener([this, name = log.Name()](const platform::EventLogEntry& entry) {
        const EventLine line = EventLogLine(name, entry);
        printer_.PrintLine(entry.timeMs, line.fields, line.text);
    });
}

EventLines::~EventLines() {
    Stop();
}

void EventLines::WatchDevice(const std::shared_ptr<platform::hid::HidDevice>& device,
                             const std::string& name) {
    if (!device)
        return;
    watched_.push_back(device);
    device->SetFeatureWriteListener([this, name](const platform::hid::FeatureWrite& write) {
        // Told once the driver has answered: now, which no line printed already is after.
        if (const auto line = OrientationLine(name, write))
            printer_.PrintLine(machine_.Clock().Now(), line->fields, line->text);
    });
}

void EventLines::Stop() {
    machine_.Component<platform::SoundLog>().SetListener({});
    machine_.SystemEventLog().SetListener({});
    for (const auto& watched : watched_)
        if (const auto device = watched.lock())
            device->SetFeatureWriteListener({});
    watched_.clear();
}

}  // namespace yolsim
