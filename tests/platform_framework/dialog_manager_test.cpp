// The dialog manager with the desktop's controls and real keys: the first tab stop takes the
// focus, Tab and Shift+Tab walk the tab order, Enter presses the focused push button or else the
// default one, Escape cancels, and an open drop-down list keeps Enter and Escape for itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/desktop/win32_controls.h"
#include "platform/framework/dialog.h"
#include "support/machine_test.h"

namespace platform::framework {
namespace {

// IDs of the template's own controls. kPressKeys is a private message the dialog posts to itself
// to feed in its keys.
constexpr int kCheckId = 100;
constexpr int kApplyId = 101;
constexpr int kListId = 102;
constexpr UINT kPressKeys = WM_USER + 1;

// Each item is a visible 80 by 14 control at x = 8. The template spaces their y values 18 units
// apart.
DialogItemTemplate Item(const char* className, const char* text, int id, DWORD style, int y) {
    DialogItemTemplate item;
    item.className = className;
    item.text = text;
    item.id = id;
    item.style = WS_VISIBLE | style;
    item.x = 8;
    item.y = y;
    item.cx = 80;
    item.cy = 14;
    return item;
}

DialogTemplate MakeTemplate() {
    DialogTemplate made;
    made.resourceId = 5004;
    made.caption = "Keys";
    made.cx = 160;
    made.cy = 120;
    // Template order is the tab order: check box, list, Apply, OK (the default button), Cancel.
    // With five tab stops, five Tabs come back to the check box.
    made.items = {Item("BUTTON", "Check", kCheckId, BS_AUTOCHECKBOX | WS_TABSTOP, 8),
                  Item("COMBOBOX", "", kListId, CBS_DROPDOWNLIST | WS_TABSTOP, 26),
                  Item("BUTTON", "Apply", kApplyId, BS_PUSHBUTTON | WS_TABSTOP, 44),
                  Item("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 62),
                  Item("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 80)};
    return made;
}
const DialogTemplate kTemplate = MakeTemplate();

// Presses its keys once the dialog runs, and records the commands it gets.
class KeyDialog : public CDialog {
  public:
    explicit KeyDialog(std::vector<WPARAM> keys) : CDialog(kTemplate), keys_(std::move(keys)) {}
    std::vector<int> commands;
    HWND focusAtStart = nullptr;

    // The base initialisation runs first, then the list gets items for F4 to show. Posting
    // kPressKeys delays the keys until the modal loop is running and the focus is set.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        HWND list = GetDlgItem(kListId);
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
        PostMessage(kPressKeys);
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kPressKeys) {
            // One key at a time: each goes to the focus its predecessor left.
            if (focusAtStart == nullptr) {
                focusAtStart = GetFocus();
            }
            if (next_ < keys_.size()) {
                // Each key goes down and up through the desktop as a real key. The next key is
                // posted rather than sent in a loop, so the messages of this key are handled
                // first.
                auto& desktop = ThisMachine().Component<window::Desktop>();
                desktop.InjectKey(keys_[next_], true);
                desktop.InjectKey(keys_[next_], false);
                ++next_;
                PostMessage(kPressKeys);
            }
            return 0;
        }
        // Clicks are recorded, then passed on, so IDOK and IDCANCEL still end the dialog.
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            commands.push_back(LOWORD(wParam));
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }

  private:
    std::vector<WPARAM> keys_;
    std::size_t next_ = 0;
};

class DialogManager : public yol::testing::MachineTest {
  protected:
    // Asks for the Desktop component before any dialog is built, so the desktop's controls and key
    // injection are in place.
    DialogManager() { ThisMachine().Component<window::Desktop>(); }
};

TEST_F(DialogManager, EnterPressesTheFocusedPushButtonElseTheDefaultOne) {
    struct Case {
        const char* name;
        std::vector<WPARAM> keys;
        INT_PTR result;
        std::vector<int> commands;
    };
    // Focus starts on the check box, so Enter presses the default OK. Two Tabs reach Apply (check
    // box, list, Apply). Five Tabs wrap back to the check box, where Space clicks it. After Tab
    // and F4 open the list, Enter goes to the list instead of pressing OK, and only the final
    // Escape cancels.
    const std::vector<Case> cases{
        {"enter on the check box presses the default button", {VK_RETURN}, IDOK, {IDOK}},
        {"tab twice reaches Apply; escape cancels",
         {VK_TAB, VK_TAB, VK_RETURN, VK_ESCAPE},
         IDCANCEL,
         {kApplyId, IDCANCEL}},
        {"tab wraps round to the first control",
         {VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_SPACE, VK_ESCAPE},
         IDCANCEL,
         {kCheckId, IDCANCEL}},
        {"an open drop-down list takes enter and escape",
         {VK_TAB, 0x73 /* F4 */, VK_DOWN, VK_RETURN, VK_ESCAPE},
         IDCANCEL,
         {IDCANCEL}},
    };
    for (const Case& test : cases) {
        KeyDialog dialog(test.keys);
        EXPECT_EQ(dialog.DoModal(), test.result) << test.name;
        EXPECT_EQ(dialog.commands, test.commands) << test.name;
        EXPECT_NE(dialog.focusAtStart, nullptr) << test.name;
    }
}

}  // namespace
}  // namespace platform::framework
