#include "platform/sound/sound_log.h"

namespace platform {

SoundLog::SoundLog(Machine&) {}

void SoundLog::Add(SoundEntry entry) {
    std::shared_ptr<const Listener> listener;
    {
        std::lock_guard lock(mutex_);
        if (entries_.size() >= kKept) {
            entries_.erase(entries_.begin(), entries_.begin() + kKept / 2);
        }
        entries_.push_back(entry);
        listener = listener_;
    }
    if (listener) {
        (*listener)(entry);
    }
}

std::vector<SoundEntry> SoundLog::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

void SoundLog::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void SoundLog::SetListener(Listener listener) {
    std::lock_guard lock(mutex_);
    listener_ = listener ? std::make_shared<const Listener>(std::move(listener)) : nullptr;
}

}  // namespace platform
