#include "platform/core/handle_table.h"

#include <vector>

#include "platform/core/process.h"
#include "platform/core/thread_binding.h"

namespace platform {

std::uintptr_t HandleTable::InsertEntry(Entry entry) {
    const Process* process = detail::CurrentBinding().process;
    entry.owner = process != nullptr ? process->Id() : 0;
    std::lock_guard lock(mutex_);
    const std::uintptr_t handle = next_;
    next_ += 4;
    entries_.emplace(handle, std::move(entry));
    return handle;
}

std::shared_ptr<Waitable> HandleTable::GetWaitable(std::uintptr_t handle) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(handle);
    return it == entries_.end() ? nullptr : it->second.waitable;
}

bool HandleTable::Close(std::uintptr_t handle) {
    Entry removed{nullptr, typeid(void), nullptr, nullptr, 0};
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(handle);
        if (it == entries_.end()) {
            return false;
        }
        removed = std::move(it->second);
        entries_.erase(it);
    }
    // The object may act and go now, outside the table's lock.
    Closed(removed);
    return true;
}

std::size_t HandleTable::CloseAllOf(std::uint32_t processId) {
    std::vector<Entry> removed;
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.owner == processId) {
                removed.push_back(std::move(it->second));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The objects may act and go now, outside the table's lock.
    for (Entry& entry : removed) {
        Closed(entry);
    }
    return removed.size();
}

void HandleTable::Closed(Entry& entry) {
    if (entry.listener != nullptr) {
        entry.listener->OnHandleClosed();
    }
}

std::size_t HandleTable::Count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace platform
