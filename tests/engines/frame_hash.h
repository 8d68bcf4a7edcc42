// The golden checks hash everything a frame leaves behind and compare with recorded values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace enginetest {

// FNV-1a, 64 bit.
class Hash {
  public:
    void Add(const void* data, std::size_t bytes) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < bytes; ++i) {
            value_ = (value_ ^ p[i]) * 0x100000001b3ull;
        }
    }
    std::uint64_t Value() const { return value_; }

  private:
    std::uint64_t value_ = 0xcbf29ce484222325ull;
};

}  // namespace enginetest
