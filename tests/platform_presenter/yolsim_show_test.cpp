// yolsim --show on an X server: the machine runs on after play until a monitor's window is closed,
// then ends as a run does, with its summary.
// gtest before Xlib, whose macros (None) clash with its names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "xvfb_server.h"
#include "support/own_temp_path.h"

#include <X11/Xlib.h>

namespace {

// The first top-level window of that name, or 0.
Window FindWindowNamed(Display* display, const std::string& name) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == 0; ++i) {
            char* title = nullptr;
            if (XFetchName(display, children[i], &title) && title != nullptr) {
                if (name == title)
                    found = children[i];
                XFree(title);
            }
        }
        XFree(children);
    }
    return found;
}

TEST(YolsimShow, RunsOnUntilAMonitorWindowIsClosed) {
    if (!yol::testing::XvfbServer::Installed())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it); the presenter's "
                        "tests need an X server of their own";
    yol::testing::XvfbServer server;
    ASSERT_TRUE(server.Started()) << server.Failure();
    Display* viewer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(viewer, nullptr);

    const auto scenario = yol::testing::OwnTempPath("yolsim_show.json");
    {
        FILE* f = std::fopen(scenario.c_str(), "w");
        std::fputs(R"({"name": "shown", "duration_ms": 1, "devices": [{}]})", f);
        std::fclose(f);
    }
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const std::string display = "DISPLAY=" + server.Display();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDERR_FILENO);
        char* env[] = {const_cast<char*>(display.c_str()), nullptr};
        execle(YOLSIM_BINARY, "yolsim", "run", "--show", "--format", "json", scenario.c_str(),
               static_cast<char*>(nullptr), env);
        _exit(127);
    }
    close(out[1]);
    // Ends the program on every path of the test.
    struct Reaper {
        pid_t pid;
        int status = -1;
        bool Ended(std::chrono::milliseconds bound) {
            const auto giveUp = std::chrono::steady_clock::now() + bound;
            while (std::chrono::steady_clock::now() < giveUp) {
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    pid = -1;
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return false;
        }
        ~Reaper() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reaper{pid};

    Window window = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((window = FindWindowNamed(viewer, "\\\\.\\DISPLAY1")) == 0 &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(window, 0u) << "no monitor window appeared";
    // Play is 1 ms long; the machine runs on while its window is open.
    EXPECT_FALSE(reaper.Ended(std::chrono::milliseconds(300)));

    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(viewer, "WM_PROTOCOLS", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = static_cast<long>(XInternAtom(viewer, "WM_DELETE_WINDOW", False));
    XSendEvent(viewer, window, False, NoEventMask, &request);
    XSync(viewer, False);
    ASSERT_TRUE(reaper.Ended(std::chrono::seconds(20)));
    EXPECT_TRUE(WIFEXITED(reaper.status));
    EXPECT_EQ(WEXITSTATUS(reaper.status), 0);
    std::string printed;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    EXPECT_NE(printed.find("\"summary\""), std::string::npos) << printed;
    XCloseDisplay(viewer);
}

}  // namespace
