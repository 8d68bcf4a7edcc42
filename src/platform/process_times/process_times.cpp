#include "platform/process_times/process_times.h"

#include "platform/core/machine.h"

namespace platform {

ProcessTimes::ProcessTimes(Machine& machine) : machine_(machine) {
    times_[0].name = "System Idle Process";
}

void ProcessTimes::Charge(std::uint32_t processId, std::uint64_t userTime,
                          std::uint64_t kernelTime) {
    std::lock_guard lock(mutex_);
    Times& t = times_[processId];
    t.user += userTime;
    t.kernel += kernelTime;
}

void ProcessTimes::Set(std::uint32_t processId, std::uint64_t userTime, std::uint64_t kernelTime) {
    std::lock_guard lock(mutex_);
    Times& t = times_[processId];
    t.user = userTime;
    t.kernel = kernelTime;
}

void ProcessTimes::SetName(std::uint32_t processId, std::string imageName) {
    std::lock_guard lock(mutex_);
    times_[processId].name = std::move(imageName);
}

void ProcessTimes::Remove(std::uint32_t processId) {
    std::lock_guard lock(mutex_);
    times_.erase(processId);
}

std::vector<ProcessTimeEntry> ProcessTimes::Snapshot() const {
    std::map<std::uint32_t, ProcessTimeEntry> list;
    for (const std::shared_ptr<Process>& p : machine_.Processes()) {
        list[p->Id()] = ProcessTimeEntry{p->Id(), p->Name(), 0, 0, 1};
    }
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, t] : times_) {
            ProcessTimeEntry& e = list[id];
            e.processId = id;
            if (!t.name.empty()) {
                e.imageName = t.name;
            }
            e.userTime = t.user;
            e.kernelTime = t.kernel;
        }
    }
    std::vector<ProcessTimeEntry> out;
    out.reserve(list.size());
    for (auto& [id, e] : list) {
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace platform
