// What the panel asks of the desktop's text and image faces in one place: decoding a PNG held in
// memory and measuring a line of text.
#include <algorithm>
#include <cstring>

#include "controlpanel/skin/common_dialog.h"

namespace controlpanel::skin {

ImagePtr DecodePng(const void* /*bytes*/, std::size_t /*size*/) {
    // The desktop opens images by path only so far: items show their captions without images.
    return nullptr;
}

TextSize MeasureText(HDC dc, std::string_view text) {
    // One line's height as DrawText lays it out; widths from an average cell of the panel's
    // 15-16 px fonts.
    RECT box{0, 0, 4096, 4096};
    const std::string line(text.substr(0, std::min(text.find_first_of("\r\n"), text.size())));
    const int height = DrawTextA(dc, "", 0, &box, DT_SINGLELINE);
    return {static_cast<int>(line.size()) * 7, height > 0 ? height : 16};
}

}  // namespace controlpanel::skin
