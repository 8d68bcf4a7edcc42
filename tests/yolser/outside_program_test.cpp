// A COM port on a host terminal whose far end is served by a program outside the machine: the
// port's reader waits for it outside the machine's clock, so virtual time goes on meanwhile, and
// what the program sends reaches the system as reports all the same.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "serial_fixture.h"
#include "yol/command_packet.h"
#include "yol/point_frame.h"

namespace yolser::testing {
namespace {

constexpr int kOutsideCom = 2;

// A tiny controller outside the machine: it owns the master side of a pseudo-terminal pair,
// records what the driver writes on its own thread and sends frames when told.
class OutsideController {
  public:
    OutsideController() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0)
            return;
        terminal_ = name;
        thread_ = std::thread([this] { Serve(); });
    }
    ~OutsideController() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (master_ >= 0)
            ::close(master_);
    }
    const std::string& TerminalPath() const { return terminal_; }

    void Send(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::vector<std::uint8_t> Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    void Serve() {
        std::uint8_t buffer[256];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0 || (p.revents & POLLIN) == 0)
                continue;
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            std::lock_guard lock(mutex_);
            received_.insert(received_.end(), buffer, buffer + n);
        }
    }

    int master_ = -1;
    std::string terminal_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::uint8_t> received_;
    std::thread thread_;
};

// A standard controller's point frame with one touching contact.
std::vector<std::uint8_t> OneFingerFrame(std::int16_t x, std::int16_t y) {
    constexpr std::size_t kRecords = 3;
    constexpr std::size_t kPayload = kRecords * sizeof(yol::ContactRecord) + 1;
    std::vector<std::uint8_t> frame(5 + kPayload + 1, 0);
    frame[0] = yol::PointFrameHead::kMarker;
    frame[1] = yol::PointFrameHead::kType;
    frame[2] = yol::PointFrameHead::kCode;
    frame[3] = static_cast<std::uint8_t>(kPayload + 1);
    frame[4] = yol::PointFrameHead::kSelector;
    for (std::size_t i = 0; i < kRecords; ++i) {
        yol::ContactRecord record{};
        record.id = i == 0 ? 0 : yol::ContactRecord::kEmptyId;
        record.x = x;
        record.y = y;
        record.size = 10;
        record.status = i == 0 ? yol::ContactRecord::kTouching : 0;
        std::memcpy(frame.data() + 5 + i * sizeof record, &record, sizeof record);
    }
    frame[5 + kRecords * sizeof(yol::ContactRecord)] = 1;
    frame.back() = yol::CommandChecksum(frame.data(), frame.size() - 1);
    return frame;
}

// Waits, in real time and briefly, for what crosses the terminal outside the machine's clock.
template <class Done>
bool WaitBriefly(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(SerialOutsideProgram, ServesTheComPortOfAHostTerminal) {
    OutsideController outside;
    ASSERT_FALSE(outside.TerminalPath().empty()) << "no pseudo-terminal";
    SerialMachine m({kWindows10, sim::SerialControllerKind::Standard, PortKind::Memory, 1});
    std::string error;
    auto line = platform::serial::OpenHostTtyLine(m.Machine(), outside.TerminalPath(), &error);
    ASSERT_NE(line, nullptr) << error;
    ASSERT_NE(
        m.Machine().Component<platform::serial::ComPorts>().AddPort(kOutsideCom, std::move(line)),
        nullptr);
    m.SetParameter("TOUCHCOMNO", kOutsideCom);

    // Bring-up does not wait for the outside program: its commands time out on the virtual
    // clock, and the device starts with the fallback identity.
    m.PlugIn();
    ASSERT_EQ(m.Node()->State(), platform::pnp::DeviceState::Started);
    EXPECT_EQ(m.Context().comNumber, kOutsideCom);
    ASSERT_TRUE(WaitBriefly([&] { return outside.Received().size() >= 5; }));
    const auto received = outside.Received();
    EXPECT_EQ(received[0], 0xAA);
    EXPECT_EQ(received[2], 0x71);                    // the first command: configuration mode
    EXPECT_TRUE(m.Controller().Received().empty());  // COM1's controller heard nothing

    m.ClearSystemInput();
    outside.Send(OneFingerFrame(1000, 2000));
    ASSERT_TRUE(WaitBriefly([&] { return m.SystemReports().size() >= 4; }));
    const auto reports = m.SystemReports();
    EXPECT_EQ(reports[0].usage, 0x04);
    EXPECT_EQ(reports[0].bytes[1], 7);  // touching
    m.Unplug();
}

}  // namespace
}  // namespace yolser::testing
