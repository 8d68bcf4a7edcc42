// One open handle on a HID collection: its queue of input reports and its pending reads.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/sync.h"
#include "platform/core/win32_types.h"
#include "platform/kernel/ntstatus.h"

namespace platform::hid {

class HidCollection;
using kernel::NTSTATUS;

class HidFile {
  public:
    // Reports kept for a reader that does not keep up; older ones are dropped first.
    static constexpr std::uint32_t kDefaultInputBuffers = 32;
    static constexpr std::uint32_t kMaxInputBuffers = 512;

    HidFile(std::shared_ptr<HidCollection> collection, win32::DWORD access, bool overlapped,
            Clock& clock);
    ~HidFile();  // completes pending reads as cancelled
    HidFile(const HidFile&) = delete;
    HidFile& operator=(const HidFile&) = delete;

    const std::shared_ptr<HidCollection>& Collection() const { return collection_; }
    bool CanRead() const;
    bool IsOverlapped() const { return overlapped_; }

    // Copies as many whole queued reports as fit. With none queued: an overlapped read pends
    // (STATUS_PENDING, completed later through the OVERLAPPED and its event); a plain read waits.
    NTSTATUS Read(std::uint8_t* buffer, win32::DWORD length, win32::OVERLAPPED* overlapped,
                  std::shared_ptr<Event> event, win32::DWORD* bytes);

    // A report for this reader (length at most the collection's input length).
    void Push(const std::uint8_t* report, std::size_t length);
    // Ends every pending read with the status (cancel, close, removal).
    void CompletePending(NTSTATUS status);
    // For readers inside the system: reports go to the sink instead of the queue. Set before
    // the reader is attached to its collection; it does not change afterwards.
    void SetSink(std::function<void(const std::uint8_t*, std::size_t)> sink);

    bool SetInputBuffers(std::uint32_t count);
    std::uint32_t InputBuffers() const;

  private:
    struct PendingRead {
        std::uint8_t* buffer;
        win32::DWORD length;
        win32::OVERLAPPED* overlapped;
        std::shared_ptr<Event> event;
    };

    std::uint32_t CopyQueuedLocked(std::uint8_t* buffer, win32::DWORD length);
    static void Finish(PendingRead& read, NTSTATUS status, win32::DWORD bytes);

    const std::shared_ptr<HidCollection> collection_;
    const win32::DWORD access_;
    const bool overlapped_;
    const std::size_t reportLength_;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> ring_;  // capacity_ slots of reportLength_ bytes
    std::uint32_t capacity_ = kDefaultInputBuffers;
    std::uint32_t head_ = 0, count_ = 0;
    std::deque<PendingRead> pending_;
    Event arrived_;  // wakes a plain (non-overlapped) reader
    bool closed_ = false;
    std::function<void(const std::uint8_t*, std::size_t)> sink_;
};

}  // namespace platform::hid
