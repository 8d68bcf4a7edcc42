// How a person and the calling program steer the calibration window, end to end through the
// installed driver: Backspace, Tab, Shift+Tab and Enter, a lift in the close box, a point refused
// by the caller's function, both time-outs with the countdown, Stop from another thread of the
// program or from another program, a second start and a failed one. Every end brings the
// pointer's show counter back to what it was.
#include <filesystem>
#include <fstream>
#include <mutex>

#include "calibration_machine.h"

namespace calibration_e2e {
namespace {

// What the caller's point function saw, and how many offers it refuses first.
struct PointLog {
    std::mutex mutex;
    std::vector<CalibPointInfo> offers;
    int refuse = 0;

    void Reset(int refuseFirst) {
        std::lock_guard lock(mutex);
        offers.clear();
        refuse = refuseFirst;
    }
    std::vector<int> Indexes() {
        std::lock_guard lock(mutex);
        std::vector<int> indexes;
        for (const CalibPointInfo& info : offers)
            indexes.push_back(info.pointIndex);
        return indexes;
    }
};

PointLog& Log() {
    static PointLog log;
    return log;
}

BOOL RecordPoint(CalibPointInfo info) {
    PointLog& log = Log();
    std::lock_guard lock(log.mutex);
    log.offers.push_back(info);
    if (log.refuse > 0) {
        --log.refuse;
        return 0x100;  // only the low byte counts: a refusal
    }
    return TRUE;
}

class Steering : public CalibrationMachine {
  protected:
    Steering() {
        Attach(sim::ControllerFamily::PointFrame);
        Log().Reset(0);
        cursorBefore_ = CursorCounter();
    }

    // Starts a whole-screen calibration with 4 points and waits for its window.
    HWND Start(CalibPointCallback callback = nullptr) {
        process_ = StartCalibration({.callback = callback});
        return WaitForWindow();
    }

    // The result of the call, with the pointer's show counter as it was before.
    std::uint32_t Ended() {
        const std::uint32_t result = Result(process_);
        EXPECT_EQ(cursorAfter_, cursorBefore_) << "the pointer's show counter";
        return result;
    }

    bool Pushed(HWND window, int id) {
        return (SendMessageA(GetDlgItem(window, id), BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    }

    std::string Text(HWND window, int id) {
        char text[64] = {};
        GetWindowTextA(GetDlgItem(window, id), text, sizeof text);
        return text;
    }

    void WriteSettings(const std::string& text) {
        const auto folder = machine_.Files().ProgramFolder() / "1033";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "YolCalib_Config.ini") << text;
    }

    std::shared_ptr<platform::Process> process_;
    int cursorBefore_ = 0;
};

TEST_F(Steering, BackspaceTakesTheLastPointBackAndItsTargetIsShownAgain) {
    const HWND window = Start(&RecordPoint);
    ASSERT_NE(window, nullptr);
    const std::vector<POINT> targets = GridTargetsOn(window, 4);
    Touch(targets[0]);
    Touch({targets[1].x + 200, targets[1].y + 100});  // a wrong place for the second target
    Key(VK_BACK);
    Touch(targets[1]);
    Touch(targets[2]);
    Key(VK_BACK);
    Key(VK_BACK);
    Key(VK_BACK);  // down to none
    Key(VK_BACK);  // nothing left to drop
    TouchAll(targets);
    ASSERT_TRUE(WaitUntil([&] { return ButtonsShown(window); }));
    EXPECT_EQ(Log().Indexes(), (std::vector<int>{0, 1, 1, 2, 0, 1, 2, 3}));
    Click(window, kOkButton);
    EXPECT_EQ(Ended(), 1u);
    EXPECT_LE(WorstMiss(WholePanel()), kPointTwoPercent) << "the wrong place was dropped";
}

TEST_F(Steering, TabAndShiftTabMoveTheFocusOverTheButtonsAndEnterPressesIt) {
    const HWND window = Start();
    ASSERT_NE(window, nullptr);
    TouchAll(GridTargetsOn(window, 4));
    ASSERT_TRUE(WaitUntil([&] { return ButtonsShown(window); }));
    Key(VK_TAB);  // from ReCalibrate to OK
    EXPECT_TRUE(Pushed(window, kOkButton));
    EXPECT_FALSE(Pushed(window, kReCalibrateButton));
    auto& desktop = machine_.Component<Desktop>();
    desktop.InjectKey(VK_SHIFT, true);
    Key(VK_TAB);  // back to ReCalibrate
    Key(VK_TAB);  // round to Cancel
    desktop.InjectKey(VK_SHIFT, false);
    EXPECT_TRUE(Pushed(window, kCancelButton));
    EXPECT_FALSE(Pushed(window, kOkButton));
    Key(VK_TAB);     // round to ReCalibrate
    Key(VK_RETURN);  // collect again
    ASSERT_TRUE(WaitUntil([&] { return !ButtonsShown(window); }));
    TouchAll(GridTargetsOn(window, 4));
    ASSERT_TRUE(WaitUntil([&] { return ButtonsShown(window); }));
    Key(VK_TAB);
    Key(VK_RETURN);  // OK
    EXPECT_EQ(Ended(), 1u);
    EXPECT_LE(WorstMiss(WholePanel()), kPointTwoPercent);
}

TEST_F(Steering, ALiftInTheCloseBoxCancels) {
    distorted_ = false;  // the box is tested against the raw touch
    const HWND window = Start();
    ASSERT_NE(window, nullptr);
    const std::vector<POINT> targets = GridTargetsOn(window, 4);
    Touch(targets[0]);
    const RECT rect = WindowRect(window);
    Touch({rect.right - 15, rect.top + 15}, 100);  // the cross, 15 pixels in from the corner
    EXPECT_EQ(Ended(), 0u);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(Steering, APointTheCallerRefusesKeepsItsTarget) {
    Log().Reset(2);
    const HWND window = Start(&RecordPoint);
    ASSERT_NE(window, nullptr);
    const std::vector<POINT> targets = GridTargetsOn(window, 4);
    Touch(targets[0]);  // refused
    Touch(targets[0]);  // the same place again: not offered while the finger has not moved away
    Touch({targets[0].x + 400, targets[0].y + 300});  // far enough: offered, refused
    TouchAll(targets);                                // the first target is still the current one
    ASSERT_TRUE(WaitUntil([&] { return ButtonsShown(window); }));
    const auto indexes = Log().Indexes();
    EXPECT_EQ(indexes, (std::vector<int>{0, 0, 0, 1, 2, 3}));
    Click(window, kOkButton);
    EXPECT_EQ(Ended(), 1u);
    EXPECT_LE(WorstMiss(WholePanel()), kPointTwoPercent) << "a refused point was taken";
}

TEST_F(Steering, NoTouchForSixtySecondsCancels) {
    const HWND window = Start();
    ASSERT_NE(window, nullptr);
    Touch(GridTargetsOn(window, 4)[0]);  // an accepted point starts the count again
    machine_.Clock().Sleep(58000);
    EXPECT_TRUE(IsWindow(window));
    machine_.Clock().Sleep(3000);
    EXPECT_EQ(Ended(), 0u);
}

TEST_F(Steering, AnUnansweredConfirmationCountsDownOnTheCancelButtonAndCancels) {
    const StoredCalibration stored = Stored();
    const HWND window = Start();
    ASSERT_NE(window, nullptr);
    TouchAll(GridTargetsOn(window, 4));
    ASSERT_TRUE(WaitUntil([&] { return ButtonsShown(window); }));
    std::vector<std::string> texts;
    for (int quarter = 0; quarter < 160 && IsWindow(window); ++quarter) {
        const std::string text = Text(window, kCancelButton);
        if (!text.empty() && (texts.empty() || texts.back() != text))
            texts.push_back(text);
        machine_.Clock().Sleep(250);
    }
    EXPECT_EQ(Ended(), 0u);
    if (!texts.empty() && texts.back() == "Cancel(0)")
        texts.pop_back();  // read just before the window went
    std::vector<std::string> expected{"Cancel"};
    for (int left = 29; left >= 1; --left)
        expected.push_back("Cancel(" + std::to_string(left) + ")");
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(Stored() == stored);
}

TEST_F(Steering, ASettingsFileWithoutTheConfirmationTimeOutCancelsAtTheFirstTick) {
    WriteSettings(
        "[Config]\nYolCalib_Timeout_NoResponse=60\n[Language]\nYolCalib_Button_Cancel=Stop\n");
    const HWND window = Start();
    ASSERT_NE(window, nullptr);
    TouchAll(GridTargetsOn(window, 4));
    ASSERT_TRUE(WaitUntil([&] { return ButtonsShown(window); }));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(window); }, 1100));
    EXPECT_EQ(Ended(), 0u);
}

// Button sizes and gaps are not limited beyond negative numbers: one far beyond any screen still
// gives a window whose OK takes the calibration.
TEST_F(Steering, ButtonSizesAndGapsBeyondAnyScreenStillConfirm) {
    for (const char* setting :
         {"YolCalib_Button_Space=2147483647",
          "YolCalib_Button_Width=99999999999\nYolCalib_Button_Height=2147483647"}) {
        SCOPED_TRACE(setting);
        WriteSettings(
            std::string("[Config]\nYolCalib_Timeout_Confirm=30\nYolCalib_Timeout_NoResponse=60\n") +
            setting + "\n");
        const HWND window = Start();
        ASSERT_NE(window, nullptr);
        TouchAll(GridTargetsOn(window, 4));
        ASSERT_TRUE(WaitUntil([&] { return ButtonsShown(window); }));
        Key(VK_TAB);
        Key(VK_RETURN);  // OK
        EXPECT_EQ(Ended(), 1u);
        EXPECT_LE(WorstMiss(WholePanel()), kPointTwoPercent);
    }
}

TEST_F(Steering, StopFromAnotherThreadEndsTheWindowAndNoFurtherAreaStarts) {
    process_ = StartCalibration({.areaCount = 4});
    const HWND window = WaitForWindow();
    ASSERT_NE(window, nullptr);
    Touch(GridTargetsOn(window, 4)[0]);
    EXPECT_EQ(InProgram(process_, [] { return YOL_Calibrater_Stop(); }), 1);
    EXPECT_EQ(Ended(), 0u);
    EXPECT_FALSE(IsWindow(window));
}

// Each program loads its own copy of the library: another program's Stop is no word to this
// program's calibration, which goes on to its end.
TEST_F(Steering, AnotherProgramsStopLeavesThisProgramsCalibration) {
    const HWND window = Start();
    ASSERT_NE(window, nullptr);
    auto other = machine_.StartProgram({"Other.exe", {}}, [] { return YOL_Calibrater_Stop(); });
    EXPECT_EQ(Result(other), 1u);
    machine_.Clock().Sleep(100);
    ASSERT_TRUE(IsWindow(window));
    TouchAll(GridTargetsOn(window, 4));
    Click(window, kOkButton);
    EXPECT_EQ(Ended(), 1u);
}

// A start that fails before any window (an invalid handle; a touchscreen pulled out as Calibrate is
// pressed) returns 0 and leaves nothing behind: the program's next start calibrates.
TEST_F(Steering, AFailedStartLeavesNothingBehind) {
    for (const bool pulledOut : {false, true}) {
        SCOPED_TRACE(pulledOut ? "pulled out" : "invalid handle");
        // Shared with the program, which may outlive a failed check.
        auto stage = std::make_shared<std::atomic<int>>(0);
        auto failedStart = std::make_shared<std::atomic<int>>(-1);
        const auto reach = [this](const std::shared_ptr<std::atomic<int>>& at, int wanted) {
            return WaitUntil([&] { return at->load() == wanted; }, 10000);
        };
        process_ = machine_.StartProgram({"YolCpl.exe", {}}, [=, this] {
            HANDLE first = INVALID_HANDLE_VALUE;
            if (pulledOut) {
                first = OpenTouchScreen();
                *stage = 1;
                reach(stage, 2);  // pulled out
            }
            *failedStart = YOL_Calibrater_Start(first, 0, 0, 0, nullptr);
            if (pulledOut)
                Yol_CloseTouchScreen(first);
            *stage = 3;
            reach(stage, 4);  // plugged in again
            HANDLE device = OpenForCalibration({});
            const int result = YOL_Calibrater_Start(device, 0, 0, 0, nullptr);
            cursorAfter_ = CursorCounter();
            Yol_CloseTouchScreen(device);
            return result;
        });
        if (pulledOut) {
            ASSERT_TRUE(reach(stage, 1));
            device_->Unplug();
            machine_.Clock().Sleep(200);
            *stage = 2;
        }
        ASSERT_TRUE(reach(stage, 3));
        EXPECT_EQ(failedStart->load(), 0);
        if (pulledOut) {
            device_->PlugIn();
            machine_.Clock().Sleep(200);
        }
        *stage = 4;
        const HWND window = WaitForWindow();
        ASSERT_NE(window, nullptr);
        TouchAll(GridTargetsOn(window, 4));
        Click(window, kOkButton);
        EXPECT_EQ(Ended(), 1u);
    }
}

TEST_F(Steering, ATouchscreenPulledOutWhileCollectingEndsWithStop) {
    const HWND window = Start();
    ASSERT_NE(window, nullptr);
    const std::vector<POINT> targets = GridTargetsOn(window, 4);
    Touch(targets[0]);
    Touch(targets[1]);
    device_->Unplug();
    machine_.Clock().Sleep(200);
    EXPECT_EQ(InProgram(process_, [] { return YOL_Calibrater_Stop(); }), 1);
    EXPECT_EQ(Ended(), 0u);
    EXPECT_FALSE(IsWindow(window));
    device_->PlugIn();
    EXPECT_GT(WorstMiss(WholePanel()), kOnePercent) << "nothing was written";
}

TEST_F(Steering, ATouchscreenPulledOutWhileConfirmingWritesNothingOnOk) {
    const HWND window = Start();
    ASSERT_NE(window, nullptr);
    TouchAll(GridTargetsOn(window, 4));
    ASSERT_TRUE(WaitUntil([&] { return ButtonsShown(window); }));
    device_->Unplug();
    machine_.Clock().Sleep(200);
    Click(window, kOkButton);
    EXPECT_EQ(Ended(), 0u) << "an OK that wrote nothing is no calibration";
    device_->PlugIn();
    EXPECT_GT(WorstMiss(WholePanel()), kOnePercent) << "nothing was written";
}

TEST_F(Steering, ASecondStartOfTheProgramReturnsAtOnceAndTheFirstGoesOn) {
    const HWND window = Start();
    ASSERT_NE(window, nullptr);
    const int second = InProgram(process_, [] {
        HANDLE device = OpenTouchScreen();
        const int result = YOL_Calibrater_Start(device, 0, 0, 0, nullptr);
        Yol_CloseTouchScreen(device);
        return result;
    });
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(IsWindow(window));
    TouchAll(GridTargetsOn(window, 4));
    Click(window, kOkButton);
    EXPECT_EQ(Ended(), 1u);
}

TEST_F(Steering, EscapeCancelsWhileCollecting) {
    const HWND window = Start();
    ASSERT_NE(window, nullptr);
    Touch(GridTargetsOn(window, 4)[0]);
    Key(VK_ESCAPE);
    EXPECT_EQ(Ended(), 0u);
}

}  // namespace
}  // namespace calibration_e2e
