#include "platform/core/win32_memory.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"

namespace platform::win32 {

namespace {

// The live blocks of one machine.
class GlobalBlocks {
  public:
    explicit GlobalBlocks(Machine&) {}

    void* Add(SIZE_T bytes, bool zero) {
        std::unique_ptr<std::byte[]> data(new (std::nothrow) std::byte[bytes == 0 ? 1 : bytes]);
        if (data == nullptr) {
            return nullptr;
        }
        if (zero) {
            std::memset(data.get(), 0, bytes == 0 ? 1 : bytes);
        }
        void* address = data.get();
        std::lock_guard lock(mutex_);
        blocks_.emplace(address, Block{std::move(data), bytes});
        return address;
    }
    bool Has(void* address) const {
        std::lock_guard lock(mutex_);
        return blocks_.count(address) != 0;
    }
    SIZE_T Size(void* address) const {
        std::lock_guard lock(mutex_);
        const auto found = blocks_.find(address);
        return found != blocks_.end() ? found->second.size : 0;
    }
    bool Remove(void* address) {
        std::lock_guard lock(mutex_);
        return blocks_.erase(address) == 1;
    }

  private:
    struct Block {
        std::unique_ptr<std::byte[]> data;
        SIZE_T size;
    };
    mutable std::mutex mutex_;
    std::map<void*, Block> blocks_;
};

GlobalBlocks& Blocks() {
    return ThisMachine().Component<GlobalBlocks>();
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if ((flags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* block =
        bytes <= kMaxGlobalBlock ? Blocks().Add(bytes, (flags & GMEM_ZEROINIT) != 0) : nullptr;
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return block;
}

void* GlobalLock(HGLOBAL block) {
    if (!Blocks().Has(block)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return block;
}

BOOL GlobalUnlock(HGLOBAL block) {
    if (!Blocks().Has(block)) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return FALSE;  // no lock is left: the block is unlocked
}

SIZE_T GlobalSize(HGLOBAL block) {
    return Blocks().Size(block);
}

HGLOBAL GlobalFree(HGLOBAL block) {
    if (block == nullptr || Blocks().Remove(block)) {
        return nullptr;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return block;
}

}  // namespace platform::win32
