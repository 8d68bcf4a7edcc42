// Streams over memory in the shape programs call them: a reference-counted IStream on a global
// memory block (CreateStreamOnHGlobal) or on a copy of bytes (SHCreateMemStream).
#pragma once

#include <cstdint>

#include "platform/core/win32_memory.h"

namespace platform::win32 {

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr bool SUCCEEDED(HRESULT result) {
    return result >= 0;
}
constexpr bool FAILED(HRESULT result) {
    return result < 0;
}

union LARGE_INTEGER {
    std::int64_t QuadPart;
};
union ULARGE_INTEGER {
    std::uint64_t QuadPart;
};

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

class IStream {
  public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Reads up to `count` bytes; S_FALSE when fewer were left.
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
    // Writes at the position, growing the stream.
    virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;
    // A position before the start is refused (STG_E_INVALIDFUNCTION) and the position kept.
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;

  protected:
    virtual ~IStream() = default;
};

// A stream on the block's bytes (GlobalSize of them, as they are when it is made); the block is
// freed with the stream when `deleteOnRelease`. A null block starts an empty stream on a block of
// its own.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream);
// A stream on a copy of the bytes; null when out of memory.
IStream* SHCreateMemStream(const BYTE* bytes, UINT size);

}  // namespace platform::win32
