/*
 * Implements the RC4 key schedule and keystream, plus a download wrapper. The wrapper restarts the
 * schedule for every 1024-byte block and wipes the state afterwards.
 */
#include "devicelib/firmware/rc4_cipher.h"

#include <utility>

#include "devicelib/firmware/secure_wipe.h"

namespace devicelib {

void Rc4_Init(Rc4State& state, const Rc4KeyTable& keyTable) {
    for (std::size_t n = 0; n < state.s.size(); ++n) {
        state.s[n] = static_cast<std::uint8_t>(n);
    }
    std::uint8_t j = 0;
    for (std::size_t n = 0; n < state.s.size(); ++n) {
        // The key is exactly as long as the state, so keyTable[n] needs no modulo; the uint8_t
        // cast wraps j into 0..255.
        j = static_cast<std::uint8_t>(j + state.s[n] + keyTable[n]);
        std::swap(state.s[n], state.s[j]);
    }
    state.i = 0;
    state.j = 0;
}

void Rc4_Crypt1024(Rc4State& state, std::span<std::uint8_t, kRc4BlockBytes> block) {
    for (auto& byte : block) {
        state.i = static_cast<std::uint8_t>(state.i + 1);
        state.j = static_cast<std::uint8_t>(state.j + state.s[state.i]);
        std::swap(state.s[state.i], state.s[state.j]);
        byte ^= state.s[static_cast<std::uint8_t>(state.s[state.i] + state.s[state.j])];
    }
}

bool Rc4_EncipherDownloadPayload(std::span<std::uint8_t> payload, const Rc4KeyTable& keyTable) {
    // Example: 3072 bytes are three blocks, while 1500 bytes are refused and left unchanged.
    if (payload.size() % kRc4BlockBytes != 0) {
        return false;
    }
    Rc4State state;
    for (std::size_t offset = 0; offset < payload.size(); offset += kRc4BlockBytes) {
        // The key schedule is rerun for every block, so every block is XORed with the same first
        // 1024 keystream bytes.
        Rc4_Init(state, keyTable);
        Rc4_Crypt1024(state, payload.subspan(offset).first<kRc4BlockBytes>());
    }
    SecureWipe(&state, sizeof(state));
    return true;
}

}  // namespace devicelib
