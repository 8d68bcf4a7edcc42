#pragma once
// A readable event log: the system log (services' ReportEvent) and the kernel error log
// (drivers' error-log entries) are two instances.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Clock;

struct EventLogEntry {
    std::string source;         // service or driver name
    std::uint32_t eventId = 0;  // event id; for kernel entries the error code
    std::uint32_t status = 0;   // kernel entries: the final status
    std::uint16_t type = 0;     // EVENTLOG_ERROR_TYPE and kin
    std::uint16_t category = 0;
    std::vector<std::string> strings;  // insertion strings
    std::vector<std::uint8_t> data;    // dump data
    std::uint64_t timeMs = 0;          // stamped when written
};

class EventLog {
  public:
    EventLog(std::string name, Clock& clock);

    const std::string& Name() const { return name_; }
    void Write(EventLogEntry entry);
    std::vector<EventLogEntry> Entries() const;
    std::vector<EventLogEntry> EntriesFrom(std::string_view source) const;
    void Clear();

    // Sees each entry as it is written, on the writer's thread, outside the log's lock.
    using Listener = std::function<void(const EventLogEntry&)>;
    void SetListener(Listener listener);

  private:
    const std::string name_;
    Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<EventLogEntry> entries_;
    std::shared_ptr<const Listener> listener_;
};

}  // namespace platform
