// Global memory blocks in the shape programs call them. A block's handle is its address, so
// GlobalLock gives the handle back; handles the machine did not give out are refused.
#pragma once

#include "platform/core/win32_types.h"

namespace platform::win32 {

using HGLOBAL = void*;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;

// Blocks above this size are refused (ERROR_NOT_ENOUGH_MEMORY).
inline constexpr SIZE_T kMaxGlobalBlock = SIZE_T{256} << 20;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
// 0 for a handle that is not a live block.
SIZE_T GlobalSize(HGLOBAL block);
// Null when freed; the handle itself when it was not a live block.
HGLOBAL GlobalFree(HGLOBAL block);

}  // namespace platform::win32
