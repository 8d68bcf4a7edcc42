#pragma once
// The machine's table of handles (Win32 HANDLE and HKEY values) to shared objects of any kind.
// Values are never reused, so a closed handle stays invalid. Each handle belongs to the process of
// the thread that opened it, and a program's handles close when it ends.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeindex>

#include "platform/core/sync.h"

namespace platform {

// An object that must act when a handle to it is closed, not only when its last reference goes
// (a file whose pending reads complete when its handle closes). Called once per closed handle,
// outside the table's lock.
class HandleCloseListener {
  public:
    virtual ~HandleCloseListener() = default;
    virtual void OnHandleClosed() = 0;
};

class HandleTable {
  public:
    template <class T>
    std::uintptr_t Insert(std::shared_ptr<T> object) {
        std::shared_ptr<Waitable> waitable;
        if constexpr (std::is_base_of_v<Waitable, T>) {
            waitable = object;
        }
        std::shared_ptr<HandleCloseListener> listener;
        if constexpr (std::is_base_of_v<HandleCloseListener, T>) {
            listener = object;
        }
        return InsertEntry(
            Entry{std::static_pointer_cast<void>(object), typeid(T), waitable, listener, 0});
    }

    // The object behind a handle when it is of type T exactly; null otherwise.
    template <class T>
    std::shared_ptr<T> Get(std::uintptr_t handle) const {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(handle);
        if (it == entries_.end() || it->second.type != std::type_index(typeid(T))) {
            return nullptr;
        }
        return std::static_pointer_cast<T>(it->second.object);
    }

    // The waitable object behind a handle, whatever its kind; null when it cannot be waited on.
    std::shared_ptr<Waitable> GetWaitable(std::uintptr_t handle) const;
    bool Close(std::uintptr_t handle);
    // Closes every handle the process opened; returns how many.
    std::size_t CloseAllOf(std::uint32_t processId);
    std::size_t Count() const;

  private:
    struct Entry {
        std::shared_ptr<void> object;
        std::type_index type;
        std::shared_ptr<Waitable> waitable;
        std::shared_ptr<HandleCloseListener> listener;
        std::uint32_t owner;  // process id
    };
    static void Closed(Entry& entry);
    std::uintptr_t InsertEntry(Entry entry);

    mutable std::mutex mutex_;
    std::uintptr_t next_ = 0x100;
    std::map<std::uintptr_t, Entry> entries_;
};

}  // namespace platform
