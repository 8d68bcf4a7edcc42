// An Xvfb server of the test's own on a free display number: started with -displayfd (the server
// picks the number and writes it back), ended on every path by the destructor, and ended with the
// test process should that die first.
#pragma once

#include <sys/types.h>

#include <string>

namespace yol::testing {

class XvfbServer {
  public:
    // `screen` is the size of screen 0, as "WIDTHxHEIGHTxDEPTH".
    explicit XvfbServer(const std::string& screen = "2048x1536x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    static bool Installed();
    bool Started() const { return !display_.empty(); }
    // ":N", once started.
    const std::string& Display() const { return display_; }
    const std::string& Failure() const { return failure_; }
    // Ends the server now (a test of a display that goes away).
    void Stop();

  private:
    pid_t pid_ = -1;
    std::string display_;
    std::string failure_;
};

// Xvfb's path on PATH, empty when missing.
std::string FindXvfb();

}  // namespace yol::testing
