/*
 * Draws the calibration window's buttons itself and, on a left press, has the owner clear every
 * button's pushed look before the pressed one is marked pushed.
 */
#include "calibration/my_button.h"

#include "calibration/calib_control.h"

namespace yol::calib {

LRESULT CMyButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The owner clears first, so the BM_SETSTATE that follows leaves only this button pushed;
    // without an owner the press goes straight to the base window procedure.
    if (message == WM_LBUTTONDOWN && owner_ != nullptr) {
        owner_->ClearPushedButtons();
        SendMessage(BM_SETSTATE, TRUE);
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CMyButton::DrawItem(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    RECT rect = item.rcItem;
    HBRUSH fill = CreateSolidBrush(kFillColour);
    FillRect(dc, &rect, fill);
    DeleteObject(fill);
    if (owner_ != nullptr && owner_->Font() != nullptr) {
        SelectObject(dc, owner_->Font());
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    const std::string text = GetWindowText();
    DrawTextA(dc, text.c_str(), -1, &rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    COLORREF frame = 0;
    // A pushed button gets a frame in the fill colour's inverse (0xF8B737 gives 0x0748C8); a
    // release repaints the frame in the fill colour so it vanishes; focus-only changes draw no
    // frame.
    if (pushed && (item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0) {
        frame = RGB(255 - GetRValue(kFillColour), 255 - GetGValue(kFillColour),
                    255 - GetBValue(kFillColour));
    } else if (!pushed && (item.itemAction & ODA_SELECT) != 0) {
        frame = kFillColour;
    } else {
        return;
    }
    HBRUSH brush = CreateSolidBrush(frame);
    FrameRect(dc, &rect, brush);
    DeleteObject(brush);
}

}  // namespace yol::calib
