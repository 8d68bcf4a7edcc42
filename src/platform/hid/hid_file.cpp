#include "platform/hid/hid_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/hid/hid_class.h"

namespace platform::hid {

using namespace platform::win32;

HidFile::HidFile(std::shared_ptr<HidCollection> collection, DWORD access, bool overlapped,
                 Clock& clock)
    : collection_(std::move(collection)),
      access_(access),
      overlapped_(overlapped),
      reportLength_(collection_->InputLength()),
      arrived_(clock, EventType::AutoReset) {
    ring_.assign(std::size_t{capacity_} * reportLength_, 0);
}

HidFile::~HidFile() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    CompletePending(kernel::STATUS_CANCELLED);
}

bool HidFile::CanRead() const {
    return (access_ & (GENERIC_READ | FILE_READ_DATA)) != 0 && reportLength_ > 0;
}

void HidFile::Finish(PendingRead& read, NTSTATUS status, DWORD bytes) {
    // The caller may be polling the OVERLAPPED from another thread: the status goes last.
    std::atomic_ref<ULONG_PTR>(read.overlapped->InternalHigh).store(bytes);
    std::atomic_ref<ULONG_PTR>(read.overlapped->Internal)
        .store(static_cast<ULONG_PTR>(static_cast<std::uint32_t>(status)),
               std::memory_order_release);
    if (read.event)
        read.event->Set();
}

std::uint32_t HidFile::CopyQueuedLocked(std::uint8_t* buffer, DWORD length) {
    std::uint32_t copied = 0;
    while (count_ > 0 && (copied + 1) * reportLength_ <= length) {
        std::memcpy(buffer + copied * reportLength_, &ring_[head_ * reportLength_], reportLength_);
        head_ = (head_ + 1) % capacity_;
        --count_;
        ++copied;
    }
    return copied;
}

NTSTATUS HidFile::Read(std::uint8_t* buffer, DWORD length, OVERLAPPED* overlapped,
                       std::shared_ptr<Event> event, DWORD* bytes) {
    if (bytes != nullptr)
        *bytes = 0;
    if (!CanRead())
        return kernel::STATUS_ACCESS_DENIED;
    if (buffer == nullptr || length < reportLength_)
        return kernel::STATUS_INVALID_BUFFER_SIZE;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (closed_ || collection_->IsGone())
                return kernel::STATUS_DEVICE_NOT_CONNECTED;
            if (count_ > 0) {
                const DWORD got =
                    static_cast<DWORD>(CopyQueuedLocked(buffer, length) * reportLength_);
                if (bytes != nullptr)
                    *bytes = got;
                if (overlapped != nullptr) {
                    PendingRead done{buffer, length, overlapped, event};
                    Finish(done, kernel::STATUS_SUCCESS, got);
                }
                return kernel::STATUS_SUCCESS;
            }
            if (overlapped != nullptr) {
                std::atomic_ref<ULONG_PTR>(overlapped->InternalHigh).store(0);
                std::atomic_ref<ULONG_PTR>(overlapped->Internal)
                    .store(static_cast<ULONG_PTR>(kernel::STATUS_PENDING));
                if (event)
                    event->Reset();
                pending_.push_back(PendingRead{buffer, length, overlapped, std::move(event)});
                return kernel::STATUS_PENDING;
            }
        }
        arrived_.Wait(kInfinite);
    }
}

void HidFile::Push(const std::uint8_t* report, std::size_t length) {
    if (sink_) {  // fixed before the reader was attached: no lock, no copy
        sink_(report, length);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        const std::size_t n = std::min(length, reportLength_);
        if (count_ == capacity_) {  // full: the oldest report makes room
            head_ = (head_ + 1) % capacity_;
            --count_;
        }
        std::uint8_t* slot = &ring_[((head_ + count_) % capacity_) * reportLength_];
        std::memcpy(slot, report, n);
        std::memset(slot + n, 0, reportLength_ - n);
        ++count_;
        if (!pending_.empty()) {
            PendingRead read = pending_.front();
            pending_.pop_front();
            const DWORD got =
                static_cast<DWORD>(CopyQueuedLocked(read.buffer, read.length) * reportLength_);
            Finish(read, kernel::STATUS_SUCCESS, got);
        } else {
            arrived_.Set();
        }
    }
}

void HidFile::CompletePending(NTSTATUS status) {
    std::deque<PendingRead> ended;
    {
        std::lock_guard lock(mutex_);
        ended.swap(pending_);
    }
    for (PendingRead& r : ended)
        Finish(r, status, 0);
    arrived_.Set();
}

void HidFile::SetSink(std::function<void(const std::uint8_t*, std::size_t)> sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

bool HidFile::SetInputBuffers(std::uint32_t count) {
    if (count < 2 || count > kMaxInputBuffers)
        return false;
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> ring(std::size_t{count} * reportLength_, 0);
    std::uint32_t kept = 0;
    // Keep the newest reports that fit.
    while (count_ > count) {
        head_ = (head_ + 1) % capacity_;
        --count_;
    }
    while (count_ > 0) {
        std::memcpy(&ring[kept * reportLength_], &ring_[head_ * reportLength_], reportLength_);
        head_ = (head_ + 1) % capacity_;
        --count_;
        ++kept;
    }
    ring_.swap(ring);
    capacity_ = count;
    head_ = 0;
    count_ = kept;
    return true;
}

std::uint32_t HidFile::InputBuffers() const {
    std::lock_guard lock(mutex_);
    return capacity_;
}

}  // namespace platform::hid
