// A memory bitmap of the window's client size kept from one paint to the next: a paint redraws
// only what changed into it and copies only that to the window, so its cost does not grow with the
// window.
#pragma once

#include "platform/desktop/win32_desktop.h"

namespace yol::calib {

class PaintBuffer {
  public:
    PaintBuffer() = default;
    ~PaintBuffer();
    PaintBuffer(const PaintBuffer&) = delete;
    PaintBuffer& operator=(const PaintBuffer&) = delete;

    // The buffer's context at that size, made again when the size changed; `fresh` tells that it
    // holds nothing yet. Null when no bitmap of that size can be made.
    platform::win32::HDC Fit(platform::win32::HDC like, int width, int height, bool& fresh);

  private:
    void Release();

    platform::win32::HDC dc_ = nullptr;
    platform::win32::HBITMAP bitmap_ = nullptr;
    platform::win32::HGDIOBJ oldBitmap_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace yol::calib
