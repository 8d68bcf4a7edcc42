// What the panel asks of the desktop's text and image faces in one place: decoding a PNG held in
// memory and measuring a line of text.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "controlpanel/skin/common_dialog.h"
#include "platform/core/win32_stream.h"

namespace controlpanel::skin {

// The bytes go into a global block and a stream that frees it; the image keeps its own pixels.
ImagePtr DecodePng(const void* bytes, std::size_t size) {
    if (bytes == nullptr || size == 0 || size > platform::win32::kMaxGlobalBlock) {
        return nullptr;
    }
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    void* copy = block != nullptr ? GlobalLock(block) : nullptr;
    if (copy == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(copy, bytes, size);
    GlobalUnlock(block);
    platform::win32::IStream* stream = nullptr;
    if (CreateStreamOnHGlobal(block, TRUE, &stream) != platform::win32::S_OK) {
        GlobalFree(block);
        return nullptr;
    }
    ImagePtr image(Gdiplus::Image::FromStream(stream));
    stream->Release();
    if (image == nullptr || image->GetLastStatus() != Gdiplus::Ok) {
        return nullptr;
    }
    return image;
}

TextSize MeasureText(HDC dc, std::string_view text) {
    const std::string line(text.substr(0, std::min(text.find_first_of("\r\n"), text.size())));
    SIZE size{};
    if (!GetTextExtentPoint32A(dc, line.data(), static_cast<int>(line.size()), &size)) {
        return {0, 16};
    }
    return {size.cx, size.cy};
}

}  // namespace controlpanel::skin
