#include "platform/presenter/pointer_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/desktop/desktop.h"
#include "platform/presenter/pointer_fingers.h"

namespace platform::presenter {

namespace {

using PointerAction = window::Desktop::PointerAction;

struct KeyPair {
    unsigned long keysym;
    std::uint32_t key;
};

// X key symbols without a letter or digit of their own, by virtual-key code.
constexpr KeyPair kKeys[] = {
    {XK_BackSpace, 0x08}, {XK_Tab, 0x09},     {XK_Return, 0x0D},    {XK_KP_Enter, 0x0D},
    {XK_Shift_L, 0x10},   {XK_Shift_R, 0x10}, {XK_Control_L, 0x11}, {XK_Control_R, 0x11},
    {XK_Alt_L, 0x12},     {XK_Alt_R, 0x12},   {XK_Escape, 0x1B},    {XK_space, 0x20},
    {XK_Prior, 0x21},     {XK_Next, 0x22},    {XK_End, 0x23},       {XK_Home, 0x24},
    {XK_Left, 0x25},      {XK_Up, 0x26},      {XK_Right, 0x27},     {XK_Down, 0x28},
    {XK_Delete, 0x2E},    {XK_F1, 0x70},      {XK_F2, 0x71},        {XK_F3, 0x72},
    {XK_F4, 0x73},        {XK_F5, 0x74},
};

win32::POINT ScreenPoint(const MonitorOrigin& origin, int x, int y) {
    return {origin.x + x, origin.y + y};
}

// A pixel's place as the desktop maps touch units onto pixels: pixel p of n starts at p / n.
double Share(int at, std::uint32_t size) {
    return size > 0 ? static_cast<double>(at) / static_cast<double>(size) : 0.0;
}

}  // namespace

std::uint32_t VirtualKeyOf(unsigned long keysym) {
    if (keysym >= XK_a && keysym <= XK_z) {
        return static_cast<std::uint32_t>('A' + (keysym - XK_a));
    }
    if ((keysym >= XK_A && keysym <= XK_Z) || (keysym >= XK_0 && keysym <= XK_9)) {
        return static_cast<std::uint32_t>(keysym);
    }
    for (const auto& pair : kKeys) {
        if (pair.keysym == keysym) {
            return pair.key;
        }
    }
    return 0;
}

PointerInput::PointerInput(window::Desktop& desktop, PointerFingers& fingers)
    : desktop_(desktop), fingers_(fingers) {}

void PointerInput::Handle(const XEvent& event, const MonitorOrigin& origin) {
    switch (event.type) {
        case ButtonPress:
            Button(event, origin, true);
            break;
        case ButtonRelease:
            Button(event, origin, false);
            break;
        case MotionNotify:
            Motion(event, origin);
            break;
        case KeyPress:
            Key(event, true);
            break;
        case KeyRelease:
            Key(event, false);
            break;
        default:
            break;
    }
}

void PointerInput::Button(const XEvent& event, const MonitorOrigin& origin, bool down) {
    const XButtonEvent& button = event.xbutton;
    const win32::POINT point = ScreenPoint(origin, button.x, button.y);
    if (button.button == Button3) {
        if (mode_ != Mode::Finger && (down ? (button.state & ControlMask) != 0 : true)) {
            desktop_.InjectPointer(point, down ? PointerAction::RightDown : PointerAction::RightUp);
        }
        return;
    }
    if (button.button != Button1) {
        return;
    }
    if (down) {
        if ((button.state & ControlMask) != 0) {
            mode_ = Mode::Mouse;
            desktop_.InjectPointer(point, PointerAction::LeftDown);
        } else if (fingers_.Touch(origin.monitor, FingerAction::Down, Share(button.x, origin.width),
                                  Share(button.y, origin.height))) {
            mode_ = Mode::Finger;
            fingerMonitor_ = origin.monitor;
        } else {
            mode_ = Mode::Idle;  // no touchscreen lies there: the press touches nothing
        }
        return;
    }
    if (mode_ == Mode::Mouse) {
        desktop_.InjectPointer(point, PointerAction::LeftUp);
    } else if (mode_ == Mode::Finger) {
        // The finger lifts where the pointer left its own monitor's window.
        fingers_.Touch(fingerMonitor_, FingerAction::Up, Share(button.x, origin.width),
                       Share(button.y, origin.height));
    }
    mode_ = Mode::Idle;
}

void PointerInput::Motion(const XEvent& event, const MonitorOrigin& origin) {
    const XMotionEvent& motion = event.xmotion;
    if (mode_ == Mode::Finger) {
        // X reports a drag to the window the press began in, so the share may leave 0..1: the
        // finger stays at the monitor's edge.
        fingers_.Touch(fingerMonitor_, FingerAction::Move, Share(motion.x, origin.width),
                       Share(motion.y, origin.height));
    } else if (mode_ == Mode::Mouse || (motion.state & ControlMask) != 0) {
        desktop_.InjectPointer(ScreenPoint(origin, motion.x, motion.y), PointerAction::Move);
    }
}

void PointerInput::Key(const XEvent& event, bool down) {
    XKeyEvent key = event.xkey;
    const std::uint32_t code = VirtualKeyOf(XLookupKeysym(&key, 0));
    if (code != 0) {
        desktop_.InjectKey(code, down);
    }
}

}  // namespace platform::presenter
