// A machine with its desktop presented on an Xvfb server of the test's own, and what the test reads
// back from that server.
#pragma once

// gtest before Xlib, whose macros (None) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop_test_support.h"
#include "platform/display/display_devices.h"
#include "platform/presenter/presenter.h"
#include "support/machine_test.h"
#include "xvfb_server.h"

namespace yol::testing {

// The X server is a real outside process: its state is polled with a short real wait.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

// A window's pixels as 0xRRGGBB, read from the server; empty when the server refuses.
inline std::vector<std::uint32_t> ReadWindow(Display* display, unsigned long window, int width,
                                             int height) {
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
        }
    }
    XDestroyImage(image);
    return pixels;
}

class PresenterTest : public MachineTest {
  protected:
    void SetUp() override {
        if (!XvfbServer::Installed()) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it); the "
                            "presenter's tests need an X server of their own";
        }
        server_ = std::make_unique<XvfbServer>();
        ASSERT_TRUE(server_->Started()) << server_->Failure();
        viewer_.reset(XOpenDisplay(server_->Display().c_str()));
        ASSERT_NE(viewer_, nullptr);
    }
    void TearDown() override {
        presenter_.reset();
        viewer_.reset();
        server_.reset();
    }

    void StartPresenter(platform::presenter::PresenterOptions options = {}) {
        options.display = server_->Display();
        if (!options.log) {
            options.log = [this](std::string_view line) {
                std::lock_guard lock(logMutex_);
                logged_.emplace_back(line);
            };
        }
        std::string error;
        presenter_ = platform::presenter::Presenter::Start(machine(), std::move(options), &error);
        ASSERT_NE(presenter_, nullptr) << error;
    }

    std::unique_ptr<XvfbServer> server_;
    DisplayPtr viewer_;  // the test's own connection
    std::unique_ptr<platform::presenter::Presenter> presenter_;
    // Two monitors side by side; the second one's left edge is the first one's right.
    void TwoMonitors() {
        auto& displays = machine().Component<platform::DisplayDevices>();
        displays.Clear();
        platform::DisplayAdapter first;
        first.primary = true;
        first.width = 640;
        first.height = 480;
        displays.Add(first);
        platform::DisplayAdapter second;
        second.x = 640;
        second.width = 400;
        second.height = 300;
        displays.Add(second);
    }

    // Waits until the presenter shows what the desktop has now (a busy machine takes its time to
    // draw and send very large monitors).
    void WaitUntilShown(int timeoutMs = 5000) {
        using platform::window::testing::Pump;
        Pump();
        machine().Clock().RunUntilIdle();
        Pump();
        const std::uint64_t generation = platform::window::testing::TheDesktop().DamageGeneration();
        ASSERT_TRUE(WaitFor([&] { return presenter_->ShownGeneration() >= generation; }, timeoutMs))
            << "the presenter did not show generation " << generation;
    }

    std::vector<std::string> Logged() {
        std::lock_guard lock(logMutex_);
        return logged_;
    }

  private:
    std::mutex logMutex_;
    std::vector<std::string> logged_;
};

}  // namespace yol::testing
