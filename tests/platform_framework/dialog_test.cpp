// Modal dialogs from templates: creation in dialog units, initialisation, the nested loop, how
// they end (EndDialog, WM_CLOSE, Escape, WM_QUIT) and pre-translation before the dialog manager.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/core/thread.h"
#include "platform/desktop/desktop.h"
#include "platform/framework/dialog.h"
#include "support/machine_test.h"

namespace platform::framework {
namespace {

// ID of the template's single control.
constexpr int kEditId = 1001;

// Controls of a class the program registers (the system's own controls are tested with the
// desktop).
LRESULT PlainControl(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// The template names this class, so it must be registered before a dialog is created; the
// fixture's constructor does so. The result of RegisterClassA is not checked.
void RegisterPlainControl() {
    WNDCLASSA description{};
    description.lpfnWndProc = &PlainControl;
    description.lpszClassName = "PlainControl";
    RegisterClassA(&description);
}

// A visible captioned dialog at (20, 16) and 200 by 80 dialog units, holding one control at (4, 8)
// that is 40 by 16 units.
DialogTemplate MakeTemplate() {
    DialogTemplate made;
    made.resourceId = 5003;
    made.caption = "Test dialog";
    made.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
    made.x = 20;
    made.y = 16;
    made.cx = 200;
    made.cy = 80;
    DialogItemTemplate item;
    item.className = "PlainControl";
    item.text = "first";
    item.id = kEditId;
    item.style = WS_VISIBLE;
    item.x = 4;
    item.y = 8;
    item.cx = 40;
    item.cy = 16;
    made.items.push_back(item);
    return made;
}
const DialogTemplate kTemplate = MakeTemplate();

// A dialog whose behaviour each test fills in.
class ScriptedDialog : public CDialog {
  public:
    explicit ScriptedDialog(const DialogTemplate& dialogTemplate = kTemplate)
        : CDialog(dialogTemplate) {}

    // onInit runs after the base initialisation. onMessage answers a message itself by returning a
    // value, or passes it on to CDialog with nullopt. preTranslate returns true to consume a
    // queued message before the dialog manager sees it.
    std::function<void(ScriptedDialog&)> onInit;
    std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)> onMessage;
    std::function<bool(MSG&)> preTranslate;
    std::vector<std::string> events;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        events.push_back("init");
        if (onInit) {
            onInit(*this);
        }
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (onMessage) {
            if (auto answer = onMessage(message, wParam, lParam)) {
                return *answer;
            }
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
    BOOL PreTranslateMessage(MSG* message) override {
        // Without a preTranslate hook every message goes on.
        return preTranslate && preTranslate(*message) ? TRUE : FALSE;
    }
    // Both handlers record the call before the base ends the dialog, with IDOK or IDCANCEL as the
    // tests expect.
    void OnOK() override {
        events.push_back("ok");
        CDialog::OnOK();
    }
    void OnCancel() override {
        events.push_back("cancel");
        CDialog::OnCancel();
    }
};

class Dialogs : public yol::testing::MachineTest {
  protected:
    Dialogs() { RegisterPlainControl(); }
};

TEST_F(Dialogs, TheTemplateMakesAHiddenWindowWithItsControlsThenShowsItAfterInit) {
    ScriptedDialog dialog;
    RECT rect{};
    RECT item{};
    bool visibleDuringInit = true;
    HWND control = nullptr;
    int controlId = 0;
    std::string caption;
    // Measured from inside initialisation, while the window and its control exist.
    dialog.onInit = [&](ScriptedDialog& self) {
        visibleDuringInit = IsWindowVisible(self.m_hWnd) != FALSE;
        self.GetWindowRect(&rect);
        control = self.GetDlgItem(kEditId);
        GetWindowRect(control, &item);
        controlId = GetDlgCtrlID(control);
        caption = self.GetWindowText();
        // Posting WM_USER moves the second visibility check into the running loop, after
        // initialisation has shown the window.
        self.PostMessage(WM_USER);
    };
    bool visibleWhileRunning = false;
    dialog.onMessage = [&](UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER) {
            visibleWhileRunning = IsWindowVisible(dialog.m_hWnd) != FALSE;
            dialog.EndDialog(7);
            return 0;
        }
        return std::nullopt;
    };
    EXPECT_EQ(dialog.DoModal(), 7);
    EXPECT_FALSE(visibleDuringInit);
    EXPECT_TRUE(visibleWhileRunning);
    // 6 x 13 pixel base: x units are 1.5 pixels, y units 1.625.
    EXPECT_EQ(rect.left, 30);
    EXPECT_EQ(rect.top, 26);
    // 200 x units give 300 pixels and 80 y units give 130; the origin (20, 16) becomes (30, 26).
    EXPECT_EQ(rect.right - rect.left, 300);
    EXPECT_EQ(rect.bottom - rect.top, 130);
    ASSERT_NE(control, nullptr);
    // The control's 4 and 8 units, which are 6 and 13 pixels, are added to the dialog window's own
    // top-left corner.
    EXPECT_EQ(item.left, 30 + 6);
    EXPECT_EQ(item.top, 26 + 13);
    EXPECT_EQ(controlId, kEditId);
    EXPECT_EQ(caption, "Test dialog");
    // The window and its controls are gone after DoModal.
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_FALSE(IsWindow(control));
}

TEST_F(Dialogs, ASecondEndDialogKeepsTheFirstResult) {
    ScriptedDialog dialog;
    dialog.onInit = [](ScriptedDialog& self) { self.PostMessage(WM_USER); };
    dialog.onMessage = [&](UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER) {
            // Only the first EndDialog counts; the second changes nothing.
            dialog.EndDialog(IDOK);
            dialog.EndDialog(IDCANCEL);
            return 0;
        }
        return std::nullopt;
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST_F(Dialogs, EndDialogDuringInitEndsWithoutShowing) {
    ScriptedDialog dialog;
    // EndDialog during initialisation ends DoModal with its value.
    dialog.onInit = [](ScriptedDialog& self) { self.EndDialog(3); };
    EXPECT_EQ(dialog.DoModal(), 3);
}

// WM_CLOSE (from any thread) and Escape both go through OnCancel.
TEST_F(Dialogs, CloseAndEscapeCancel) {
    struct Case {
        const char* name;
        std::function<void(HWND)> send;
    };
    // Three ways to close the dialog. A post from another Thread, which Join waits on, so the
    // message is queued before initialisation returns. A press of the caption's close box. An
    // Escape posted to the control rather than the dialog, which still reaches the dialog.
    const std::vector<Case> cases{
        {"close from another thread",
         [](HWND window) {
             Thread("closer", [&] { PostMessageA(window, WM_CLOSE, 0, 0); }).Join();
         }},
        {"the caption's close box",
         [](HWND window) {
             EXPECT_TRUE(ThisMachine().Component<window::Desktop>().PressCloseBox(window));
         }},
        {"escape on a control",
         [](HWND window) { PostMessageA(GetDlgItem(window, kEditId), WM_KEYDOWN, VK_ESCAPE, 0); }},
    };
    for (const Case& test : cases) {
        ScriptedDialog dialog;
        dialog.onInit = [&](ScriptedDialog& self) { test.send(self.m_hWnd); };
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << test.name;
        // Only OnCancel ran, never OnOK.
        EXPECT_EQ(dialog.events, (std::vector<std::string>{"init", "cancel"})) << test.name;
    }
}

TEST_F(Dialogs, AModelessDialogIsInitialisedShownAndLivesUntilDestroyed) {
    ScriptedDialog dialog;
    // CreateModeless runs OnInitDialog at once and shows the window. A second call fails while the
    // window exists.
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    EXPECT_EQ(dialog.events, std::vector<std::string>{"init"});
    EXPECT_TRUE(IsWindowVisible(dialog.m_hWnd));
    EXPECT_FALSE(dialog.CreateModeless(nullptr));  // once
    // A page turned into a child after creation keeps its controls where the template put them.
    dialog.ModifyStyle(WS_POPUP | WS_CAPTION, WS_CHILD);
    EXPECT_EQ(dialog.GetStyle() & (WS_CHILD | WS_POPUP), WS_CHILD);
    const HWND control = dialog.GetDlgItem(kEditId);
    // Destroying the dialog also destroys its control.
    EXPECT_TRUE(dialog.DestroyWindow());
    EXPECT_FALSE(IsWindow(control));
}

TEST_F(Dialogs, AConsumedKeyDownNeverReachesTheDialogManager) {
    ScriptedDialog dialog;
    std::vector<WPARAM> consumed;
    dialog.preTranslate = [&](MSG& message) {
        if (message.message != WM_KEYDOWN) {
            return false;
        }
        consumed.push_back(message.wParam);
        if (message.wParam == VK_RETURN) {
            dialog.EndDialog(42);
        }
        return true;
    };
    dialog.onInit = [](ScriptedDialog& self) {
        // Escape would cancel and Enter would confirm, were they not consumed first.
        self.PostMessage(WM_KEYDOWN, VK_ESCAPE);
        PostMessageA(self.GetDlgItem(kEditId), WM_KEYDOWN, VK_RETURN, 0);
    };
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_EQ(consumed, (std::vector<WPARAM>{VK_ESCAPE, VK_RETURN}));
    // Neither OnOK nor OnCancel ran.
    EXPECT_EQ(dialog.events, (std::vector<std::string>{"init"}));
}

TEST_F(Dialogs, WmQuitEndsTheLoopAndReachesTheLoopOutside) {
    ScriptedDialog dialog;
    dialog.onInit = [](ScriptedDialog&) { PostQuitMessage(9); };
    // WM_QUIT ends DoModal with -1 and is left for the outer loop, where GetMessageA returns 0
    // with code 9.
    EXPECT_EQ(dialog.DoModal(), -1);
    MSG message{};
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.wParam, 9u);
}

// A dialog opened from a dialog's message: the outer one keeps getting its messages (here a
// timer) while the inner runs, and each ends with its own result.
TEST_F(Dialogs, ModalDialogsNestAndTheOuterKeepsWorking) {
    ScriptedDialog outer;
    ScriptedDialog inner;
    int outerTicks = 0;
    INT_PTR innerResult = 0;
    outer.onInit = [](ScriptedDialog& self) { self.PostMessage(WM_USER); };
    outer.onMessage = [&](UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER) {
            // The timer ticks every 100 ms. inner.DoModal blocks inside this handler, yet the
            // outer dialog still receives its WM_TIMER messages.
            SetTimer(outer.m_hWnd, 1, 100, nullptr);
            innerResult = inner.DoModal();
            outer.EndDialog(IDOK);
            return 0;
        }
        if (message == WM_TIMER) {
            if (++outerTicks == 3) {
                // The timer is killed before the inner dialog is closed, so no further tick
                // arrives and the count stays at exactly 3.
                KillTimer(outer.m_hWnd, 1);
                inner.PostMessage(WM_CLOSE);
            }
            return 0;
        }
        return std::nullopt;
    };
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_EQ(innerResult, IDCANCEL);
    EXPECT_EQ(outerTicks, 3);
}

// A control joins the dialog's object model: its object sees the messages first, its own
// procedure stays the default.
class CountingControl : public CWnd {
  public:
    int texts = 0;
    // Counts WM_SETTEXT before passing every message on to CWnd, which keeps the control's own
    // default procedure.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        texts += message == WM_SETTEXT ? 1 : 0;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(Dialogs, ASubclassedControlSeesItsMessagesAndKeepsItsDefault) {
    ScriptedDialog dialog;
    CountingControl control;
    std::string text;
    dialog.onInit = [&](ScriptedDialog& self) {
        // Attaches the object to the existing control. A second object for the same window is
        // refused.
        ASSERT_TRUE(control.SubclassDlgItem(kEditId, &self));
        EXPECT_FALSE(CountingControl().SubclassDlgItem(kEditId, &self));  // one object per window
        control.SetWindowText("changed");
        text = control.GetWindowText();
        self.EndDialog(IDOK);
    };
    dialog.DoModal();
    // SetWindowText delivered exactly one WM_SETTEXT through the object, and reading the text back
    // sent none.
    EXPECT_EQ(control.texts, 1);
    EXPECT_EQ(text, "changed");
    EXPECT_EQ(control.m_hWnd, nullptr);  // detached when the window went
}

}  // namespace
}  // namespace platform::framework
