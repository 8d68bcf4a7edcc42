#include "touchhelper/yolsvc_dlg.h"

namespace touchhelper {
namespace {

using namespace platform::win32;

// Created hidden (the helper hides it for good once it has started); an application window until
// then.
const platform::framework::DialogTemplate& YolSvcTemplate() {
    static const platform::framework::DialogTemplate kTemplate = [] {
        platform::framework::DialogTemplate t;
        t.resourceId = IDD_YOLSVC_DIALOG;
        t.caption = kYolSvcCaption;
        t.style = WS_POPUP;
        t.exStyle = WS_EX_APPWINDOW;
        t.cx = 160;
        t.cy = 80;
        return t;
    }();
    return kTemplate;
}

}  // namespace

CYolSvcDlg::CYolSvcDlg() : CDialog(YolSvcTemplate()) {}

BOOL CYolSvcDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    helper_.Start(m_hWnd);
    return TRUE;
}

LRESULT CYolSvcDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    helper_.OnMessage(message, wParam, lParam);
    return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace touchhelper
