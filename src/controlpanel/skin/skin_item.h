// One drawn item of a skinned dialog: where it lies, its caption, its images and, by kind, the
// state of a slider or a drop-down list. Items own their images.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/desktop/win32_gdiplus.h"
#include "platform/window/window_types.h"

namespace controlpanel::skin {

using platform::win32::COLORREF;
using platform::win32::POINT;
using platform::win32::RECT;

// What an item is; its drawing and hover tracking follow from it.
enum ItemType : std::int32_t {
    kPushButton = 0,  // also the background
    kCheckBox = 1,    // or a radio button: image at natural size, `state` is the check state
    kSlider = 2,
    kOwnDisabledButton = 3,  // a push button with its own disabled image
    kPicture = 4,
    kInformationLine = 5,
    kSmallText = 6,
    kDropDownList = 7,
    kTab = 8,
};

// Where a caption goes within the item.
enum TextAlign : std::int32_t {
    kAlignRect = 0,
    kAlignBottomFifth = 1,
    kAlignRightOfImage = 2,  // from the image's right edge plus 5 px
    kAlignRaised = 3,        // raised above the item by a third of its height
};

inline constexpr int kListEntries = 10;
inline constexpr int kItemImages = 6;

struct SkinList {
    std::int32_t open = 0;
    std::int32_t count = 0;
    std::int32_t selectedEntry = -1;  // -1: none
    std::int32_t hoverRow = -1;       // -1: none
    RECT rowRect{};                   // the first row
    std::array<std::string, kListEntries> entries;

    // An entry index that names one of the `count` entries; anything else is none.
    bool HoldsEntry(int index) const { return index >= 0 && index < count && index < kListEntries; }
};

using ImagePtr = std::unique_ptr<platform::win32::Gdiplus::Image>;

struct SkinItem {
    RECT rect{};
    std::uint32_t imageWidth = 0;  // of the image drawn last (a slider: of its thumb)
    std::uint32_t imageHeight = 0;
    std::string text;
    std::string unit;                             // appended at the end of the caption, "(ms)"
    std::string valueText;                        // appended after one blank when not empty
    COLORREF colour = static_cast<COLORREF>(-1);  // -1: by type
    std::int32_t align = kAlignRect;
    std::int32_t hover = 0;
    std::uint8_t selected = 0;
    std::uint8_t enabled = 1;
    std::int32_t type = kPushButton;
    std::int32_t state = 0;    // -1: text only; else the image state, or the background's page
    std::uint32_t format = 1;  // DrawText flags of the caption
    std::int32_t wrap = 0;
    // Slider.
    std::int32_t step = 1;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t value = 0;
    RECT thumb{};  // left: the thumb's horizontal centre; top: its top edge
    SkinList list;
    std::array<ImagePtr, kItemImages> images;
    std::array<std::uint32_t, kItemImages> pngIds{};

    bool HasText() const { return !text.empty(); }
    platform::win32::Gdiplus::Image* Image(int index) const {
        return index >= 0 && index < kItemImages ? images[static_cast<std::size_t>(index)].get()
                                                 : nullptr;
    }
};

// The caption as drawn: the text, one blank and the value when there is one, then the unit.
inline std::string Caption(const SkinItem& item) {
    return item.text + (item.valueText.empty() ? "" : " " + item.valueText) + item.unit;
}

// Inside with every edge included.
inline bool Inside(const RECT& rect, POINT p) {
    return p.x >= rect.left && p.x <= rect.right && p.y >= rect.top && p.y <= rect.bottom;
}

// The inside test of an item: `hover` takes the result, and so does `state` of a push button,
// an own-disabled button or a list that shows images.
bool HitTestItem(SkinItem& item, POINT p);

// Which of an item's images shows for its state: 0 normal, 1 hover or checked, 2 selected or
// disabled, 3 disabled while hovered or checked (or an own-disabled button's own image).
int ImageIndex(const SkinItem& item);

// An empty list: closed, no entries, nothing selected.
void ResetSkinList(SkinList& list);

}  // namespace controlpanel::skin
