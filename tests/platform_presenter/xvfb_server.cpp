/*
 * Starts a private Xvfb as a child process and learns its display from the server itself. FindXvfb
 * searches PATH for the binary; the constructor forks, execs the server with -displayfd aimed at a
 * pipe, and reads the display number back within kStartTimeoutMs. Stop ends the child with
 * SIGTERM, falling back to SIGKILL, and both the destructor and a failed start call it, so no
 * server outlives its XvfbServer. failure_ holds the reason when no display was learned.
 */
#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace yol::testing {

namespace {

// A server that has not answered by then is not coming.
constexpr int kStartTimeoutMs = 10'000;

}  // namespace

std::string FindXvfb() {
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to /usr/bin:/bin; folders are tried in order and the first
    // executable Xvfb wins.
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const auto candidate = std::filesystem::path(folder) / "Xvfb";
        // Empty entries, as from "::", are skipped rather than taken as the current folder.
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

bool XvfbServer::Installed() {
    return !FindXvfb().empty();
}

XvfbServer::XvfbServer(const std::string& screen) {
    const std::string binary = FindXvfb();
    if (binary.empty()) {
        failure_ = "Xvfb is not installed";
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        failure_ = "no pipe for -displayfd";
        return;
    }
    const std::string fd = std::to_string(fds[1]);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls until exec: the test process has threads.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        close(fds[0]);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        // screen becomes screen 0's geometry; if exec fails the child leaves with 127 through
        // _exit, running none of the parent's exit handlers.
        execl(binary.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
              "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent closes its copy of the write end so a server that ends early gives end-of-file on
    // read instead of a wait until the timeout.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        failure_ = "cannot start Xvfb";
        return;
    }
    // The server writes its display number and a newline once it accepts connections.
    std::string number;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    for (;;) {
        // Time left is recomputed each turn so all reads together stay within kStartTimeoutMs.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd wait{fds[0], POLLIN, 0};
        if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0) {
            failure_ = "Xvfb did not report its display in time";
            break;
        }
        char c = 0;
        if (read(fds[0], &c, 1) != 1) {
            failure_ = "Xvfb ended before reporting its display";
            break;
        }
        if (c == '\n') {
            // E.g. the bytes '1', '2', '\n' give ":12".
            display_ = ":" + number;
            break;
        }
        number.push_back(c);
    }
    close(fds[0]);
    if (display_.empty()) {
        // A server that started but never reported is stopped, and display_ stays empty.
        Stop();
    }
}

XvfbServer::~XvfbServer() {
    Stop();
}

void XvfbServer::Stop() {
    // pid_ <= 0 means never started, fork failed or already reaped, so Stop may be called more
    // than once.
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    // Xvfb ends at once on SIGTERM; a server that does not is killed.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace yol::testing
