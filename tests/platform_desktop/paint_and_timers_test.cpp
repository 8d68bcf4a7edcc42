// Paint of the invalid region after everything posted, erase before paint, UpdateWindow at once,
// and timers firing in order on the machine's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop_test_support.h"
#include "support/machine_test.h"

namespace platform::window::testing {
namespace {

// Paint tests run as MachineTest tests, and the fixture adds nothing of its own.
class Paint : public yol::testing::MachineTest {};

// A window that paints its whole client area in `color` (the paint clips it to what is invalid).
struct FillingWindow {
    // Tests change this between pumps to tell which paint drew a pixel: a pixel left in the first
    // colour after a repaint in a second one was not part of that paint.
    COLORREF color = RGB(255, 0, 0);
    // Every message the handler receives, in arrival order, including the ones it leaves to
    // default handling.
    std::vector<UINT> seen;
    // One entry per WM_PAINT: the rectangle FillClient returns, which the tests read as the area
    // that paint covered (right 100 and bottom 80 for a 100 by 80 client area).
    std::vector<RECT> paintRects;
    // The lambda captures this, so the FillingWindow must outlive the window; a copy's handler
    // would still write into the original's vectors.
    Handler handler = [this](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        seen.push_back(message);
        // Any message but WM_PAINT returns no result, so WM_ERASEBKGND and the rest get default
        // handling while still being recorded in seen.
        if (message != WM_PAINT) {
            return std::nullopt;
        }
        paintRects.push_back(FillClient(window, color));
        return 0;
    };
};

// Keeps the messages whose kind is in kinds, in their original order and with duplicates. For
// example, {WM_CREATE, WM_USER, WM_PAINT} filtered by {WM_USER, WM_PAINT} gives {WM_USER,
// WM_PAINT}, and empty kinds give an empty result.
std::vector<UINT> Only(const std::vector<UINT>& messages, std::initializer_list<UINT> kinds) {
    std::vector<UINT> kept;
    for (UINT message : messages) {
        if (std::find(kinds.begin(), kinds.end(), message) != kinds.end()) {
            kept.push_back(message);
        }
    }
    return kept;
}

TEST_F(Paint, AShownWindowErasesThenPaintsAfterWhatWasPostedAndOnlyOnce) {
    FillingWindow filling;
    // The checks below expect a 100 by 80 client area from this rectangle, in client coordinates
    // starting at 0.
    const HWND window = CreateTestWindow(filling.handler, {10, 10, 110, 90});
    // Posted before the first Pump, so the pending paint has to wait behind it.
    PostMessageA(window, WM_USER, 0, 0);
    Pump();
    // WM_ERASEBKGND is recorded after WM_PAINT, so the erase arrives while the paint is being
    // handled, before FillClient draws.
    EXPECT_EQ(Only(filling.seen, {WM_USER, WM_ERASEBKGND, WM_PAINT}),
              (std::vector<UINT>{WM_USER, WM_PAINT, WM_ERASEBKGND}));
    // A single paint: that paint leaves nothing invalid, so no second WM_PAINT is generated.
    ASSERT_EQ(filling.paintRects.size(), 1u);
    EXPECT_EQ(filling.paintRects[0].right, 100);
    EXPECT_EQ(filling.paintRects[0].bottom, 80);
    auto picture = TheDesktop().WindowPicture(window);
    // (50, 40) lies inside the client area, and RGB(255, 0, 0) reads back as 0xFF0000.
    EXPECT_EQ(PixelAt(picture.get(), 50, 40), 0xFF0000u);
}

TEST_F(Paint, OnlyTheInvalidRegionIsRepainted) {
    FillingWindow filling;
    const HWND window = CreateTestWindow(filling.handler, {0, 0, 100, 80});
    // The first paint fills everything in red, so a pixel still red later was not repainted.
    Pump();
    filling.color = RGB(0, 0, 255);
    const RECT first{10, 10, 30, 30};
    const RECT second{60, 40, 90, 70};
    // FALSE asks for no erase, which is why only the first paint's WM_ERASEBKGND is counted at the
    // end.
    InvalidateRect(window, &first, FALSE);
    InvalidateRect(window, &second, FALSE);
    Pump();
    // Entry 0 is the initial paint. Entry 1 is the paint of the bounding box of both parts: left
    // 10 comes from first and bottom 70 from second.
    ASSERT_EQ(filling.paintRects.size(), 2u);  // both parts in one paint
    EXPECT_EQ(filling.paintRects[1].left, 10);
    EXPECT_EQ(filling.paintRects[1].bottom, 70);
    auto picture = TheDesktop().WindowPicture(window);
    // (15, 15) lies in first, and (89, 69) is the last pixel inside second, because right and
    // bottom are exclusive.
    EXPECT_EQ(PixelAt(picture.get(), 15, 15), 0x0000FFu);
    EXPECT_EQ(PixelAt(picture.get(), 89, 69), 0x0000FFu);
    // Inside the bounding box of the two parts but in neither: untouched.
    EXPECT_EQ(PixelAt(picture.get(), 45, 35), 0xFF0000u);
    // (5, 5) lies outside both parts.
    EXPECT_EQ(PixelAt(picture.get(), 5, 5), 0xFF0000u);
    EXPECT_EQ(Only(filling.seen, {WM_ERASEBKGND}).size(), 1u);  // no erase was asked again
}

TEST_F(Paint, UpdateWindowPaintsAtOnceAndAValidatedWindowGetsNoPaint) {
    FillingWindow filling;
    const HWND window = CreateTestWindow(filling.handler, {0, 0, 50, 50});
    // No Pump is needed: the newly created window's pending paint is handled before UpdateWindow
    // returns.
    UpdateWindow(window);
    EXPECT_EQ(filling.paintRects.size(), 1u);
    InvalidateRect(window, nullptr, TRUE);
    // Validating the whole window drops both the invalid area and its erase request, so the Pump
    // below finds no paint to deliver.
    ValidateRect(window, nullptr);
    Pump();
    EXPECT_EQ(filling.paintRects.size(), 1u);
    RECT update{};
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
}

// Invalidates 200 rectangles of 15 by 15, shifted right by i % 7 (0 to 6). Their union is x 5 to
// 26 and y 5 to 20, the bounds the test checks.
DWORD InvalidateManyTimes(LPVOID parameter) {
    const HWND window = static_cast<HWND>(parameter);
    for (int i = 0; i < 200; ++i) {
        const RECT part{5 + i % 7, 5, 20 + i % 7, 20};
        InvalidateRect(window, &part, FALSE);
    }
    return 0;
}

TEST_F(Paint, AWorkerThreadsInvalidationWakesTheWindowsThreadToPaint) {
    FillingWindow filling;
    const HWND window = CreateTestWindow(filling.handler, {0, 0, 100, 80});
    // The first Pump and the clear leave only paints caused by the worker in paintRects.
    Pump();
    filling.paintRects.clear();
    HANDLE worker = CreateThread(nullptr, 0, &InvalidateManyTimes, window, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    // Blocked in GetMessage until the worker's invalidation arrives, painting while it goes on.
    MSG message{};
    // Leaves after the first worker-driven paint; GetMessage returning 0 or -1 also ends the loop.
    while (filling.paintRects.empty() && GetMessageA(&message, nullptr, 0, 0) > 0) {
        DispatchMessageA(&message);
    }
    // Waits for all 200 invalidations, so the Pump after it paints whatever they left invalid.
    ASSERT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    CloseHandle(worker);
    Pump();
    // Starts inverted (left 100 beyond right 0), so the first min and max take that rectangle's
    // own sides.
    RECT painted{100, 80, 0, 0};
    for (const RECT& rect : filling.paintRects) {
        painted = {std::min(painted.left, rect.left), std::min(painted.top, rect.top),
                   std::max(painted.right, rect.right), std::max(painted.bottom, rect.bottom)};
    }
    // LE and GE, because a paint may cover more than the invalidated union.
    EXPECT_LE(painted.left, 5);
    EXPECT_LE(painted.top, 5);
    EXPECT_GE(painted.right, 26);
    EXPECT_GE(painted.bottom, 20);
    RECT left{};
    EXPECT_FALSE(GetUpdateRect(window, &left, FALSE)) << "nothing left to paint";
}

TEST_F(Paint, AHiddenWindowWaitsForPaintUntilShown) {
    FillingWindow filling;
    // The style given is WS_POPUP alone, without WS_VISIBLE, which is what the test relies on for
    // a hidden window.
    const HWND window = CreateTestWindow(filling.handler, {0, 0, 50, 50}, WS_POPUP);
    InvalidateRect(window, nullptr, TRUE);
    Pump();
    // Invalid but hidden: no WM_PAINT is delivered until the window is shown.
    EXPECT_TRUE(filling.paintRects.empty());
    ShowWindow(window, SW_SHOW);
    Pump();
    EXPECT_EQ(filling.paintRects.size(), 1u);
}

TEST_F(Paint, DefaultProcedureValidatesSoPaintDoesNotRepeat) {
    // An empty handler, so every message gets default handling.
    Handler nothing;
    const HWND window = CreateTestWindow(nothing, {0, 0, 40, 40});
    Pump();
    MSG message{};
    // Nothing is queued for the window: the default WM_PAINT handling validated it, so no paint is
    // generated again.
    EXPECT_FALSE(PeekMessageA(&message, window, 0, 0, PM_NOREMOVE));
    // The class background was erased onto the window.
    auto picture = TheDesktop().WindowPicture(window);
    EXPECT_EQ(PixelAt(picture.get(), 20, 20), 0xFFFFFFu);
}

// A modal loop run from a window's message, with a second one run from inside it: the outer
// window, invalidated while the inner loop runs, is painted by it, and each loop ends in turn.
TEST_F(Paint, OuterWindowsKeepPaintingInsideNestedModalLoops) {
    // Its first paint (red) happens in the Pump below; the later ones are green, RGB(0, 200, 0),
    // which reads back as 0x00C800.
    FillingWindow outer;
    const HWND outerWindow = CreateTestWindow(outer.handler, {0, 0, 50, 50});
    Pump();
    outer.color = RGB(0, 200, 0);
    std::vector<std::string> events;
    // Runs GetMessage until WM_QUIT and records how many paints the outer window has had by then;
    // its 0 becomes the starter's SendMessage result.
    auto modalLoop = [&](const std::string& name) {
        events.push_back(name + " begins");
        MSG message{};
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            DispatchMessageA(&message);
        }
        events.push_back(name + " ends after " + std::to_string(outer.paintRects.size()));
        return 0;
    };
    Handler inner = [&](HWND window, UINT message, WPARAM wParam,
                        LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER + 1) {
            // Set before the inner loop starts, so that loop dispatches its WM_TIMER.
            SetTimer(window, 1, 100, nullptr);
            modalLoop("inner");
            // The inner loop used up the first WM_QUIT; this second one ends the outer loop once
            // control returns there.
            PostQuitMessage(0);  // for the outer loop
            return 0;
        }
        if (message == WM_TIMER && wParam == 1) {
            KillTimer(window, 1);
            // The outer window's paint must now be handled inside the inner loop, which raises its
            // count from 1 to 2.
            InvalidateRect(outerWindow, nullptr, FALSE);
            SetTimer(window, 2, 100, nullptr);  // falls due after the paint
            return 0;
        }
        if (message == WM_TIMER && wParam == 2) {
            KillTimer(window, 2);
            // Ends the inner loop.
            PostQuitMessage(0);
            return 0;
        }
        return std::nullopt;
    };
    const HWND innerWindow = CreateTestWindow(inner, {60, 0, 80, 20});
    Handler starter = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER) {
            // Posted rather than sent, so it arrives only through the outer loop's GetMessage:
            // "outer begins" comes before "inner begins".
            PostMessageA(innerWindow, WM_USER + 1, 0, 0);
            return modalLoop("outer");
        }
        return std::nullopt;
    };
    const HWND starterWindow = CreateTestWindow(starter, {0, 60, 20, 80});
    Pump();
    // The window belongs to this thread, so SendMessage calls the handler directly and returns
    // only after both loops end.
    SendMessageA(starterWindow, WM_USER, 0, 0);
    // Both counts are 2 (the initial paint plus the one inside the inner loop), so no further
    // paint happened in the outer loop after the inner one ended.
    EXPECT_EQ(events, (std::vector<std::string>{"outer begins", "inner begins",
                                                "inner ends after 2", "outer ends after 2"}));
    auto picture = TheDesktop().WindowPicture(outerWindow);
    EXPECT_EQ(PixelAt(picture.get(), 25, 25), 0x00C800u);
}

class Timers : public yol::testing::MachineTest {};

TEST_F(Timers, TimersFireInOrderOfDueTimeOnTheMachineClock) {
    struct Tick {
        WPARAM id;
        std::uint64_t at;
    };
    std::vector<Tick> ticks;
    Handler handler = [&](HWND window, UINT message, WPARAM wParam,
                          LPARAM) -> std::optional<LRESULT> {
        if (message == WM_TIMER) {
            // Stamped with the machine clock, so the times compare exactly with multiples of each
            // period.
            ticks.push_back({wParam, machine().Clock().Now()});
            // After the sixth tick both timers are killed and the loop is told to end.
            if (ticks.size() == 6) {
                KillTimer(window, 1);
                KillTimer(window, 2);
                PostQuitMessage(0);
            }
            return 0;
        }
        return std::nullopt;
    };
    const HWND window = CreateTestWindow(handler, {0, 0, 10, 10}, WS_POPUP);
    // With a window given, SetTimer returns the identifier passed in.
    EXPECT_EQ(SetTimer(window, 1, 300, nullptr), 1u);
    EXPECT_EQ(SetTimer(window, 2, 500, nullptr), 2u);
    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        DispatchMessageA(&message);
    }
    // The two series merged by due time: period 300 gives 300, 600, 900 and 1200, and period 500
    // gives 500 and 1000.
    const std::vector<std::pair<WPARAM, std::uint64_t>> expected{{1, 300}, {2, 500},  {1, 600},
                                                                 {1, 900}, {2, 1000}, {1, 1200}};
    ASSERT_EQ(ticks.size(), expected.size());
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i].id, expected[i].first) << i;
        EXPECT_EQ(ticks[i].at, expected[i].second) << i;
    }
}

TEST_F(Timers, AKilledTimerAndATimerOfADestroyedWindowStaySilent) {
    int ticks = 0;
    Handler handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        ticks += message == WM_TIMER ? 1 : 0;
        return std::nullopt;
    };
    const HWND killed = CreateTestWindow(handler, {0, 0, 10, 10}, WS_POPUP);
    const HWND destroyed = CreateTestWindow(handler, {0, 0, 10, 10}, WS_POPUP);
    SetTimer(killed, 7, 100, nullptr);
    SetTimer(destroyed, 8, 100, nullptr);
    // The second kill fails because the timer is already gone.
    EXPECT_TRUE(KillTimer(killed, 7));
    EXPECT_FALSE(KillTimer(killed, 7));
    DestroyWindow(destroyed);
    // 1000 spans ten periods of 100, so any live timer would have fallen due before the Pump.
    Sleep(1000);
    Pump();
    EXPECT_EQ(ticks, 0);
}

TEST_F(Timers, AnotherThreadCannotSetATimerOnTheWindow) {
    Handler handler;
    const HWND window = CreateTestWindow(handler, {0, 0, 10, 10}, WS_POPUP);
    // Preset to a value other than 0, so a SetTimer call that never ran would also fail the check.
    UINT_PTR result = 99;
    // SetTimer runs on another thread and must return 0, because the window belongs to the test's
    // thread.
    Thread other("other", [&] { result = SetTimer(window, 1, 100, nullptr); });
    other.Join();
    EXPECT_EQ(result, 0u);
}

}  // namespace
}  // namespace platform::window::testing
