// The Win32 names of device files (handles, access rights, overlapped I/O and their error codes)
// live with the other Win32 names; this header keeps their older include path working.
#pragma once

#include "platform/core/win32_types.h"
