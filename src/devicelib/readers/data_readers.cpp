// The readers on the caller's handle that hand over what they read: the debug reader (whole
// 2048-byte reads), the IR debug slots (the slot's read length, with its context) and the
// touch-data slots (touch records parsed from each read).
#include <cstring>

#include "devicelib/discovery/interface_walk.h"
#include "devicelib/readers/read_cycle.h"
#include "devicelib/readers/reader_exports.h"
#include "devicelib/readers/reader_state.h"
#include "devicelib/readers/report_parsing.h"
#include "yol/product_ids.h"

namespace devicelib::readers {

using namespace platform::win32;

namespace {

// The buffer size for debug and IR debug reads; IR registration rejects read lengths above it.
constexpr DWORD kBufferLength = 2048;
// Buffer capacity for touch-data reads; products other than the standard one read all 64 bytes.
constexpr DWORD kTouchBufferLength = 64;
// The size of one StandardPointReport, as reader_reports.h asserts.
constexpr DWORD kStandardReadLength = 47;

// Either null or INVALID_HANDLE_VALUE makes a registration return 0.
bool IsValidHandle(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Reads until the run stops, handing each completed read to `handle`.
template <class Run, class Handle>
void ReadLoop(Run& run, HANDLE device, std::uint8_t* buffer, DWORD capacity, DWORD length,
              Handle&& handle) {
    // Each thread owns its cycle; without its event the thread ends without reading.
    ReadCycle cycle;
    if (!cycle.Valid()) {
        return;
    }
    // The same run flag ends the outer loop and a pending read's wait, so a stop is noticed within
    // one 60 ms slice.
    auto keepWaiting = [&run] { return run.Running(); };
    while (run.Running()) {
        const auto bytes = cycle.Read(device, buffer, capacity, length, keepWaiting, [] {});
        // nullopt means the run stopped or the wait failed; the thread then returns, and its start
        // routine signals the exit event.
        if (!bytes) {
            return;
        }
        // The count is clamped to the capacity: a reported 3000 would be passed on as 2048.
        handle(std::min<DWORD>(*bytes, capacity));
    }
}

}  // namespace

// The run is shared by the registration and its thread; the callback is atomic because StopAndFree
// clears it while the thread may load it.
class DebugRun : public ReaderRun {
  public:
    HANDLE device = nullptr;
    std::atomic<DebugDataCallback> callback{nullptr};
    std::uint8_t buffer[kBufferLength] = {};
};

class IRDebugRun : public ReaderRun {
  public:
    HANDLE device = nullptr;
    DWORD readLength = 0;
    void* context = nullptr;
    std::atomic<IRDebugCallback> callback{nullptr};
    std::uint8_t buffer[kBufferLength] = {};
};

class TouchDataRun : public ReaderRun {
  public:
    HANDLE device = nullptr;
    std::atomic<TouchRecordCallback> callback{nullptr};
    TouchDataParser parser;
    std::uint8_t buffer[kTouchBufferLength] = {};

    // The parser calls this through the RecordSink once per parsed record; the gate keeps any
    // record from reaching the caller after Stop returned.
    void Deliver(yol::TouchRecord& record) {
        CallIfRunning([&] {
            if (auto call = callback.load()) {
                call(&record);
            }
        });
    }
};

namespace {

// The caller gets only the buffer pointer, not the byte count; since each read clears the buffer
// first, bytes past the data read are zero.
DWORD DebugReportReaderProc(std::shared_ptr<ReaderRun> shared) {
    auto& run = static_cast<DebugRun&>(*shared);
    ReadLoop(run, run.device, run.buffer, kBufferLength, kBufferLength, [&run](DWORD) {
        run.CallIfRunning([&run] {
            if (auto call = run.callback.load()) {
                call(run.buffer);
            }
        });
    });
    return 0;
}

// Reads the slot's registered length and passes the slot's context and the clamped byte count with
// each buffer.
DWORD IRDebugDataReceivedThreadProc(std::shared_ptr<ReaderRun> shared) {
    auto& run = static_cast<IRDebugRun&>(*shared);
    ReadLoop(run, run.device, run.buffer, kBufferLength, run.readLength, [&run](DWORD bytes) {
        run.CallIfRunning([&run, bytes] {
            if (auto call = run.callback.load()) {
                call(run.context, run.buffer, bytes);
            }
        });
    });
    return 0;
}

DWORD TouchDataReceivedThreadProc(std::shared_ptr<ReaderRun> shared) {
    auto& run = static_cast<TouchDataRun&>(*shared);
    // The product id is read once per thread; if the identity cannot be read, the full 64 bytes
    // are requested.
    const auto identity = ReadDeviceIdentity(run.device);
    const DWORD length = identity && identity->productId == yol::kStandardProductId
                             ? kStandardReadLength
                             : kTouchBufferLength;
    // The lambda captures nothing and recovers the run from the self pointer stored beside it.
    const RecordSink sink{[](void* self, yol::TouchRecord& record) {
                              static_cast<TouchDataRun*>(self)->Deliver(record);
                          },
                          &run};
    // Capacity stays 64 even for 47-byte reads, so all 64 bytes are cleared before each read.
    ReadLoop(run, run.device, run.buffer, kTouchBufferLength, length,
             [&](DWORD bytes) { run.parser.ParseTouchDataReport(Bytes(run.buffer, bytes), sink); });
    return 0;
}

// Stops a slot's reader and frees the slot.
template <class Run>
void StopAndFree(std::shared_ptr<Run>& slot) {
    // Moving out empties the slot at once so it can be registered again, while the local share
    // keeps the run alive through Stop.
    auto run = std::move(slot);
    run->Stop();
    // Cleared after Stop, so a thread that outlived the stop wait finds no callback to load.
    run->callback = nullptr;
}

}  // namespace

}  // namespace devicelib::readers

using namespace devicelib::readers;

std::int32_t Yol_RegisterDebugCallback(YolReaderHandle handle, DebugDataCallback callback) {
    if (!IsValidHandle(handle)) {
        return 0;
    }
    ProcessReaders& readers = ThisProcessReaders();
    RegistrationLock lock(readers);
    // Only one debug reader per process; a second registration returns 0 until the first is
    // unregistered.
    if (readers.debug != nullptr) {
        return 0;
    }
    auto run = std::make_shared<DebugRun>();
    run->device = handle;
    run->callback = callback;
    // If the start fails, the run is dropped here and the field stays null.
    if (!ReaderRun::Start(run, &DebugReportReaderProc)) {
        return 0;
    }
    // The field is set only after the thread has started, under the lock, so no other registration
    // sees a half-made reader.
    readers.debug = std::move(run);
    return 1;
}

std::int32_t Yol_UnRegisterDebugCallback() {
    ProcessReaders& readers = ThisProcessReaders();
    RegistrationLock lock(readers);
    if (readers.debug == nullptr) {
        return 0;
    }
    StopAndFree(readers.debug);
    return 1;
}

std::int32_t IR_RegisterDebugCallback(YolReaderHandle handle, IRDebugCallback callback,
                                      std::uint32_t readLength, void* context, std::int32_t slot) {
    // A read longer than the buffer would be written past it.
    if (slot < 0 || slot >= kIRDebugSlots || !IsValidHandle(handle) || readLength == 0 ||
        readLength > kBufferLength) {
        return 0;
    }
    ProcessReaders& readers = ThisProcessReaders();
    RegistrationLock lock(readers);
    // slot was range-checked above, so the index is within 0..10.
    auto& entry = readers.irDebug[static_cast<std::size_t>(slot)];
    if (entry != nullptr) {
        return 0;
    }
    auto run = std::make_shared<IRDebugRun>();
    run->device = handle;
    run->readLength = readLength;
    run->context = context;
    run->callback = callback;
    // If the start fails, the slot stays null and may be registered again.
    if (!ReaderRun::Start(run, &IRDebugDataReceivedThreadProc)) {
        return 0;
    }
    entry = std::move(run);
    return 1;
}

std::int32_t IR_UnRegisterDebugCallback(std::int32_t slot) {
    if (slot < 0 || slot >= kIRDebugSlots) {
        return 0;
    }
    ProcessReaders& readers = ThisProcessReaders();
    RegistrationLock lock(readers);
    auto& entry = readers.irDebug[static_cast<std::size_t>(slot)];
    if (entry == nullptr) {
        return 0;
    }
    StopAndFree(entry);
    return 1;
}

std::int32_t Yol_RegisterTouchDataCallback(YolReaderHandle handle, TouchRecordCallback callback,
                                           std::int32_t slot) {
    // Slots run 0..63; anything outside that range, or a missing handle, returns 0 before the lock
    // is taken.
    if (slot < 0 || slot >= kTouchDataSlots || !IsValidHandle(handle)) {
        return 0;
    }
    ProcessReaders& readers = ThisProcessReaders();
    RegistrationLock lock(readers);
    auto& entry = readers.touchData[static_cast<std::size_t>(slot)];
    if (entry != nullptr) {
        return 0;
    }
    auto run = std::make_shared<TouchDataRun>();
    run->device = handle;
    run->callback = callback;
    // If the start fails, the slot stays null.
    if (!ReaderRun::Start(run, &TouchDataReceivedThreadProc)) {
        return 0;
    }
    entry = std::move(run);
    return 1;
}

std::int32_t Yol_UnRegisterTouchDataCallback(std::int32_t slot) {
    if (slot < 0 || slot >= kTouchDataSlots) {
        return 0;
    }
    ProcessReaders& readers = ThisProcessReaders();
    RegistrationLock lock(readers);
    auto& entry = readers.touchData[static_cast<std::size_t>(slot)];
    if (entry == nullptr) {
        return 0;
    }
    StopAndFree(entry);
    return 1;
}
