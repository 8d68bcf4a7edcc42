#include "devicelib/firmware/aes_cipher.h"

#include <algorithm>
#include <cstring>

#include "devicelib/firmware/secure_wipe.h"

namespace devicelib {
namespace {

constexpr std::uint8_t XTime(std::uint8_t b) {
    return static_cast<std::uint8_t>((b << 1) ^ ((b & 0x80) ? 0x1B : 0x00));
}

constexpr std::uint8_t GfMul(std::uint8_t a, std::uint8_t b) {
    std::uint8_t product = 0;
    while (b != 0) {
        if (b & 1) {
            product ^= a;
        }
        a = XTime(a);
        b >>= 1;
    }
    return product;
}

constexpr std::uint8_t RotateLeft(std::uint8_t b, int n) {
    return static_cast<std::uint8_t>((b << n) | (b >> (8 - n)));
}

struct SubstitutionTables {
    std::array<std::uint8_t, 256> forward{};
    std::array<std::uint8_t, 256> inverse{};
};

// Powers of the generator 3 run through every non-zero element of GF(2^8): the antilog table
// lists them and the log table inverts it, so an inverse is one lookup instead of a search.
struct GeneratorPowers {
    std::array<std::uint8_t, 255> antilog{};
    std::array<std::uint8_t, 256> log{};
};

constexpr GeneratorPowers MakeGeneratorPowers() {
    GeneratorPowers p;
    std::uint8_t x = 1;
    for (int i = 0; i < 255; ++i) {
        p.antilog[i] = x;
        p.log[x] = static_cast<std::uint8_t>(i);
        x = static_cast<std::uint8_t>(x ^ XTime(x));  // times 3
    }
    return p;
}

// The S-box is the multiplicative inverse in GF(2^8) followed by the affine map; it is derived
// rather than typed in so that no entry can be mistyped.
constexpr SubstitutionTables MakeSubstitutionTables() {
    constexpr GeneratorPowers powers = MakeGeneratorPowers();
    SubstitutionTables t;
    for (int a = 0; a < 256; ++a) {
        const std::uint8_t inv = a == 0 ? 0 : powers.antilog[(255 - powers.log[a]) % 255];
        const std::uint8_t s = inv ^ RotateLeft(inv, 1) ^ RotateLeft(inv, 2) ^ RotateLeft(inv, 3) ^
                               RotateLeft(inv, 4) ^ 0x63;
        t.forward[a] = s;
        t.inverse[s] = static_cast<std::uint8_t>(a);
    }
    return t;
}

constexpr SubstitutionTables kSbox = MakeSubstitutionTables();
static_assert(kSbox.forward[0x00] == 0x63 && kSbox.forward[0x53] == 0xED);

void SubBytes(std::uint8_t* s) {
    for (int i = 0; i < 16; ++i) {
        s[i] = kSbox.forward[s[i]];
    }
}

void InvSubBytes(std::uint8_t* s) {
    for (int i = 0; i < 16; ++i) {
        s[i] = kSbox.inverse[s[i]];
    }
}

// The state is column-major: byte r + 4c is row r of column c. Row r rotates left by r.
void ShiftRows(std::uint8_t* s) {
    std::uint8_t t[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            t[r + 4 * c] = s[r + 4 * ((c + r) % 4)];
        }
    }
    std::memcpy(s, t, 16);
}

void InvShiftRows(std::uint8_t* s) {
    std::uint8_t t[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            t[r + 4 * ((c + r) % 4)] = s[r + 4 * c];
        }
    }
    std::memcpy(s, t, 16);
}

void MixColumns(std::uint8_t* s) {
    for (int c = 0; c < 4; ++c) {
        std::uint8_t* col = s + 4 * c;
        const std::uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0] = GfMul(a0, 2) ^ GfMul(a1, 3) ^ a2 ^ a3;
        col[1] = a0 ^ GfMul(a1, 2) ^ GfMul(a2, 3) ^ a3;
        col[2] = a0 ^ a1 ^ GfMul(a2, 2) ^ GfMul(a3, 3);
        col[3] = GfMul(a0, 3) ^ a1 ^ a2 ^ GfMul(a3, 2);
    }
}

void InvMixColumns(std::uint8_t* s) {
    for (int c = 0; c < 4; ++c) {
        std::uint8_t* col = s + 4 * c;
        const std::uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0] = GfMul(a0, 14) ^ GfMul(a1, 11) ^ GfMul(a2, 13) ^ GfMul(a3, 9);
        col[1] = GfMul(a0, 9) ^ GfMul(a1, 14) ^ GfMul(a2, 11) ^ GfMul(a3, 13);
        col[2] = GfMul(a0, 13) ^ GfMul(a1, 9) ^ GfMul(a2, 14) ^ GfMul(a3, 11);
        col[3] = GfMul(a0, 11) ^ GfMul(a1, 13) ^ GfMul(a2, 9) ^ GfMul(a3, 14);
    }
}

void AddRoundKey(std::uint8_t* s, const std::uint8_t* roundKey) {
    for (int i = 0; i < 16; ++i) {
        s[i] ^= roundKey[i];
    }
}

}  // namespace

AesCipher::AesCipher(std::span<const std::uint8_t> key) : key_(key.begin(), key.end()) {}

AesCipher::~AesCipher() {
    SecureWipe(key_.data(), key_.size());
    SecureWipe(roundKeys_.data(), roundKeys_.size());
}

bool AesCipher::ExpandKey() {
    const std::size_t nk = key_.size() / 4;
    if (key_.size() != 16 && key_.size() != 24 && key_.size() != 32) {
        return false;
    }
    rounds_ = static_cast<int>(nk) + 6;
    const std::size_t words = 4 * static_cast<std::size_t>(rounds_ + 1);
    std::uint8_t* w = roundKeys_.data();
    std::memcpy(w, key_.data(), key_.size());
    std::uint8_t rcon = 0x01;
    for (std::size_t i = nk; i < words; ++i) {
        std::uint8_t temp[4];
        std::memcpy(temp, w + 4 * (i - 1), 4);
        if (i % nk == 0) {
            const std::uint8_t first = temp[0];
            temp[0] = kSbox.forward[temp[1]] ^ rcon;
            temp[1] = kSbox.forward[temp[2]];
            temp[2] = kSbox.forward[temp[3]];
            temp[3] = kSbox.forward[first];
            rcon = XTime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            for (auto& b : temp) {
                b = kSbox.forward[b];
            }
        }
        for (int b = 0; b < 4; ++b) {
            w[4 * i + b] = w[4 * (i - nk) + b] ^ temp[b];
        }
    }
    return true;
}

void AesCipher::EncryptBlock(std::uint8_t* block) const {
    AddRoundKey(block, roundKeys_.data());
    for (int round = 1; round < rounds_; ++round) {
        SubBytes(block);
        ShiftRows(block);
        MixColumns(block);
        AddRoundKey(block, roundKeys_.data() + 16 * round);
    }
    SubBytes(block);
    ShiftRows(block);
    AddRoundKey(block, roundKeys_.data() + 16 * rounds_);
}

void AesCipher::DecryptBlock(std::uint8_t* block) const {
    AddRoundKey(block, roundKeys_.data() + 16 * rounds_);
    for (int round = rounds_ - 1; round >= 1; --round) {
        InvShiftRows(block);
        InvSubBytes(block);
        AddRoundKey(block, roundKeys_.data() + 16 * round);
        InvMixColumns(block);
    }
    InvShiftRows(block);
    InvSubBytes(block);
    AddRoundKey(block, roundKeys_.data());
}

std::optional<std::span<const std::uint8_t>> AesCipher::Process(std::span<const std::uint8_t> data,
                                                                bool encrypt) {
    if (!ExpandKey()) {
        return std::nullopt;
    }
    output_.assign(PaddedLength(data.size()), 0);
    std::copy(data.begin(), data.end(), output_.begin());
    for (std::size_t offset = 0; offset < output_.size(); offset += kAesBlockBytes) {
        if (encrypt) {
            EncryptBlock(output_.data() + offset);
        } else {
            DecryptBlock(output_.data() + offset);
        }
    }
    return std::span<const std::uint8_t>(output_);
}

std::optional<std::span<const std::uint8_t>> AesCipher::EncryptBuffer(
    std::span<const std::uint8_t> data) {
    return Process(data, true);
}

std::optional<std::span<const std::uint8_t>> AesCipher::DecryptBuffer(
    std::span<const std::uint8_t> data) {
    return Process(data, false);
}

}  // namespace devicelib
