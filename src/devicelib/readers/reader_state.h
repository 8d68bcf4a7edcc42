// The readers of one process (the library keeps one set per program, as a loaded library would):
// one calibration-data reader, one debug reader, eleven IR debug slots, sixty-four touch-data
// slots, the device-notify registration and the button-key reader. Registrations of one process
// are taken one at a time.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "devicelib/readers/reader_exports.h"
#include "devicelib/readers/reader_run.h"

namespace devicelib::readers {

class CalibRun;
class DebugRun;
class IRDebugRun;
class TouchDataRun;

inline constexpr std::int32_t kIRDebugSlots = 11;
inline constexpr std::int32_t kTouchDataSlots = 64;

struct NotifyState {
    DeviceNotifyCallback callback = nullptr;
    YolWindowHandle window = nullptr;
    void* notification = nullptr;
};

struct ProcessReaders {
    ProcessReaders();
    ~ProcessReaders();
    ProcessReaders(const ProcessReaders&) = delete;
    ProcessReaders& operator=(const ProcessReaders&) = delete;

    // Held by registrations and unregistrations (a mutex of the machine: an unregistration
    // waiting for its thread must let the machine's time run), never by a reader thread.
    HANDLE registration = nullptr;
    std::shared_ptr<CalibRun> calib;
    std::uint16_t calibProductId = 0;  // kept from the last registration that could read it
    std::shared_ptr<DebugRun> debug;
    std::array<std::shared_ptr<IRDebugRun>, kIRDebugSlots> irDebug;
    std::array<std::shared_ptr<TouchDataRun>, kTouchDataSlots> touchData;
    // Read by MsgWndProc on the registering thread.
    std::atomic<DeviceNotifyCallback> notifyCallback{nullptr};
    NotifyState notify;
    std::atomic<YolWindowHandle> buttonTarget{nullptr};
    std::atomic<bool> buttonReaderRunning{false};
};

// The calling process's readers; a thread that outlives its caller keeps a share.
std::shared_ptr<ProcessReaders> ShareThisProcessReaders();
ProcessReaders& ThisProcessReaders();

// Holds the process's registration mutex for a registration or unregistration.
class RegistrationLock {
  public:
    explicit RegistrationLock(ProcessReaders& readers);
    ~RegistrationLock();
    RegistrationLock(const RegistrationLock&) = delete;
    RegistrationLock& operator=(const RegistrationLock&) = delete;

  private:
    HANDLE mutex_;
    bool held_;
};

}  // namespace devicelib::readers
