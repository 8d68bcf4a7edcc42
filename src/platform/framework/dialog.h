// The framework's dialog: a window made from a DialogTemplate, run modally on the caller's thread.
//
//   class MyDialog : public CDialog {
//     public:
//       MyDialog() : CDialog(kMyTemplate) {}
//       BOOL OnInitDialog() override { CDialog::OnInitDialog(); ...; return TRUE; }
//       LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
//           switch (message) {  // the message map
//               case WM_TIMER: OnTimer(wParam); return 0;
//           }
//           return CDialog::WindowProc(message, wParam, lParam);
//       }
//       BOOL OnCommand(WPARAM wParam, LPARAM lParam) override { ... }  // buttons
//       BOOL PreTranslateMessage(MSG* message) override { ... }         // keys before the dialog
//   };
//   MyDialog dialog;
//   INT_PTR result = dialog.DoModal();  // IDOK, IDCANCEL, what EndDialog was given, or -1
//
// DoModal creates the dialog (hidden) with its controls, sends WM_INITDIALOG (OnInitDialog), shows
// it when the template has WS_VISIBLE, and runs a nested message loop that serves every window of
// the thread (outer windows keep painting, other modal loops may nest inside) until EndDialog.
// Each message passes PreTranslateMessage of its window and of the parents up to the dialog, then
// the dialog manager (Escape: IDCANCEL; Enter: the focused push button, else the default button,
// else IDOK; Tab and Shift+Tab: the tab order; a control answering WM_GETDLGCODE with
// DLGC_WANTALLKEYS keeps its keys), then TranslateMessage and DispatchMessageA. The first control
// of the tab order takes the focus when OnInitDialog returns TRUE.
// WM_CLOSE and the IDCANCEL command end the dialog through OnCancel, IDOK through OnOK. EndDialog
// keeps the first result: a second call is harmless. WM_QUIT ends the loop with -1 and is posted
// again for the loop outside.
#pragma once

#include <cstdint>

#include "platform/framework/dialog_template.h"
#include "platform/framework/window_object.h"

namespace platform::framework {

using INT_PTR = std::intptr_t;

class CDialog : public CWnd {
  public:
    explicit CDialog(const DialogTemplate& dialogTemplate, CWnd* parent = nullptr);
    ~CDialog() override;

    const DialogTemplate& Template() const { return template_; }
    int ResourceId() const { return template_.resourceId; }

    INT_PTR DoModal();
    // A modeless dialog: created with its controls, initialised (WM_INITDIALOG) and shown when the
    // template has WS_VISIBLE; it lives until DestroyWindow or the object's end. The owner only
    // matters to z-order: the dialog is a top-level window.
    BOOL CreateModeless(CWnd* owner);
    // Ends the modal loop with the result (the first call's result stays) and hides the dialog.
    void EndDialog(INT_PTR result);

    virtual BOOL OnInitDialog();
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The dialog's default handling (WM_CLOSE becomes the IDCANCEL command).
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The dialog's font (the template's face and height); null before DoModal.
    HFONT GetFont() const { return font_; }

  private:
    bool Create();
    bool CreateItems();
    void RunModalLoop();
    bool PreTranslateChain(MSG& message);
    bool IsDialogMessage(const MSG& message);
    // The button Enter presses with the focus on `focus`.
    int EnterTarget(HWND focus) const;

    const DialogTemplate& template_;
    CWnd* parent_;
    HFONT font_ = nullptr;
    bool ending_ = false;
    INT_PTR result_ = -1;
};

// The framework's dialog class name (registered for every program on first use).
inline constexpr char kDialogClassName[] = "#32770";

}  // namespace platform::framework
