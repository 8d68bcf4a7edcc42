// Holds the command exchanges of one device handle for one caller, so that the requests and
// replies of two threads on one device never cross. The lock is a named system mutex per handle
// (handle values are never reused, so the name stays the device's): it is recursive, so a thread
// that already holds its device goes on, and a thread that waits for it waits like any other
// system wait.
#pragma once

namespace devicelib {

class DeviceExchangeLock {
  public:
    explicit DeviceExchangeLock(const void* handle);
    ~DeviceExchangeLock();
    DeviceExchangeLock(const DeviceExchangeLock&) = delete;
    DeviceExchangeLock& operator=(const DeviceExchangeLock&) = delete;

  private:
    void* mutex_;
    bool held_ = false;
};

}  // namespace devicelib
