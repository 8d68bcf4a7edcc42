// The calibration window of one area: a borderless topmost window on the touchscreen's monitor
// that shows the targets one after another, takes a point for each through the calibration-data
// callback, then computes the calibration and lets the user confirm (OK), repeat (ReCalibrate)
// or cancel it.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "calibration/calib_module.h"
#include "calibration/calib_settings.h"
#include "calibration/calib_transaction.h"
#include "calibration/my_button.h"
#include "calibration/paint_buffer.h"
#include "platform/framework/dialog.h"

namespace yol::calib {

inline constexpr int kCalibDialogId = 5003;
inline constexpr int kReCalibrateId = 5005;
inline constexpr int kOkId = 5006;
inline constexpr int kCancelId = 5007;
inline constexpr int kStaticId = 5008;
inline constexpr UINT_PTR kSecondTimer = 1215;
inline constexpr COLORREF kTextColour = 0xFAFAFF;
inline constexpr COLORREF kBackgroundColour = 0x3C3C3C;

const platform::framework::DialogTemplate& CalibDialogTemplate();

struct CalibArea {
    DeviceHandle device = kInvalidDevice;
    int areaCount = 0;
    int areaIndex = 0;
    int pointCount = 0;
    std::uint32_t orientationWord = 0;
    int regionType = 0;
    CalibPointCallback callback = nullptr;
};

class CalibControl : public platform::framework::CDialog {
  public:
    CalibControl(CalibModule& module, const CalibArea& area);
    ~CalibControl() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* message) override;

    HFONT Font() const { return font_; }
    void ClearPushedButtons();

    // For tests and the picture tools: where things are.
    bool Collecting() const { return collecting_; }
    bool Confirming() const { return confirming_; }

  private:
    void LoadCalibConfig();
    void CreateButtons();
    void PlaceWindow();
    void StartCalib();
    void StopCalib();
    void AskForThePointsAgain();
    int ButtonWidth();
    void ShowButtons();
    void OnPointChanged();
    void OnStatus();
    void OnTimer();
    void OnMouseMove(LPARAM point);
    void OnLeftButtonDown(LPARAM point);
    void OnMovingOrSizing(RECT* rect);
    void OnKeyDown(WPARAM key);
    void FocusButton(int index);
    void ReCalibrate();
    void Ok();
    void Cancel();
    // Where each part of the picture that changes stands, in client pixels (empty: not shown).
    struct Scene {
        RECT client{};
        RECT target{};
        std::array<RECT, 4> resizers{};
        RECT status{};
        std::string statusText;
    };
    Scene SceneNow();
    RECT StatusRect(const RECT& client);
    // Invalidates what changed since the last call: the old and the new place of each part whose
    // place or content differs (everything when the client's size changed).
    void Refresh();
    void Paint();
    void PaintTarget(HDC dc, int x, int y);
    void PaintResizers(HDC dc, const RECT& client);
    void RecordCloseBox(const RECT& client);
    int ZoneAt(int x, int y) const;
    bool Movable() const;
    void SetStatus(std::string text);

    CalibModule& module_;
    const CalibArea area_;
    std::unique_ptr<CalibTransaction> transaction_;
    CalibSettings settings_;
    std::array<CMyButton, 3> buttons_;
    int focused_ = -1;
    bool collecting_ = false;
    bool confirming_ = false;
    bool resizable_ = false;
    bool closing_ = false;
    bool fitFailed_ = false;  // the last points gave no calibration; the notice shows
    int zone_ = 0;
    std::string status_;
    HFONT font_ = nullptr;
    int noResponseSeconds_ = 0;
    int confirmSeconds_ = 0;
    int handleWidth_ = 28;
    int handleHeight_ = 28;
    int resizerWidth_ = 0;  // the resizer image's size at the last paint; 0 without one
    int resizerHeight_ = 0;
    PaintBuffer buffer_;
    Scene shown_;
};

// One area's window, run modally; true when it ended with OK.
bool RunCalibDialog(CalibModule& module, const CalibArea& area);

}  // namespace yol::calib
