// MD5 message digest (RFC 1321).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace devicelib {

inline constexpr std::size_t kMd5DigestBytes = 16;
using Md5Digest = std::array<std::uint8_t, kMd5DigestBytes>;

class CMD5 {
  public:
    CMD5() { Reset(); }
    virtual ~CMD5() = default;

    void Reset();
    void Update(std::span<const std::uint8_t> data);
    // Pads, appends the bit length and returns the digest; the object starts afresh afterwards.
    Md5Digest Final();

    static Md5Digest Of(std::span<const std::uint8_t> data) {
        CMD5 md5;
        md5.Update(data);
        return md5.Final();
    }

  private:
    void Transform(const std::uint8_t* block);

    std::array<std::uint32_t, 4> state_{};
    std::uint64_t byteCount_ = 0;
    std::array<std::uint8_t, 64> buffer_{};
};

}  // namespace devicelib
