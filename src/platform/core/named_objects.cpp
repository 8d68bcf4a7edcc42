#include "platform/core/named_objects.h"

namespace platform {

NamedObjects::NamedObjects(Clock& clock) : clock_(clock) {}

template <class T, class Make>
NamedObject<T> NamedObjects::CreateOrOpen(const std::string& name, Make make) {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(name);
    if (it != objects_.end()) {
        if (std::shared_ptr<Waitable> existing = it->second.lock()) {
            return {std::dynamic_pointer_cast<T>(existing), true};
        }
    }
    std::erase_if(objects_, [](const auto& entry) { return entry.second.expired(); });
    std::shared_ptr<T> created = make();
    objects_[name] = created;
    return {created, false};
}

NamedObject<Mutex> NamedObjects::CreateNamedMutex(const std::string& name, bool initiallyOwned) {
    return CreateOrOpen<Mutex>(name,
                               [&] { return std::make_shared<Mutex>(clock_, initiallyOwned); });
}

NamedObject<Event> NamedObjects::CreateNamedEvent(const std::string& name, EventType type,
                                                  bool initiallySignaled) {
    return CreateOrOpen<Event>(
        name, [&] { return std::make_shared<Event>(clock_, type, initiallySignaled); });
}

std::shared_ptr<Waitable> NamedObjects::Find(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(name);
    return it == objects_.end() ? nullptr : it->second.lock();
}

}  // namespace platform
