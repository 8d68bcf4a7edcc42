#include "platform/core/event_log.h"

#include "platform/core/clock.h"

namespace platform {

EventLog::EventLog(std::string name, Clock& clock) : name_(std::move(name)), clock_(clock) {}

void EventLog::Write(EventLogEntry entry) {
    entry.timeMs = clock_.Now();
    std::shared_ptr<const Listener> listener;
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
        listener = listener_;
    }
    if (listener)
        (*listener)(entry);
}

void EventLog::SetListener(Listener listener) {
    std::lock_guard lock(mutex_);
    listener_ = listener ? std::make_shared<const Listener>(std::move(listener)) : nullptr;
}

std::vector<EventLogEntry> EventLog::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<EventLogEntry> EventLog::EntriesFrom(std::string_view source) const {
    std::lock_guard lock(mutex_);
    std::vector<EventLogEntry> found;
    for (const EventLogEntry& entry : entries_) {
        if (entry.source == source) {
            found.push_back(entry);
        }
    }
    return found;
}

void EventLog::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace platform
