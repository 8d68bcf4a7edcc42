// Holds the command exchanges of one device for one caller, so that the requests and replies of
// two threads or programs on one controller never cross: the controller keeps a single reply for
// whoever reads first, and its configuration mode is one for all. The lock is a system mutex
// named by the device's vendor and product ids, which every handle on the device and every
// program reads alike (two touchscreens of one model share it, and take turns); a handle whose
// attributes cannot be read gets one of its own. It is recursive, so a thread that already holds
// its device goes on, and a thread that waits for it waits like any other system wait.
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
