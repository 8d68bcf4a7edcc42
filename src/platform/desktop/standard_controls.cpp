// Registration of the standard control classes beside "BUTTON" and "STATIC".
#include "platform/core/machine.h"
#include "platform/desktop/controls.h"
#include "platform/window/window_manager.h"

namespace platform::window {

WNDPROC EditClassProcedure();
WNDPROC ListViewClassProcedure();
WNDPROC UpDownClassProcedure();
WNDPROC ComboBoxClassProcedure();
WNDPROC DropListClassProcedure();
WNDPROC TrackbarClassProcedure();

// Registers six system classes. Each description sets only the structure size, the procedure and
// the name; every other field stays zero.
void RegisterStandardControlClasses() {
    struct Class {
        const char* name;
        WNDPROC procedure;
    };
    // The procedures are all fetched while the table is built, before any class is registered.
    const Class classes[] = {
        {"EDIT", EditClassProcedure()},
        {"SysListView32", ListViewClassProcedure()},
        {"msctls_updown32", UpDownClassProcedure()},
        {"COMBOBOX", ComboBoxClassProcedure()},
        {"ComboLBox", DropListClassProcedure()},
        {"msctls_trackbar32", TrackbarClassProcedure()},
    };
    // The classes go to this machine's window manager as system classes.
    auto& windows = ThisMachine().Component<WindowManager>();
    for (const Class& one : classes) {
        win32::WNDCLASSEXA description{};
        description.cbSize = sizeof description;
        description.lpfnWndProc = one.procedure;
        description.lpszClassName = one.name;
        windows.RegisterSystemClass(description);
    }
}

}  // namespace platform::window
