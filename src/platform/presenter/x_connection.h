// One connection to an X server, owned by the thread that uses it. Xlib's default answers to a
// protocol error or a lost server end the process; here a protocol error is counted and a lost
// server marks the connection dead, so the machine can go on without its display.
#pragma once

#include <atomic>
#include <memory>
#include <string>

typedef struct _XDisplay Display;

namespace platform::presenter {

class XConnection {
  public:
    // Opens the named display (empty: $DISPLAY); null with `error` set when it cannot be reached.
    static std::unique_ptr<XConnection> Open(const std::string& name, std::string* error);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* Get() const { return display_; }
    int Descriptor() const;
    // The server went away (or the connection broke); nothing more is sent on it.
    bool Lost() const { return lost_.load(); }

  private:
    explicit XConnection(Display* display);
    static void OnLost(Display* display, void* self);

    Display* display_;
    std::atomic<bool> lost_{false};
};

}  // namespace platform::presenter
