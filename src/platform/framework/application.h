// The framework's application object. A program's main function runs it:
//
//   class MyApp : public CWinApp {
//       BOOL InitInstance() override { MyDialog dialog; dialog.DoModal(); return FALSE; }
//   };
//   machine.StartProgram({"MyApp.exe"}, [] { MyApp app; return app.Main(); });
//
// Main calls InitInstance; when it returns TRUE the thread's message loop runs until WM_QUIT.
// ExitInstance runs either way and gives the exit code (by default WM_QUIT's, or 0). A library
// keeps its own application object and calls InitInstance and ExitInstance itself when it starts
// and ends.
#pragma once

#include "platform/framework/window_object.h"

namespace platform::framework {

class CWinApp {
  public:
    CWinApp() = default;
    virtual ~CWinApp() = default;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return exitCode_; }
    // The message loop; each message passes the main window's PreTranslateMessage first.
    virtual int Run();
    int Main();

    CWnd* m_pMainWnd = nullptr;

  protected:
    int exitCode_ = 0;
};

}  // namespace platform::framework
