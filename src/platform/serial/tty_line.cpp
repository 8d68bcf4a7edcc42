#include "platform/serial/tty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/core/machine.h"
#include "platform/core/thread.h"
#include "platform/serial/ntddser.h"

namespace platform::serial {

namespace {

// Owns one file descriptor.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

// While bytes are on their way between the two sides of a pseudo-terminal, the machine's clock
// counts one more running participant, so that virtual time cannot jump past their arrival.
class InFlightBytes {
  public:
    explicit InFlightBytes(Clock& clock) : clock_(clock) {}
    ~InFlightBytes() { ReleaseAll(); }
    void Add(std::size_t n) {
        std::lock_guard lock(mutex_);
        if (n == 0 || closed_)
            return;
        if (bytes_ == 0)
            clock_.AddParticipant();
        bytes_ += n;
    }
    void Release(std::size_t n) {
        std::lock_guard lock(mutex_);
        if (bytes_ == 0)
            return;
        bytes_ = n >= bytes_ ? 0 : bytes_ - n;
        if (bytes_ == 0)
            clock_.RemoveParticipant();
    }
    // Nothing will read what is still on its way: the clock may move again.
    void ReleaseAll() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        if (bytes_ > 0)
            clock_.RemoveParticipant();
        bytes_ = 0;
    }

  private:
    Clock& clock_;
    std::mutex mutex_;
    std::size_t bytes_ = 0;
    bool closed_ = false;
};

// A far end outside the machine answers in real time, which the virtual clock cannot see coming:
// left alone, time would jump to a command's time-out before the answer is written. So after the
// port writes, time stands still until the far end has answered and then stayed quiet for a
// moment, or has not answered within the answer window (both in real time). The hold never
// outlasts the answer window after the last write, so a silent or endlessly talking far end
// cannot stop time for long.
class OutsideAnswerHold {
  public:
    using RealTime = std::chrono::steady_clock::time_point;

    OutsideAnswerHold(Clock& clock, OutsideTiming timing) : clock_(clock), timing_(timing) {}
    ~OutsideAnswerHold() { Release(); }

    void OnWrite() {
        if (!clock_.IsVirtual())
            return;
        std::lock_guard lock(mutex_);
        if (!held_)
            clock_.AddParticipant();
        held_ = true;
        answered_ = false;
        giveUpAt_ = std::chrono::steady_clock::now() + timing_.answerWindow;
    }
    void OnRead() {
        std::lock_guard lock(mutex_);
        if (!held_)
            return;
        answered_ = true;
        quietAt_ = std::chrono::steady_clock::now() + timing_.quietAfterAnswer;
    }
    // Lets time go once its moment has come; returns the poll time-out until then (-1: none).
    int ExpireAndTimeoutMs() {
        std::lock_guard lock(mutex_);
        if (!held_)
            return -1;
        const RealTime until = answered_ ? std::min(giveUpAt_, quietAt_) : giveUpAt_;
        const auto left = until - std::chrono::steady_clock::now();
        if (left > std::chrono::steady_clock::duration::zero()) {
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            return static_cast<int>(ms);
        }
        held_ = false;
        clock_.RemoveParticipant();
        return -1;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        if (held_)
            clock_.RemoveParticipant();
        held_ = false;
    }

  private:
    Clock& clock_;
    const OutsideTiming timing_;
    std::mutex mutex_;
    bool held_ = false;
    bool answered_ = false;
    RealTime giveUpAt_{};
    RealTime quietAt_{};
};

// A platform thread that hands what a descriptor gives to a callback. It waits for the
// descriptor outside the machine's clock; the bytes' hold (if any) keeps time still meanwhile.
// Once the other side is gone it lets go of the descriptor and only waits to be stopped.
class FdReader {
  public:
    using Deliver = std::function<void(std::span<const std::uint8_t>)>;
    using Failed = std::function<void()>;

    FdReader(Machine& machine, std::shared_ptr<Fd> fd, std::string name, Deliver deliver,
             Failed failed, InFlightBytes* hold, OutsideAnswerHold* answer = nullptr)
        : machine_(machine),
          fd_(std::move(fd)),
          deliver_(std::move(deliver)),
          failed_(std::move(failed)),
          hold_(hold),
          answer_(answer) {
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
            wake_[0] = wake_[1] = -1;
        thread_ = Thread(machine, std::move(name), [this] { Run(); });
    }
    ~FdReader() { Stop(); }
    FdReader(const FdReader&) = delete;
    FdReader& operator=(const FdReader&) = delete;

    void Stop() {
        if (stop_.exchange(true))
            return;
        Nudge();
        if (thread_.Joinable())
            thread_.Join();
        for (int& fd : wake_)
            if (fd >= 0)
                ::close(fd), fd = -1;
        if (answer_ != nullptr)
            answer_->Release();
    }
    // The port wrote to the outside far end: time waits for its answer, and the reader for the
    // end of that wait.
    void AwaitAnswer() {
        if (answer_ == nullptr || stop_.load())
            return;
        answer_->OnWrite();
        Nudge();
    }

  private:
    void Run() {
        std::array<std::uint8_t, 256> buffer{};
        while (!stop_.load()) {
            pollfd fds[2] = {{fd_ != nullptr ? fd_->Get() : -1, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            const int timeoutMs = answer_ != nullptr ? answer_->ExpireAndTimeoutMs() : -1;
            int ready;
            {
                Clock::ExternalWait outside(machine_.Clock());
                ready = ::poll(fds, 2, timeoutMs);
            }
            if (stop_.load())
                break;
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[1].revents & POLLIN)
                DrainNudges();
            if (fds[0].revents & POLLIN) {
                const ssize_t n = ::read(fd_->Get(), buffer.data(), buffer.size());
                if (n > 0) {
                    // Delivered first: the port's readers are running before time may go on.
                    deliver_({buffer.data(), static_cast<std::size_t>(n)});
                    if (hold_ != nullptr)
                        hold_->Release(static_cast<std::size_t>(n));
                    if (answer_ != nullptr)
                        answer_->OnRead();
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;
            }
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL | POLLIN)) {
                // The other side is gone: say so once and wait only to be stopped.
                fd_.reset();
                if (failed_)
                    failed_();
            }
        }
    }

    void Nudge() {
        const char byte = 0;
        if (wake_[1] >= 0) [[maybe_unused]]
            ssize_t ignored = ::write(wake_[1], &byte, 1);
    }
    void DrainNudges() {
        char bytes[64];
        while (::read(wake_[0], bytes, sizeof bytes) > 0) {
        }
    }

    Machine& machine_;
    std::shared_ptr<Fd> fd_;  // the reader's thread's own, once started
    Deliver deliver_;
    Failed failed_;
    InFlightBytes* hold_;
    OutsideAnswerHold* answer_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    Thread thread_;
};

bool WriteAll(int fd, std::span<const std::uint8_t> bytes, InFlightBytes* hold) {
    if (hold != nullptr)
        hold->Add(bytes.size());
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
            continue;
        }
        if (hold != nullptr)
            hold->Release(bytes.size() - written);
        return false;
    }
    return true;
}

speed_t SpeedOf(std::uint32_t baud) {
    switch (baud) {
        case 110:
            return B110;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B0;  // a rate termios has no constant for: the speed stays as it is
    }
}

bool MakeRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

bool ApplyTermios(int fd, const LineSettings& settings) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    const termios before = t;
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CMSPAR);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    if (settings.wordLength < 5 || settings.wordLength > 8)
        return false;
    t.c_cflag |= kSizes[settings.wordLength - 5];
    switch (settings.parity) {
        case NO_PARITY:
            break;
        case ODD_PARITY:
            t.c_cflag |= PARENB | PARODD;
            break;
        case EVEN_PARITY:
            t.c_cflag |= PARENB;
            break;
        case MARK_PARITY:
            t.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case SPACE_PARITY:
            t.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            return false;
    }
    if (settings.stopBits != STOP_BIT_1)
        t.c_cflag |= CSTOPB;
    if (const speed_t speed = SpeedOf(settings.baudRate); speed != B0) {
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
    }
    if (::tcsetattr(fd, TCSANOW, &t) == 0)
        return true;
    // A pseudo-terminal refuses other data bits and parity (it has no wire): its speed is set.
    t = before;
    if (const speed_t speed = SpeedOf(settings.baudRate); speed != B0) {
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
    }
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

struct PtyShared {
    explicit PtyShared(Machine& m) : machine(m), hold(m.Clock()) {}
    Machine& machine;
    Fd master;
    Fd terminal;
    InFlightBytes hold;
    // A pseudo-terminal keeps only the speed of what termios is given (it forces 8 data bits and
    // no parity), so the far end is told the settings as the port applied them.
    std::mutex settingsMutex;
    LineSettings applied;
};

void SetError(std::string* error, const std::string& text) {
    if (error != nullptr)
        *error = text + ": " + std::strerror(errno);
}

// A host terminal's path opened as a raw terminal; null (and the error) when it cannot be.
std::shared_ptr<Fd> OpenHostTerminal(const std::string& path, std::string* error) {
    auto fd =
        std::make_shared<Fd>(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (fd->Get() < 0) {
        SetError(error, path);
        return nullptr;
    }
    if (!::isatty(fd->Get()) || !MakeRaw(fd->Get())) {
        SetError(error, path + " is not a terminal");
        return nullptr;
    }
    return fd;
}

// The terminal side of a line (a pseudo-terminal's or a host device's), as the port uses it.
class TerminalPortSide final : public SerialLine {
  public:
    // A pseudo-terminal's far end is of this machine (hold: its bytes in flight).
    TerminalPortSide(Machine& machine, std::shared_ptr<Fd> fd, InFlightBytes* hold, PtyShared* pty)
        : machine_(machine), hold_(hold), pty_(pty), fd_(std::move(fd)) {}
    // A host terminal's far end is outside the machine (answer: how long it may take to answer);
    // once it hung up, the path is opened again when the port is.
    TerminalPortSide(Machine& machine, std::shared_ptr<Fd> fd, std::string path,
                     OutsideTiming answer)
        : machine_(machine),
          hold_(nullptr),
          pty_(nullptr),
          path_(std::move(path)),
          answer_(std::make_unique<OutsideAnswerHold>(machine.Clock(), answer)),
          fd_(std::move(fd)) {}
    ~TerminalPortSide() override { Stop(); }

    void Start(LineListener& listener) override {
        std::lock_guard order(turnMutex_);
        StopReader();
        {
            std::lock_guard lock(mutex_);
            listener_ = &listener;
        }
        StartReader();
    }
    void Stop() override {
        std::lock_guard order(turnMutex_);
        StopReader();
        std::lock_guard lock(mutex_);
        listener_ = nullptr;
    }
    bool Reopen() override {
        if (path_.empty())
            return true;  // a pseudo-terminal of this machine: its far end never leaves
        std::lock_guard order(turnMutex_);
        std::shared_ptr<Fd> fd = OpenHostTerminal(path_, nullptr);
        if (fd == nullptr)
            return false;  // nothing behind the path yet
        StopReader();
        LineListener* listener = nullptr;
        std::optional<LineSettings> settings;
        {
            std::lock_guard lock(mutex_);
            fd_ = fd;
            listener = listener_;
            settings = applied_;
        }
        if (settings)
            ApplyTermios(fd->Get(), *settings);
        StartReader();
        if (listener != nullptr)
            listener->OnLineState(true);
        return true;
    }
    bool Apply(const LineSettings& settings) override {
        std::shared_ptr<Fd> fd;
        {
            std::lock_guard lock(mutex_);
            fd = fd_;
        }
        // A line that is down takes the settings when it is opened again.
        if (fd != nullptr && !ApplyTermios(fd->Get(), settings))
            return false;
        {
            std::lock_guard lock(mutex_);
            applied_ = settings;
        }
        if (pty_ != nullptr) {
            std::lock_guard lock(pty_->settingsMutex);
            pty_->applied = settings;
        }
        return true;
    }
    bool Write(std::span<const std::uint8_t> bytes) override {
        std::shared_ptr<Fd> fd;
        {
            std::lock_guard lock(mutex_);
            fd = fd_;
            if (answer_ != nullptr && !bytes.empty() && reader_ != nullptr)
                reader_->AwaitAnswer();
        }
        return fd != nullptr && WriteAll(fd->Get(), bytes, hold_);
    }

  private:
    // Under turnMutex_.
    void StartReader() {
        std::shared_ptr<Fd> fd;
        LineListener* target = nullptr;
        {
            std::lock_guard lock(mutex_);
            fd = fd_;
            target = listener_;
        }
        if (fd == nullptr || target == nullptr)
            return;
        auto reader = std::make_unique<FdReader>(
            machine_, std::move(fd), "serial port reader",
            [target](std::span<const std::uint8_t> bytes) { target->OnBytes(bytes); },
            [this, target] {
                HungUp();
                target->OnLineState(false);
            },
            hold_, answer_.get());
        std::lock_guard lock(mutex_);
        reader_ = std::move(reader);
    }
    // Under turnMutex_; the reader's callbacks may take mutex_, so it is not held while waiting.
    void StopReader() {
        std::unique_ptr<FdReader> reader;
        {
            std::lock_guard lock(mutex_);
            reader = std::move(reader_);
        }
        if (reader != nullptr)
            reader->Stop();
    }
    // A host terminal lets go of its descriptor at once, so that a new pair can take the
    // terminal's number (its path) while the port waits to open it again.
    void HungUp() {
        if (path_.empty())
            return;
        std::lock_guard lock(mutex_);
        fd_.reset();
    }

    Machine& machine_;
    InFlightBytes* hold_;
    PtyShared* pty_;
    const std::string path_;                     // a host terminal's; empty for a pseudo-terminal
    std::unique_ptr<OutsideAnswerHold> answer_;  // before the reader that uses it
    std::mutex turnMutex_;                       // one Start, Stop or Reopen at a time
    std::mutex mutex_;                           // the fields below
    std::shared_ptr<Fd> fd_;                     // null while a host terminal is hung up
    LineListener* listener_ = nullptr;
    std::optional<LineSettings> applied_;
    std::unique_ptr<FdReader> reader_;
};

// The master side of a pseudo-terminal, where a simulated controller sits.
class PtyFarEnd final : public SerialEndpoint {
  public:
    explicit PtyFarEnd(std::shared_ptr<PtyShared> shared) : shared_(std::move(shared)) {
        reader_ = std::make_unique<FdReader>(
            shared_->machine, std::shared_ptr<Fd>(shared_, &shared_->master), "serial line far end",
            [this](std::span<const std::uint8_t> bytes) {
                // Held through the call: a receiver being replaced is never called after.
                std::lock_guard lock(mutex_);
                if (receiver_)
                    receiver_(bytes);
            },
            nullptr, &shared_->hold);
    }
    ~PtyFarEnd() override {
        reader_->Stop();
        shared_->hold.ReleaseAll();
    }

    void Send(std::span<const std::uint8_t> bytes) override {
        WriteAll(shared_->master.Get(), bytes, &shared_->hold);
    }
    void SetReceiver(Receiver receiver) override {
        std::lock_guard lock(mutex_);
        receiver_ = std::move(receiver);
    }
    LineSettings Settings() const override {
        std::lock_guard lock(shared_->settingsMutex);
        LineSettings s = shared_->applied;
        // The speed as the terminal really has it.
        termios t{};
        if (::tcgetattr(shared_->terminal.Get(), &t) == 0 && SpeedOf(s.baudRate) != B0 &&
            ::cfgetospeed(&t) != SpeedOf(s.baudRate))
            s.baudRate = 0;
        return s;
    }

  private:
    std::shared_ptr<PtyShared> shared_;
    std::mutex mutex_;
    Receiver receiver_;
    std::unique_ptr<FdReader> reader_;
};

}  // namespace

PtyLine OpenPtyLine(Machine& machine, std::string* error) {
    auto shared = std::make_shared<PtyShared>(machine);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        SetError(error, "posix_openpt");
        return {};
    }
    shared->master.Reset(master);
    char name[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0) {
        SetError(error, "pseudo-terminal");
        return {};
    }
    const int terminal = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) {
        SetError(error, name);
        return {};
    }
    shared->terminal.Reset(terminal);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(terminal, F_SETFL, ::fcntl(terminal, F_GETFL) | O_NONBLOCK);
    if (!MakeRaw(terminal)) {
        SetError(error, "termios");
        return {};
    }
    PtyLine line;
    line.terminalPath = name;
    line.portSide = std::make_unique<TerminalPortSide>(
        machine, std::shared_ptr<Fd>(shared, &shared->terminal), &shared->hold, shared.get());
    line.farEnd = std::make_shared<PtyFarEnd>(shared);
    return line;
}

std::unique_ptr<SerialLine> OpenHostTtyLine(Machine& machine, const std::string& path,
                                            std::string* error, OutsideTiming answer) {
    std::shared_ptr<Fd> fd = OpenHostTerminal(path, error);
    if (fd == nullptr)
        return nullptr;
    return std::make_unique<TerminalPortSide>(machine, std::move(fd), path, answer);
}

}  // namespace platform::serial
