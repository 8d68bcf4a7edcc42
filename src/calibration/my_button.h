// The calibration window's buttons: owner-drawn in the fill colour with the window's font. A press
// on one clears the pushed look of all three (and the keyboard's focused index) first.
#pragma once

#include "platform/framework/window_object.h"

namespace yol::calib {

using namespace platform::win32;

class CalibControl;

class CMyButton : public platform::framework::CWnd {
  public:
    static constexpr COLORREF kFillColour = 0xF8B737;

    void Bind(CalibControl* owner) { owner_ = owner; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawItem(const DRAWITEMSTRUCT& item);

  private:
    CalibControl* owner_ = nullptr;
};

}  // namespace yol::calib
