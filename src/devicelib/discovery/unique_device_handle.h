// Owns one open collection handle and closes it unless it is handed on.
#pragma once

#include <utility>

namespace devicelib {

class UniqueDeviceHandle {
  public:
    UniqueDeviceHandle() = default;
    explicit UniqueDeviceHandle(void* handle) : handle_(handle) {}
    ~UniqueDeviceHandle() { Reset(); }
    UniqueDeviceHandle(UniqueDeviceHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, Invalid())) {}
    UniqueDeviceHandle& operator=(UniqueDeviceHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, Invalid());
        }
        return *this;
    }
    UniqueDeviceHandle(const UniqueDeviceHandle&) = delete;
    UniqueDeviceHandle& operator=(const UniqueDeviceHandle&) = delete;

    void* Get() const { return handle_; }
    bool Valid() const { return handle_ != Invalid() && handle_ != nullptr; }
    // Gives the handle to the caller, who closes it.
    void* Release() { return std::exchange(handle_, Invalid()); }
    void Reset();

    static void* Invalid();

  private:
    void* handle_ = Invalid();
};

// Opens a collection path for overlapped I/O with shared read and write; on failure writes the
// CreateFile line (path, access mask, error) and gives an invalid handle.
UniqueDeviceHandle OpenCollection(const char* path, unsigned access);

}  // namespace devicelib
