// Clears memory that held key material in a way the optimiser cannot drop.
#pragma once

#include <cstddef>

namespace devicelib {

inline void SecureWipe(void* data, std::size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        p[i] = 0;
    }
}

}  // namespace devicelib
