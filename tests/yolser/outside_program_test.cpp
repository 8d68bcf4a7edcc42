// A COM port on a host terminal whose far end is served by a program outside the machine: the
// port's reader waits for it outside the machine's clock, virtual time waits a bounded real time
// for the program's answer to each write, and what the program sends reaches the system as
// reports all the same.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "serial_fixture.h"
#include "support/own_temp_path.h"
#include "yol/work_mode.h"
#include "yolser/bring_up.h"

namespace yolser::testing {
namespace {

constexpr int kOutsideCom = 2;

// A tiny controller outside the machine: it owns the master side of a pseudo-terminal pair,
// records what the driver writes on its own thread and sends frames when told. It can hang up
// (close its side) and come back on a new pair.
class OutsideController {
  public:
    OutsideController() { Open(); }
    ~OutsideController() { HangUp(); }
    const std::string& TerminalPath() const { return terminal_; }

    // A new pair; its terminal path is another one.
    void Open() {
        HangUp();
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0) {
            terminal_.clear();
            return;
        }
        terminal_ = name;
        stop_ = false;
        thread_ = std::thread([this] { Serve(); });
    }
    // The far end goes away: the terminal side sees a hang-up.
    void HangUp() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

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
            if (::poll(&p, 1, 5) <= 0)
                continue;
            const ssize_t n =
                (p.revents & POLLIN) != 0 ? ::read(master_, buffer, sizeof buffer) : 0;
            if (n <= 0) {
                // No terminal side open (yet, or any more): wait for one.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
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
    const sim::PointContact finger{0, x, y, 10, true};
    return sim::SerialTouchFrames({&finger, 1});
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

// The controller program (outside_controller_main.cpp) in a process of its own: it prints the
// terminal path it serves, and when its input closes, the command codes it received.
class OutsideProcess {
  public:
    explicit OutsideProcess(const char* program) {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0)
            return;
        if (::pipe2(output, O_CLOEXEC) != 0) {
            ::close(input[0]), ::close(input[1]);
            return;
        }
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls until exec: the test process has threads.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            ::execl(program, program, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        toProgram_ = input[1];
        fromProgram_ = output[0];
        if (pid_ > 0)
            terminal_ = ReadLine();
    }
    ~OutsideProcess() {
        Finish();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fromProgram_ >= 0)
            ::close(fromProgram_);
    }
    const std::string& TerminalPath() const { return terminal_; }

    // Closes the program's input and returns its last line; the program has ended.
    std::string Finish() {
        if (toProgram_ < 0)
            return {};
        ::close(toProgram_);
        toProgram_ = -1;
        std::string last = ReadLine();
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_)
            pid_ = -1;
        return last;
    }

  private:
    // One line of the program's output, within a few seconds of real time.
    std::string ReadLine() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            if (const auto end = pending_.find('\n'); end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{fromProgram_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return {};
            char bytes[256];
            const ssize_t n = ::read(fromProgram_, bytes, sizeof bytes);
            if (n <= 0)
                return {};
            pending_.append(bytes, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int toProgram_ = -1;
    int fromProgram_ = -1;
    std::string pending_;
    std::string terminal_;
};

// COM2 on the host terminal at `path`, chosen as the touchscreen's port.
void UseHostTerminal(SerialMachine& m, const std::string& path,
                     platform::serial::OutsideTiming timing = {}) {
    std::string error;
    auto line = platform::serial::OpenHostTtyLine(m.Machine(), path, &error, timing);
    ASSERT_NE(line, nullptr) << error;
    ASSERT_NE(
        m.Machine().Component<platform::serial::ComPorts>().AddPort(kOutsideCom, std::move(line)),
        nullptr);
    m.SetParameter("TOUCHCOMNO", kOutsideCom);
}

TEST(SerialOutsideProgram, AControllerProgramOutsideTheMachineAnswersBringUp) {
    OutsideProcess outside(YOLSER_OUTSIDE_CONTROLLER);
    ASSERT_FALSE(outside.TerminalPath().empty()) << "the controller program did not start";
    SerialMachine m({kWindows10, sim::SerialControllerKind::Standard, PortKind::Memory, 1});
    // The program answers every command; a long window only keeps a busy machine, where the
    // other process may wait for a core, from taking it for silent.
    UseHostTerminal(m, outside.TerminalPath(), {std::chrono::seconds(5)});

    // Each command's answer comes from the other process before its time-out on the virtual
    // clock: the device is brought up with the controller's own identity, not the fallback.
    m.PlugIn();
    ASSERT_EQ(m.Node()->State(), platform::pnp::DeviceState::Started);
    EXPECT_EQ(m.Context().comNumber, kOutsideCom);
    // COM1's controller is the same model with the same blocks, but heard nothing.
    EXPECT_TRUE(m.Controller().Received().empty());
    const auto version = m.Controller().Commands().BlockBytes(sim::BlockId::FirmwareVersion);
    const HIDD_ATTRIBUTES attributes = m.Attributes();
    EXPECT_EQ(attributes.VersionNumber, version[0] | version[1] << 8);
    EXPECT_NE(attributes.VersionNumber, 0x1562);
    EXPECT_EQ(m.Context().workMode, static_cast<std::uint8_t>(yol::WorkMode::Touch));
    EXPECT_EQ(+m.Context().screenProperty.Width, +m.Controller().Commands().ScreenProperty().Width);
    m.Unplug();
    const std::string codes = outside.Finish();
    EXPECT_EQ(codes.substr(0, 26), "71 03 32 30 30 2D 2B 93 71") << codes;
}

TEST(SerialOutsideProgram, ServesTheComPortOfAHostTerminal) {
    OutsideController outside;
    ASSERT_FALSE(outside.TerminalPath().empty()) << "no pseudo-terminal";
    SerialMachine m({kWindows10, sim::SerialControllerKind::Standard, PortKind::Memory, 1});
    // A short answer window: this program never answers.
    UseHostTerminal(m, outside.TerminalPath(), {std::chrono::milliseconds(30)});

    // An outside program that does not answer: each command waits out the answer window in real
    // time, then times out on the virtual clock, and the device starts with the fallback
    // identity.
    m.PlugIn();
    ASSERT_EQ(m.Node()->State(), platform::pnp::DeviceState::Started);
    EXPECT_EQ(m.Context().comNumber, kOutsideCom);
    EXPECT_EQ(m.Context().firmwareVersion, kFallbackFirmwareVersion);
    ASSERT_TRUE(WaitBriefly([&] { return outside.Received().size() >= 5; }));
    const auto received = outside.Received();
    EXPECT_EQ(received[0], 0xAA);
    EXPECT_EQ(received[2], 0x71);                    // the first command: configuration mode
    EXPECT_TRUE(m.Controller().Received().empty());  // COM1's controller heard nothing

    m.ClearSystemInput();
    outside.Send(OneFingerFrame(1000, 2000));
    // The machine's time goes on meanwhile, as in SerialHostTerminal::TouchFromOutside.
    ASSERT_TRUE(WaitBriefly([&] {
        m.Run(1);
        return m.SystemReports().size() >= 4;
    }));
    const auto reports = m.SystemReports();
    EXPECT_EQ(reports[0].usage, 0x04);
    EXPECT_EQ(reports[0].bytes[1], 7);  // touching
    m.Unplug();
}

// COM2 on a link to the outside controller's terminal (the link can be pointed elsewhere), the
// controller silent but for the touches the test sends.
class SerialHostTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(outside_.TerminalPath().empty()) << "no pseudo-terminal";
        std::filesystem::create_directories(dir_);
        PointLink();
        m_ = std::make_unique<SerialMachine>(
            SerialRig{kWindows10, sim::SerialControllerKind::Standard, PortKind::Memory, 1});
        UseHostTerminal(*m_, link_.string(), {std::chrono::milliseconds(30)});
        m_->PlugIn();
        ASSERT_EQ(m_->Node()->State(), platform::pnp::DeviceState::Started);
    }
    void TearDown() override {
        m_.reset();
        std::filesystem::remove_all(dir_);
    }
    void PointLink() { PointLinkAt(outside_.TerminalPath()); }
    // The far end hung up: the link points where nothing is. Its terminal's path may be taken
    // at once by any new pair on the host (another test's), which a reopen would then find.
    void PointLinkAtNothing() { PointLinkAt(dir_ / "hung-up"); }
    void PointLinkAt(const std::filesystem::path& target) {
        std::filesystem::remove(link_);
        std::filesystem::create_symlink(target, link_);
    }
    bool Reconnecting() {
        return wdf::InterlockedCompareExchange(&m_->Context().resetRunning, 0, 0) != 0;
    }
    // One finger down from the outside controller: the reports it made (empty when none came).
    // The machine's time goes on meanwhile: a command the driver sends the silent controller
    // waits out its answer window and then times out on the machine's clock, and frames wait
    // behind it.
    std::vector<SystemReport> TouchFromOutside() {
        m_->ClearSystemInput();
        outside_.Send(OneFingerFrame(1000, 2000));
        WaitBriefly([&] {
            m_->Run(1);
            return m_->SystemReports().size() >= 4;
        });
        return m_->SystemReports();
    }

    OutsideController outside_;
    std::filesystem::path dir_ = yol::testing::OwnTempPath("yolser_host_terminal");
    std::filesystem::path link_ = dir_ / "touchscreen";
    std::unique_ptr<SerialMachine> m_;
};

TEST_F(SerialHostTerminal, AFarEndThatHangsUpIsHeardAgainBehindItsPathAfterTheReopen) {
    ASSERT_EQ(TouchFromOutside().size(), 4u);
    outside_.HangUp();
    PointLinkAtNothing();
    // Every read fails at once: the driver gives the port up and tries it again every 5 s.
    ASSERT_TRUE(WaitBriefly([&] { return Reconnecting(); }));
    m_->Run(6000);  // nothing behind the link: that try fails
    EXPECT_TRUE(Reconnecting());
    outside_.Open();
    PointLink();
    m_->Run(5000);  // the next try opens the path again and finds the new far end
    EXPECT_TRUE(WaitBriefly([&] { return !Reconnecting(); }));
    const auto reports = TouchFromOutside();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].bytes[1], 7);
}

TEST_F(SerialHostTerminal, AFingerDownWhenTheFarEndHangsUpIsLiftedOnce) {
    const auto down = TouchFromOutside();
    ASSERT_EQ(down.size(), 4u);
    ASSERT_EQ(down[0].bytes[1], 7);
    m_->ClearSystemInput();
    outside_.HangUp();
    PointLinkAtNothing();
    ASSERT_TRUE(WaitBriefly([&] { return Reconnecting(); }));
    m_->Run(11000);  // two tries to reopen, both in vain
    const auto reports = m_->SystemReports();
    ASSERT_EQ(reports.size(), 4u);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].bytes[1], 6) << i;  // lifted
        EXPECT_EQ(reports[i].bytes[2], i);
    }
    EXPECT_EQ(reports[0].bytes[3] | reports[0].bytes[4] << 8,
              down[0].bytes[3] | down[0].bytes[4] << 8);
}

}  // namespace
}  // namespace yolser::testing
