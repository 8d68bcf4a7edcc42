/*
 * Shows a description and a drop-down of four orientations with Landscape preselected. On OK it
 * stores the selected index, which the caller reads through Chosen after the dialog closes.
 */
#include "cplclassic/orientation_dlg.h"

#include "cplclassic/classic_ids.h"
#include "cplclassic/classic_resources.h"
#include "platform/desktop/win32_controls.h"

namespace cplclassic {

using namespace platform::win32;

COrientationDlg::COrientationDlg(platform::framework::CWnd* parent)
    : CDialog(OrientationDialogTemplate(), parent) {}

BOOL COrientationDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowTextA(GetDlgItem(kOrientationText),
                   "Descriptions:\r\nMake sure that the calibration setting and the screen "
                   "Orientation perfectly matched with Orientation of the monitor, then click OK "
                   "to begin to the calibration.");
    const HWND list = GetDlgItem(kOrientationList);
    // The entries are added in this order so that a list index matches Chosen's numbering.
    for (const char* name : {"Landscape", "Portrait", "Landscape(flipped)", "Portrait(flipped)"}) {
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    SendMessageA(list, CB_SETCURSEL, 0, 0);
    return TRUE;
}

void COrientationDlg::OnOK() {
    // Read before CDialog::OnOK ends the dialog, while the list still exists.
    chosen_ = static_cast<int>(SendMessageA(GetDlgItem(kOrientationList), CB_GETCURSEL, 0, 0));
    CDialog::OnOK();
}

}  // namespace cplclassic
