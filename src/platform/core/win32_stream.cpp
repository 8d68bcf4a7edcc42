#include "platform/core/win32_stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace platform::win32 {

namespace {

// The stream's bytes: a copy of the global block's taken when it is made (the block is freed with
// the stream when asked), or bytes of its own.
class MemoryStream final : public IStream {
  public:
    MemoryStream(HGLOBAL block, bool freeBlock) : block_(block), freeBlock_(freeBlock) {
        const auto* start = static_cast<const std::byte*>(GlobalLock(block));
        bytes_.assign(start, start + GlobalSize(block));
    }
    explicit MemoryStream(std::vector<std::byte> bytes) : bytes_(std::move(bytes)) {}

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
        if (buffer == nullptr && count != 0) {
            return E_POINTER;
        }
        const std::size_t available = bytes_.size() - std::min(position_, bytes_.size());
        const std::size_t copied = std::min<std::size_t>(count, available);
        if (copied != 0) {
            std::memcpy(buffer, bytes_.data() + position_, copied);
        }
        position_ += copied;
        if (read != nullptr) {
            *read = static_cast<ULONG>(copied);
        }
        return copied == count ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
        if (buffer == nullptr && count != 0) {
            return E_POINTER;
        }
        if (position_ + count > kMaxGlobalBlock) {
            return E_OUTOFMEMORY;
        }
        if (bytes_.size() < position_ + count) {
            bytes_.resize(position_ + count);
        }
        if (count != 0) {
            std::memcpy(bytes_.data() + position_, buffer, count);
        }
        position_ += count;
        if (written != nullptr) {
            *written = count;
        }
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        std::int64_t base = 0;
        switch (origin) {
            case STREAM_SEEK_SET:
                break;
            case STREAM_SEEK_CUR:
                base = static_cast<std::int64_t>(position_);
                break;
            case STREAM_SEEK_END:
                base = static_cast<std::int64_t>(bytes_.size());
                break;
            default:
                return STG_E_INVALIDFUNCTION;
        }
        const std::int64_t target = base + move.QuadPart;
        if (move.QuadPart < -base || target < 0 ||
            static_cast<std::uint64_t>(target) > kMaxGlobalBlock) {
            return STG_E_INVALIDFUNCTION;
        }
        position_ = static_cast<std::size_t>(target);
        if (position != nullptr) {
            position->QuadPart = position_;
        }
        return S_OK;
    }

  private:
    ~MemoryStream() override {
        if (freeBlock_) {
            GlobalFree(block_);
        }
    }

    HGLOBAL block_ = nullptr;
    bool freeBlock_ = false;
    std::vector<std::byte> bytes_;
    std::size_t position_ = 0;
    std::atomic<ULONG> references_{1};
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream) {
    if (stream == nullptr) {
        return E_INVALIDARG;
    }
    *stream = nullptr;
    if (block == nullptr) {
        *stream = new (std::nothrow) MemoryStream(std::vector<std::byte>{});
        return *stream != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    if (GlobalLock(block) == nullptr) {
        return E_INVALIDARG;
    }
    *stream = new (std::nothrow) MemoryStream(block, deleteOnRelease != FALSE);
    return *stream != nullptr ? S_OK : E_OUTOFMEMORY;
}

IStream* SHCreateMemStream(const BYTE* bytes, UINT size) {
    if (bytes == nullptr && size != 0) {
        return nullptr;
    }
    const auto* start = reinterpret_cast<const std::byte*>(bytes);
    return new (std::nothrow) MemoryStream(std::vector<std::byte>(start, start + size));
}

}  // namespace platform::win32
