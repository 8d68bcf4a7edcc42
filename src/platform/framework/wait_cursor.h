// The wait cursor for the life of the object; the shape before comes back at its end.
#pragma once

#include "platform/desktop/win32_desktop.h"

namespace platform::framework {

class CWaitCursor {
  public:
    CWaitCursor() : previous_(win32::SetCursor(win32::LoadCursorA(nullptr, win32::IDC_WAIT))) {}
    ~CWaitCursor() { win32::SetCursor(previous_); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

  private:
    win32::HCURSOR previous_;
};

}  // namespace platform::framework
