// Drawn items: which image an item shows for its state, and the inside test with its edges.
#include <gtest/gtest.h>

#include "controlpanel/skin/skin_item.h"

namespace controlpanel::skin {
namespace {

// The image index comes from type, state, selection and enabling. An enabled item shows its state
// (0 normal, 1 hovered or checked), and a selected tab shows 2. Disabling adds 2 to the state
// (0→2, 1→3), while a disabled own-disabled button shows 3 whatever its state.
TEST(SkinItems, TheImageFollowsStateSelectionAndEnabling) {
    struct Case {
        const char* name;
        int type;
        int state;
        bool selected;
        bool enabled;
        int image;
    };
    const Case cases[] = {
        {"button", kPushButton, 0, false, true, 0},
        {"hovered button", kPushButton, 1, false, true, 1},
        {"selected tab", kTab, 0, true, true, 2},
        {"disabled button", kPushButton, 0, false, false, 2},
        {"disabled hovered button", kPushButton, 1, false, false, 3},
        {"own-disabled button", kOwnDisabledButton, 0, false, false, 3},
        {"own-disabled button hovered", kOwnDisabledButton, 1, false, false, 3},
        {"disabled check box", kCheckBox, 0, false, false, 2},
        {"disabled checked box", kCheckBox, 1, false, false, 3},
        {"checked box", kCheckBox, 1, false, true, 1},
    };
    for (const Case& c : cases) {
        SkinItem item;
        item.type = c.type;
        item.state = c.state;
        item.selected = c.selected ? 1 : 0;
        item.enabled = c.enabled ? 1 : 0;
        EXPECT_EQ(ImageIndex(item), c.image) << c.name;
    }
}

// Both edges of the rectangle count as inside: for 10..20, the point (20,20) hits and (21,15)
// misses. A push button's state and hover both follow the hit, a check box keeps its checked
// state, and a text item keeps state -1.
TEST(SkinItems, EdgesAreInsideAndOnlyButtonsAndListsTrackHoverAsState) {
    SkinItem button;
    button.rect = {10, 10, 20, 20};
    EXPECT_TRUE(HitTestItem(button, {20, 20}));
    EXPECT_EQ(button.state, 1);
    EXPECT_EQ(button.hover, 1);
    EXPECT_FALSE(HitTestItem(button, {21, 15}));
    EXPECT_EQ(button.state, 0);
    EXPECT_EQ(button.hover, 0);

    SkinItem box;
    box.rect = button.rect;
    box.type = kCheckBox;
    box.state = 1;  // checked stays checked
    EXPECT_FALSE(HitTestItem(box, {0, 0}));
    EXPECT_EQ(box.state, 1);

    SkinItem text;
    text.rect = button.rect;
    text.state = -1;  // text only: no image state
    EXPECT_TRUE(HitTestItem(text, {10, 10}));
    EXPECT_EQ(text.state, -1);
}

// HoldsEntry accepts only 0 to count-1. Even with count set above capacity, kListEntries itself is
// refused, so the list's size bounds the index as well.
TEST(SkinItems, AnEntryIndexOutsideTheListIsNone) {
    SkinList list;
    list.count = 2;
    EXPECT_TRUE(list.HoldsEntry(1));
    EXPECT_FALSE(list.HoldsEntry(-1));
    EXPECT_FALSE(list.HoldsEntry(2));
    list.count = 40;  // more than the list can hold
    EXPECT_FALSE(list.HoldsEntry(kListEntries));
}

}  // namespace
}  // namespace controlpanel::skin
