// AES block cipher (128, 192 and 256-bit keys) in ECB mode over whole buffers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace devicelib {

inline constexpr std::size_t kAesBlockBytes = 16;

// Holds a copy of its key and the output of its last call. The key copy and the expanded key are
// wiped when the object goes away.
class AesCipher {
  public:
    explicit AesCipher(std::span<const std::uint8_t> key);
    ~AesCipher();
    AesCipher(const AesCipher&) = delete;
    AesCipher& operator=(const AesCipher&) = delete;

    // Each block on its own; the input is zero-padded to whole blocks. Nothing when the key is
    // not 16, 24 or 32 bytes long. The returned view lives until the next call.
    std::optional<std::span<const std::uint8_t>> EncryptBuffer(std::span<const std::uint8_t> data);
    std::optional<std::span<const std::uint8_t>> DecryptBuffer(std::span<const std::uint8_t> data);

    static std::size_t PaddedLength(std::size_t length) {
        return (length + kAesBlockBytes - 1) / kAesBlockBytes * kAesBlockBytes;
    }

  private:
    static constexpr std::size_t kMaxRoundKeyBytes = 16 * 15;

    bool ExpandKey();
    void EncryptBlock(std::uint8_t* block) const;
    void DecryptBlock(std::uint8_t* block) const;
    std::optional<std::span<const std::uint8_t>> Process(std::span<const std::uint8_t> data,
                                                         bool encrypt);

    std::vector<std::uint8_t> key_;
    std::vector<std::uint8_t> output_;
    std::array<std::uint8_t, kMaxRoundKeyBytes> roundKeys_{};
    int rounds_ = 0;
};

}  // namespace devicelib
