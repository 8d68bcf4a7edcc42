/*
 * Keeps one memory device context with a compatible bitmap selected into it, reused while the
 * requested size stays the same and rebuilt when it changes.
 */
#include "calibration/paint_buffer.h"

namespace yol::calib {

using namespace platform::win32;

PaintBuffer::~PaintBuffer() {
    Release();
}

void PaintBuffer::Release() {
    if (dc_ != nullptr) {
        // The original bitmap goes back in before DeleteDC, so the bitmap is no longer selected
        // when DeleteObject frees it.
        SelectObject(dc_, oldBitmap_);
        DeleteDC(dc_);
    }
    if (bitmap_ != nullptr) {
        DeleteObject(bitmap_);
    }
    dc_ = nullptr;
    bitmap_ = nullptr;
    oldBitmap_ = nullptr;
    width_ = height_ = 0;
}

HDC PaintBuffer::Fit(HDC like, int width, int height, bool& fresh) {
    fresh = false;
    if (dc_ != nullptr && width == width_ && height == height_) {
        return dc_;
    }
    Release();
    fresh = true;
    bitmap_ = CreateCompatibleBitmap(like, width, height);
    // No context is made when the bitmap failed; either failure leaves the buffer empty and
    // returns null.
    dc_ = bitmap_ != nullptr ? CreateCompatibleDC(like) : nullptr;
    if (dc_ == nullptr) {
        Release();
        return nullptr;
    }
    oldBitmap_ = SelectObject(dc_, bitmap_);
    width_ = width;
    height_ = height;
    return dc_;
}

}  // namespace yol::calib
