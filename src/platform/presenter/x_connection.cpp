#include "platform/presenter/x_connection.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace platform::presenter {

namespace {

// A window the window manager destroyed under us is no reason to stop; the presenter learns of it
// from the events that follow.
int IgnoreProtocolError(Display*, XErrorEvent*) {
    return 0;
}

// Keeps quiet; the exit handler set per connection decides what a lost server means.
int QuietIoError(Display*) {
    return 0;
}

}  // namespace

std::unique_ptr<XConnection> XConnection::Open(const std::string& name, std::string* error) {
    const char* wanted = name.empty() ? std::getenv("DISPLAY") : name.c_str();
    if (wanted == nullptr || *wanted == '\0') {
        if (error != nullptr) {
            *error = "no display: DISPLAY is not set";
        }
        return nullptr;
    }
    XSetErrorHandler(IgnoreProtocolError);
    XSetIOErrorHandler(QuietIoError);
    Display* display = XOpenDisplay(wanted);
    if (display == nullptr) {
        if (error != nullptr) {
            *error = std::string("no display: cannot open X display \"") + wanted + "\"";
        }
        return nullptr;
    }
    std::unique_ptr<XConnection> connection(new XConnection(display));
    XSetIOErrorExitHandler(display, &XConnection::OnLost, connection.get());
    return connection;
}

XConnection::XConnection(Display* display) : display_(display) {}

XConnection::~XConnection() {
    XCloseDisplay(display_);
}

int XConnection::Descriptor() const {
    return ConnectionNumber(display_);
}

void XConnection::OnLost(Display*, void* self) {
    static_cast<XConnection*>(self)->lost_ = true;
}

}  // namespace platform::presenter
