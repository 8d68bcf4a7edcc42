#pragma once
// The machine's object namespace: named mutexes and events. Names are case-sensitive, as in
// Windows' object namespace; a name lives while some holder keeps its object.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/sync.h"

namespace platform {

template <class T>
struct NamedObject {
    std::shared_ptr<T> object;  // null when the name belongs to an object of another kind
    bool alreadyExisted = false;
};

class NamedObjects {
  public:
    explicit NamedObjects(Clock& clock);

    // An existing mutex of that name is returned as it is (initiallyOwned is then ignored).
    NamedObject<Mutex> CreateNamedMutex(const std::string& name, bool initiallyOwned = false);
    NamedObject<Event> CreateNamedEvent(const std::string& name, EventType type,
                                        bool initiallySignaled = false);
    std::shared_ptr<Waitable> Find(const std::string& name) const;

  private:
    template <class T, class Make>
    NamedObject<T> CreateOrOpen(const std::string& name, Make make);

    Clock& clock_;
    mutable std::mutex mutex_;
    std::map<std::string, std::weak_ptr<Waitable>> objects_;
};

}  // namespace platform
