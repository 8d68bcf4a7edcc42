// Injected pointer and keys reaching windows, capture and focus, key state, the system's move and
// size loop, push buttons (plain and owner-drawn) and the screen metrics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop_test_support.h"
#include "platform/display/display_devices.h"
#include "platform/window/keyboard_hooks.h"
#include "support/machine_test.h"

namespace platform::window::testing {
namespace {

// Fixture for every test in this file; the constructor calls TheDesktop() once up front, so each
// test body starts with the desktop in place before it creates windows or injects input.
class Input : public yol::testing::MachineTest {
  protected:
    Input() { TheDesktop(); }
};

// One message as a handler saw it, kept in arrival order by Recording.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Builds a handler that appends only the listed message kinds to seen and declines every message
// by returning nullopt; seen is held by reference and must outlive the returned handler.
Handler Recording(std::vector<Seen>& seen, std::initializer_list<UINT> kinds) {
    // Copied into the lambda, because the initializer_list's array only lives until Recording
    // returns.
    std::vector<UINT> wanted(kinds);
    return [&seen, wanted](HWND, UINT message, WPARAM wParam,
                           LPARAM lParam) -> std::optional<LRESULT> {
        if (std::find(wanted.begin(), wanted.end(), message) != wanted.end()) {
            seen.push_back({message, wParam, lParam});
        }
        return std::nullopt;
    };
}

// Packs a point the way mouse messages carry it: x in the low 16 bits, y in the high 16. Each is
// masked so a negative coordinate becomes its two's-complement word; At(-90, -90) gives
// 0xFFA6FFA6.
constexpr LPARAM At(int x, int y) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(x) & 0xFFFF) |
                               ((static_cast<std::uint32_t>(y) & 0xFFFF) << 16));
}

// Keeps only the message kinds, so a whole recorded sequence can be compared in one EXPECT_EQ.
std::vector<UINT> Messages(const std::vector<Seen>& seen) {
    std::vector<UINT> messages;
    for (const Seen& one : seen) {
        messages.push_back(one.message);
    }
    return messages;
}

// The front window is created second and covers (100,100)-(200,200) of the back one. So the move
// to (150,120) lands in the front window at client (150-100, 120-100) = (50, 20), and the press at
// (20,30) lands in the back window only.
TEST_F(Input, ThePointerReachesTheWindowUnderItOrTheCaptureInClientCoordinates) {
    std::vector<Seen> back, front;
    Handler backHandler = Recording(back, {WM_SETCURSOR, WM_MOUSEMOVE, WM_LBUTTONDOWN});
    Handler frontHandler = Recording(front, {WM_SETCURSOR, WM_MOUSEMOVE, WM_LBUTTONUP});
    const HWND backWindow = CreateTestWindow(backHandler, {0, 0, 400, 300});
    const HWND frontWindow = CreateTestWindow(frontHandler, {100, 100, 200, 200});
    TheDesktop().InjectPointer({150, 120}, Desktop::PointerAction::Move);
    TheDesktop().InjectPointer({20, 30}, Desktop::PointerAction::LeftDown);
    Pump();
    // The front window's two entries are the cursor query and the move; the press at (20,30) does
    // not reach it.
    ASSERT_EQ(front.size(), 2u);
    EXPECT_EQ(front[0].message, static_cast<UINT>(WM_SETCURSOR));
    EXPECT_EQ(front[1].message, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_EQ(front[1].lParam, At(50, 20));
    // The back window records two messages, the second being the press with MK_LBUTTON set in
    // wParam.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(back[1].wParam & MK_LBUTTON, MK_LBUTTON);

    // Captured: everything goes to the front window, also far outside it, without WM_SETCURSOR.
    SetCapture(frontWindow);
    front.clear();
    // With capture, the release at (10,10) lies outside the front window yet goes to it, relative
    // to its origin: (10-100, 10-100) = (-90, -90).
    TheDesktop().InjectPointer({10, 10}, Desktop::PointerAction::LeftUp);
    Pump();
    ASSERT_EQ(front.size(), 1u);
    EXPECT_EQ(front[0].message, static_cast<UINT>(WM_LBUTTONUP));
    EXPECT_EQ(front[0].lParam, At(-90, -90));
    // The button release does not end the capture; only ReleaseCapture does.
    EXPECT_EQ(GetCapture(), frontWindow);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    // Hit testing picks the topmost window containing the point: (150,150) is inside both,
    // (300,250) only inside the back one.
    EXPECT_EQ(WindowFromPoint({150, 150}), frontWindow);
    EXPECT_EQ(WindowFromPoint({300, 250}), backWindow);
}

TEST_F(Input, KeysGoToTheFocusedWindowAndEitherShiftKeyIsShift) {
    std::vector<Seen> first, second;
    Handler firstHandler = Recording(first, {WM_KEYDOWN, WM_SETFOCUS, WM_KILLFOCUS});
    Handler secondHandler = Recording(second, {WM_KEYDOWN, WM_SETFOCUS});
    // The first window spans x 0..50 and the second x 60..110; the second is created last and so
    // is the top window.
    const HWND firstWindow = CreateTestWindow(firstHandler, {0, 0, 50, 50});
    const HWND secondWindow = CreateTestWindow(secondHandler, {60, 0, 110, 50});
    // No focus: the top visible window.
    TheDesktop().InjectKey(VK_TAB, true);
    SetFocus(firstWindow);
    // Each injected key is queued for the window that has focus at injection time, not at pump
    // time. So RETURN goes to the first window even though focus moves to the second before the
    // pump.
    TheDesktop().InjectKey(VK_RETURN, true);
    SetFocus(secondWindow);
    EXPECT_EQ(GetFocus(), secondWindow);
    Pump();
    // Focus changes are sent at once; the keys were posted and come with the pump.
    EXPECT_EQ(Messages(second), (std::vector<UINT>{WM_SETFOCUS, WM_KEYDOWN}));
    EXPECT_EQ(second[1].wParam, VK_TAB);
    // The first window saw its focus gain and loss from the two SetFocus calls before its RETURN
    // was delivered.
    EXPECT_EQ(Messages(first), (std::vector<UINT>{WM_SETFOCUS, WM_KILLFOCUS, WM_KEYDOWN}));
    EXPECT_EQ(first[2].wParam, VK_RETURN);

    // GetKeyState is negative while its high bit marks the key down; before any shift press, the
    // generic VK_SHIFT reads as up.
    EXPECT_GE(GetKeyState(static_cast<int>(VK_SHIFT)), 0);
    // The state changes at injection, with no pump in between. Pressing either side key sets both
    // its own state and VK_SHIFT, and releasing clears VK_SHIFT again, so both keys are checked
    // from the same released start.
    for (const WPARAM shift : {VK_LSHIFT, VK_RSHIFT}) {
        TheDesktop().InjectKey(shift, true);
        EXPECT_LT(GetKeyState(static_cast<int>(VK_SHIFT)), 0);
        EXPECT_LT(GetKeyState(static_cast<int>(shift)), 0);
        TheDesktop().InjectKey(shift, false);
        EXPECT_GE(GetKeyState(static_cast<int>(VK_SHIFT)), 0);
    }
}

// The window keeps a sizing proposal at least 150 pixels wide; Escape would put it back, the
// release keeps what it became.
TEST_F(Input, TheSizeLoopFollowsThePointerAndTheWindowMayChangeTheProposal) {
    // One entry per WM_SIZING, holding the rectangle as proposed before the handler clamps it.
    std::vector<RECT> proposals;
    bool entered = false;
    bool exited = false;
    Handler handler = [&](HWND window, UINT message, WPARAM,
                          LPARAM lParam) -> std::optional<LRESULT> {
        switch (message) {
            case WM_LBUTTONDOWN:
                // The system's size loop runs within this send. Everything below therefore runs
                // nested inside the Pump that delivered the press.
                SendMessageA(window, WM_SYSCOMMAND, SC_SIZE | WMSZ_RIGHT, 0);
                return 0;
            case WM_SIZING: {
                // lParam points at the proposed window rectangle in screen coordinates; writing to
                // it changes what the window becomes.
                auto* rect = reinterpret_cast<RECT*>(lParam);
                proposals.push_back(*rect);
                // Keeps right at least left + 150: with left 100, a proposed right of 200 becomes
                // 250.
                rect->right = std::max<LONG>(rect->right, rect->left + 150);
                return TRUE;
            }
            case WM_ENTERSIZEMOVE:
                // The pointer is captured now: it moves beyond the window and is released.
                entered = true;
                // These moves are queued here and read by the size loop itself. x 449 is 50 past
                // the press at 399, so right goes from 400 to 450; x 199 is 200 short of it, so
                // right is proposed at 200.
                TheDesktop().InjectPointer({449, 210}, Desktop::PointerAction::Move);
                TheDesktop().InjectPointer({199, 210}, Desktop::PointerAction::Move);
                TheDesktop().InjectPointer({199, 210}, Desktop::PointerAction::LeftUp);
                return 0;
            case WM_EXITSIZEMOVE:
                exited = true;
                return 0;
            default:
                return std::nullopt;
        }
    };
    const HWND window = CreateTestWindow(handler, {100, 100, 400, 300});
    Pump();
    // (399,200) is just inside the right edge of the window spanning x 100..400.
    TheDesktop().InjectPointer({399, 200}, Desktop::PointerAction::LeftDown);
    Pump();
    EXPECT_TRUE(entered);
    EXPECT_TRUE(exited);
    // Two moves give two proposals; the release adds none.
    ASSERT_EQ(proposals.size(), 2u);
    EXPECT_EQ(proposals[0].right, 450);
    EXPECT_EQ(proposals[1].right, 200);  // clamped by the window to 250
    RECT rect{};
    GetWindowRect(window, &rect);
    // Only the right edge moved: left stays 100, bottom stays 300, and right keeps the clamped
    // 250.
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.right, 250);
    EXPECT_EQ(rect.bottom, 300);
    // The loop gives up its capture when the release ends it.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Input, MovingWithThePointerAndEscapePutsItBack) {
    Handler handler = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_LBUTTONDOWN) {
            // HTCAPTION in the low bits asks the move loop to drag the window as if by its
            // caption.
            SendMessageA(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
            return 0;
        }
        return std::nullopt;
    };
    const HWND window = CreateTestWindow(handler, {100, 100, 200, 200});
    Pump();
    // All three events are queued before the pump; the loop started by the press reads the move
    // and release from the queue itself.
    TheDesktop().InjectPointer({150, 150}, Desktop::PointerAction::LeftDown);
    TheDesktop().InjectPointer({180, 170}, Desktop::PointerAction::Move);
    TheDesktop().InjectPointer({180, 170}, Desktop::PointerAction::LeftUp);
    Pump();
    RECT rect{};
    GetWindowRect(window, &rect);
    // The window follows the pointer's offset (180-150, 170-150) = (30, 20), from (100,100) to
    // (130,120).
    EXPECT_EQ(rect.left, 130);
    EXPECT_EQ(rect.top, 120);
    // Keys are queued for the focused window, so the window takes focus before Escape is injected.
    SetFocus(window);
    // (180,170) is inside the moved window (130..230, 120..220). The move to (300,300) would shift
    // it by (120,130), and Escape undoes that, leaving it at (130,120).
    TheDesktop().InjectPointer({180, 170}, Desktop::PointerAction::LeftDown);
    TheDesktop().InjectPointer({300, 300}, Desktop::PointerAction::Move);
    TheDesktop().InjectKey(VK_ESCAPE, true);
    Pump();
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 130);
    EXPECT_EQ(rect.top, 120);
}

// A program thread's low-level keyboard hook, run by its message loop; it records each event
// with the key state it saw and swallows F1.
struct HookSeen {
    // The hook's wParam: the key message kind.
    WPARAM message;
    DWORD key;
    // Flags from KBDLLHOOKSTRUCT, for example LLKHF_UP on a release.
    DWORD flags;
    // Whether GetKeyState reported the key down when the hook ran.
    bool downBefore;
};
// Points at the running test's vector and is reset to null at its end, so a hook call outside the
// test records nothing.
std::vector<HookSeen>* hookSeen = nullptr;
// Handle from the latest SetWindowsHookExA in a program thread; RecordingHook passes it to
// CallNextHookEx.
HHOOK installedHook = nullptr;

// Records only HC_ACTION calls. For F1 it returns 1 without calling the next hook, which keeps the
// key from both the window and the key state; every other key is passed on.
LRESULT RecordingHook(int code, WPARAM wParam, LPARAM lParam) {
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (code == HC_ACTION && hookSeen != nullptr) {
        hookSeen->push_back({wParam, event->vkCode, event->flags,
                             (GetKeyState(static_cast<int>(event->vkCode)) & 0x8000) != 0});
        if (event->vkCode == VK_F1) {
            return 1;
        }
    }
    return CallNextHookEx(installedHook, code, wParam, lParam);
}

TEST_F(Input, ALowLevelHookRunsOnItsThreadsLoopBeforeTheKeyStateChanges) {
    std::vector<HookSeen> seen;
    hookSeen = &seen;
    std::vector<Seen> keys;
    Handler handler = Recording(keys, {WM_KEYDOWN, WM_KEYUP});
    const HWND window = CreateTestWindow(handler, {0, 0, 100, 100});
    SetFocus(window);
    // An unknown hook kind and a null procedure are both refused with no handle.
    EXPECT_EQ(SetWindowsHookExA(WH_KEYBOARD_LL + 1, &RecordingHook, nullptr, 0), nullptr);
    EXPECT_EQ(SetWindowsHookExA(WH_KEYBOARD_LL, nullptr, nullptr, 0), nullptr);

    // Signalled by the program thread once its hook is in place, so no key is injected before the
    // hook exists.
    platform::Event installed(machine().Clock(), platform::EventType::ManualReset);
    DWORD hookThread = 0;
    // The hook belongs to this program thread, and it is called from this thread's GetMessageA
    // loop.
    auto program = machine().StartProgram({"Hooker.exe", {}}, [&installed, &hookThread] {
        hookThread = GetCurrentThreadId();
        installedHook = SetWindowsHookExA(WH_KEYBOARD_LL, &RecordingHook, nullptr, 0);
        installed.Set();
        MSG message{};
        // GetMessageA returns 0 on WM_QUIT and -1 on error; either ends the loop.
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            DispatchMessageA(&message);
        }
        UnhookWindowsHookEx(installedHook);
        return 0;
    });
    ASSERT_EQ(platform::WaitForSingle(installed, 1000), platform::WaitResult::Signaled);
    ASSERT_NE(installedHook, nullptr);

    TheDesktop().InjectKey(VK_RETURN, true);
    // A second press with no release in between.
    TheDesktop().InjectKey(VK_RETURN, true);  // a repeat
    TheDesktop().InjectKey(VK_RETURN, false);
    TheDesktop().InjectKey(VK_F1, true);
    Pump();
    // One hook call per key event, including the swallowed F1.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].message, WPARAM{WM_KEYDOWN});
    EXPECT_EQ(seen[0].key, DWORD{VK_RETURN});
    EXPECT_FALSE(seen[0].downBefore);  // the press itself is not in the state yet
    EXPECT_TRUE(seen[1].downBefore);
    EXPECT_EQ(seen[2].message, WPARAM{WM_KEYUP});
    EXPECT_EQ(seen[2].flags, LLKHF_UP);
    EXPECT_TRUE(seen[2].downBefore);
    EXPECT_EQ(seen[3].key, DWORD{VK_F1});
    // The swallowed F1 neither reached the window nor the key state.
    EXPECT_EQ(Messages(keys), (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP}));
    EXPECT_EQ(GetKeyState(VK_F1) & 0x8000, 0);

    // Unhooked, it sees nothing more; the key goes on as before.
    EXPECT_TRUE(UnhookWindowsHookEx(installedHook));
    // A handle already removed is refused.
    EXPECT_FALSE(UnhookWindowsHookEx(installedHook));
    TheDesktop().InjectKey(VK_F1, true);
    Pump();
    EXPECT_EQ(seen.size(), 4u);
    // The F1 press now reaches the window as its fourth key message.
    EXPECT_EQ(keys.size(), 4u);

    // WM_QUIT ends the program thread's message loop, so Wait sees the program finish.
    PostThreadMessageA(hookThread, WM_QUIT, 0, 0);
    EXPECT_EQ(program->Wait(1000), platform::WaitResult::Signaled);

    // A hook whose thread ended without unhooking is dropped at the next key.
    auto quitter = machine().StartProgram({"Quitter.exe", {}}, [] {
        // Overwrites installedHook; this thread returns at once, with no message loop and no
        // unhooking.
        installedHook = SetWindowsHookExA(WH_KEYBOARD_LL, &RecordingHook, nullptr, 0);
        return 0;
    });
    ASSERT_EQ(quitter->Wait(1000), platform::WaitResult::Signaled);
    TheDesktop().InjectKey(VK_F2, true);
    Pump();
    // The F2 press is not recorded, reaches the window as its fifth key, and leaves no hooks
    // registered.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(keys.size(), 5u);
    EXPECT_EQ(machine().Component<KeyboardHooks>().Count(), 0u);
    // Cleared before seen goes out of scope.
    hookSeen = nullptr;
}

// Same setup as Input, under its own name for the control tests.
class Buttons : public Input {};

struct DrawnItem {
    UINT action;
    UINT state;
};

// A parent that draws its owner-drawn children: red when pushed, green otherwise.
struct ButtonParent {
    // Action and state from each WM_DRAWITEM, in order.
    std::vector<DrawnItem> drawn;
    // wParam of each WM_COMMAND: control ID in the low word, notification in the high word.
    std::vector<WPARAM> commands;
    // The handler captures this, so a ButtonParent must stay where it was built while its handler
    // is in use; a copy's handler would still write into the original.
    Handler handler = [this](HWND, UINT message, WPARAM wParam,
                             LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_COMMAND) {
            commands.push_back(wParam);
            return 0;
        }
        if (message != WM_DRAWITEM) {
            return std::nullopt;
        }
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        drawn.push_back({item->itemAction, item->itemState});
        // A brush is created for each draw and deleted right after FillRect.
        HBRUSH brush = CreateSolidBrush((item->itemState & ODS_SELECTED) != 0 ? RGB(255, 0, 0)
                                                                              : RGB(0, 255, 0));
        FillRect(item->hDC, &item->rcItem, brush);
        DeleteObject(brush);
        return TRUE;
    };
};

TEST_F(Buttons, AnOwnerDrawnButtonIsDrawnByItsParentPushedFocusedAndClicked) {
    ButtonParent parent;
    const HWND dialog = CreateTestWindow(parent.handler, {0, 0, 300, 200});
    // The HMENU argument of a child window carries its control ID, 77 here, which comes back in
    // the low word of WM_COMMAND.
    const HWND button =
        CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE, 50, 50, 80, 40, dialog,
                        reinterpret_cast<HMENU>(std::intptr_t{77}), nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    // The owner-draw style is added after creation; the following Pump already draws through the
    // parent with ODA_DRAWENTIRE.
    SetWindowLongPtrA(button, GWL_STYLE, GetWindowLongPtrA(button, GWL_STYLE) | BS_OWNERDRAW);
    Pump();
    ASSERT_FALSE(parent.drawn.empty());
    EXPECT_EQ(parent.drawn.back().action, ODA_DRAWENTIRE);

    parent.drawn.clear();
    // (60,60) is inside the button, which spans (50,50)-(130,90) in the dialog's client area.
    TheDesktop().InjectPointer({60, 60}, Desktop::PointerAction::LeftDown);
    Pump();
    EXPECT_EQ(GetFocus(), button);
    // The press both focuses and pushes the button, so BM_GETSTATE reports both bits.
    EXPECT_EQ(SendMessageA(button, BM_GETSTATE, 0, 0), BST_PUSHED | BST_FOCUS);
    ASSERT_FALSE(parent.drawn.empty());
    // Several draws may come during the press; it is enough that one was a selection change drawn
    // pushed and focused.
    bool pushedDrawn = false;
    for (const DrawnItem& item : parent.drawn) {
        pushedDrawn = pushedDrawn ||
                      (item.action == ODA_SELECT &&
                       (item.state & (ODS_SELECTED | ODS_FOCUS)) == (ODS_SELECTED | ODS_FOCUS));
    }
    EXPECT_TRUE(pushedDrawn);
    auto picture = TheDesktop().WindowPicture(dialog);
    // (90,70) is inside the button, so the dialog's picture shows the parent's red fill.
    EXPECT_EQ(PixelAt(picture.get(), 90, 70), 0xFF0000u);

    // The release at (70,65) is still inside, so it makes a click, sent to the parent as
    // BN_CLICKED with ID 77.
    TheDesktop().InjectPointer({70, 65}, Desktop::PointerAction::LeftUp);
    Pump();
    EXPECT_EQ(parent.commands, (std::vector<WPARAM>{MAKEWPARAM(77, BN_CLICKED)}));
    picture = TheDesktop().WindowPicture(dialog);
    EXPECT_EQ(PixelAt(picture.get(), 90, 70), 0x00FF00u);

    // Released outside: no click.
    TheDesktop().InjectPointer({60, 60}, Desktop::PointerAction::LeftDown);
    TheDesktop().InjectPointer({250, 150}, Desktop::PointerAction::LeftUp);
    Pump();
    EXPECT_EQ(parent.commands.size(), 1u);
    // BM_SETSTATE from the program shows it pushed too.
    SendMessageA(button, BM_SETSTATE, TRUE, 0);
    // The picture is taken with no Pump after the send.
    picture = TheDesktop().WindowPicture(dialog);
    EXPECT_EQ(PixelAt(picture.get(), 90, 70), 0xFF0000u);
}

TEST_F(Buttons, PlainButtonsAndStaticTextsLookLikeTheirReference) {
    // An empty handler: the dialog handles nothing itself.
    Handler nothing;
    const HWND dialog = CreateTestWindow(nothing, {0, 0, 240, 90});
    // A negative height asks for a character height of 14 rather than a cell height.
    HFONT font = CreateFontA(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    const HWND button = CreateWindowExA(0, "BUTTON", "Cancel", WS_CHILD | WS_VISIBLE, 20, 20, 90,
                                        32, dialog, nullptr, nullptr, nullptr);
    const HWND text = CreateWindowExA(0, "STATIC", "Ready", WS_CHILD | WS_VISIBLE | SS_CENTER, 130,
                                      20, 90, 32, dialog, nullptr, nullptr, nullptr);
    // TRUE asks each control to redraw with the new font; the font is deleted only after the
    // picture, once the controls no longer draw with it.
    SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageA(text, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(text, WM_GETFONT, 0, 0)), font);
    // The text changes before the pump, so the reference shows "Retry", not "Cancel".
    SetWindowTextA(button, "Retry");
    Pump();
    auto picture = TheDesktop().WindowPicture(dialog);
    ExpectLooksLikeReference(picture.get(), "button_and_text");
    DeleteObject(font);
}

TEST_F(Buttons, AStaticTextTakesItsColoursFromItsParentAndIsGreyWhileDisabled) {
    HBRUSH dark = CreateSolidBrush(RGB(0x3C, 0x3C, 0x3C));
    HWND asked = nullptr;
    // Answers WM_CTLCOLORSTATIC. wParam is the control's DC and lParam the control; the returned
    // brush paints its background.
    Handler parent = [&](HWND, UINT message, WPARAM wParam,
                         LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_CTLCOLORSTATIC) {
            return std::nullopt;
        }
        asked = reinterpret_cast<HWND>(lParam);
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0xFA, 0xFA, 0xFF));
        return reinterpret_cast<LRESULT>(dark);
    };
    const HWND dialog = CreateTestWindow(parent, {0, 0, 200, 60});
    HFONT font = CreateFontA(-40, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    // The text fills the whole dialog; bold 40-pixel "MMMM" leaves the far corner (198,58) as
    // background.
    const HWND text = CreateWindowExA(0, "STATIC", "MMMM", WS_CHILD | WS_VISIBLE, 0, 0, 200, 60,
                                      dialog, nullptr, nullptr, nullptr);
    SendMessageA(text, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    Pump();
    EXPECT_EQ(asked, text);
    auto picture = TheDesktop().WindowPicture(dialog);
    EXPECT_EQ(PixelAt(picture.get(), 198, 58), 0x3C3C3Cu);
    // Scans every pixel of the 200x60 dialog for an exact colour.
    const auto shows = [&picture](std::uint32_t colour) {
        for (int x = 0; x < 200; ++x) {
            for (int y = 0; y < 60; ++y) {
                if (PixelAt(picture.get(), x, y) == colour) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(shows(0xFAFAFFu));
    // Disabled, its text is the grey of every disabled control, whatever the parent says.
    EnableWindow(text, FALSE);
    Pump();
    picture = TheDesktop().WindowPicture(dialog);
    EXPECT_FALSE(shows(0xFAFAFFu));
    EXPECT_TRUE(shows(0xA0A0A0u));
    // Disabling changes only the text; the background still comes from the parent's brush.
    EXPECT_EQ(PixelAt(picture.get(), 198, 58), 0x3C3C3Cu);
    EnableWindow(text, TRUE);
    Pump();
    picture = TheDesktop().WindowPicture(dialog);
    // Once enabled again, the parent's text colour returns.
    EXPECT_TRUE(shows(0xFAFAFFu));
    DeleteObject(font);
    DeleteObject(dark);
}

TEST_F(Input, ScreenMetricsSpanEveryAttachedMonitor) {
    // The machine starts with one monitor. Its 1920x1080 at the origin shows in the checks below,
    // which follow adding a second monitor left of it.
    auto& displays = machine().Component<DisplayDevices>();
    DisplayAdapter left;
    left.x = -1280;
    left.y = 0;
    left.width = 1280;
    left.height = 1024;
    displays.Add(left);
    // SM_CXSCREEN and SM_CYSCREEN stay with the primary monitor; the added one changes only the
    // virtual span.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -1280);
    // The virtual screen runs from x -1280 to 1920, so it is 3200 wide. Both monitors start at y
    // 0, so its height is the taller one's 1080.
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3200);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1080);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
}

}  // namespace
}  // namespace platform::window::testing
