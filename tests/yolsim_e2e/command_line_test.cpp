// The yolsim program as a person runs it: help, signals, a closed pipe, an unwritable trace.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>
#include "support/own_temp_path.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each field is filled by RunYolsim. exitCode is the child's exit status, or 128 plus the signal
// number when a signal ended it. out and err hold all of the child's stdout and stderr.
struct Outcome {
    int exitCode = -1;  // -1: did not end within the bound
    std::string out;
    std::string err;
};

// Runs yolsim with `args`; calls `during(pid, err so far)` while it runs until it returns true
// (once), and gives up after `bound`. With `closeStdout` the program's stdout is a pipe whose
// reader has gone.
template <class During>
Outcome RunYolsim(std::vector<std::string> args, During during, bool closeStdout = false,
                  std::chrono::seconds bound = std::chrono::seconds(60)) {
    // EXPECT is used rather than ASSERT because a gtest ASSERT can only return from a function
    // that returns void. A failed pipe still lets the test go on.
    int outPipe[2], errPipe[2];
    EXPECT_EQ(pipe(outPipe), 0);
    EXPECT_EQ(pipe(errPipe), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child keeps only fds 1 and 2. It closes every other pipe end, so in the closeStdout
        // case no read end of the stdout pipe survives in the child. While any read end is open, a
        // write to that pipe does not fail.
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        std::vector<char*> argv;
        // execv takes non-const char pointers, and argv[0] is the binary path itself.
        static std::string binary = YOLSIM_BINARY;
        argv.push_back(binary.data());
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        // execv returns only on failure. _exit skips the exit handlers of the forked copy of the
        // test process. The child ends with 127, the status a shell gives for a command it cannot
        // run.
        _exit(127);
    }
    // The parent must drop its write ends. Otherwise read never returns 0 once the child is gone,
    // and the loop would run until the bound.
    close(outPipe[1]);
    close(errPipe[1]);
    // Closing the only remaining read end makes the child's first write to stdout raise SIGPIPE.
    if (closeStdout) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }
    Outcome outcome;
    bool acted = false;
    const auto giveUp = Clock::now() + bound;
    // This counts the pipes that have not yet reached end of file. The loop waits for those ends,
    // not for the process to exit.
    int open = closeStdout ? 1 : 2;
    while (open > 0 && Clock::now() < giveUp) {
        // Entry 0 is stderr and entry 1 is stdout, and the index picks the string to append to.
        // The 100 ms timeout lets `during` and the bound be checked even while the child is
        // silent. poll ignores an entry whose fd is negative.
        pollfd fds[2] = {{errPipe[0], POLLIN, 0}, {outPipe[0], POLLIN, 0}};
        poll(fds, closeStdout ? 1 : 2, 100);
        for (int i = 0; i < (closeStdout ? 1 : 2); ++i) {
            // POLLHUP is accepted as well as POLLIN, so the read below can see end of file after
            // the writer has exited.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            // A result of 0 means end of file and a negative result means an error. Either way
            // that pipe is closed and no longer counted.
            if (got <= 0) {
                close(fds[i].fd);
                (i == 0 ? errPipe[0] : outPipe[0]) = -1;
                --open;
                continue;
            }
            (i == 0 ? outcome.err : outcome.out).append(buffer, static_cast<std::size_t>(got));
        }
        // `during` runs after every poll round, even a silent one, with the stderr seen so far. It
        // stops being called once it has returned true.
        if (!acted)
            acted = during(pid, outcome.err);
    }
    int status = 0;
    // When the bound passes with a pipe still open, the child is killed and reaped, and exitCode
    // stays -1.
    if (open > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return outcome;
    }
    waitpid(pid, &status, 0);
    // For example, death by SIGINT (2) gives 130 and death by SIGPIPE (13) gives 141.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

// This overload is for runs that need no action while they run: `during` is satisfied on the first
// round.
Outcome RunYolsim(std::vector<std::string> args) {
    return RunYolsim(std::move(args), [](pid_t, const std::string&) { return true; });
}

TEST(YolsimCommandLine, HelpGoesToStdoutAndDocumentsTheFormats) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"run", "--help"}, {"run", "-h"}, {"descriptor", "--help"}}) {
        SCOPED_TRACE(args.back());
        const Outcome o = RunYolsim(args);
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_TRUE(o.err.empty()) << o.err;
        EXPECT_NE(o.out.find("usage: yolsim"), std::string::npos);
    }
    // The help for run must name every scenario key, the replay format, the longest duration and
    // both output options.
    const std::string help = RunYolsim({"run", "--help"}).out;
    for (const char* key :
         {"duration_ms", "machine.windows", "machine.language", "orientation", "product_id",
          "family", "screen_property", "key_layout", "firmware_version", "finger", "t_ms",
          "x_mm, y_mm", "action", "replay", "REPLAY FILE", "86400000", "--format", "--trace"})
        EXPECT_NE(help.find(key), std::string::npos) << key;
}

TEST(YolsimCommandLine, SigintOnARealClockRunStillPrintsTheSummary) {
    // The scenario lasts 600000 ms on the real clock. It is only an early SIGINT that lets the run
    // end within the test.
    const auto scenario = yol::testing::OwnTempPath("yolsim_sigint.json");
    {
        FILE* f = std::fopen(scenario.c_str(), "w");
        std::fputs(R"({"name": "long", "duration_ms": 600000, "devices": [{"touches": [
            {"finger": 0, "t_ms": 0, "x_mm": 100, "y_mm": 100, "action": "down"}]}]})",
                   f);
        std::fclose(f);
    }
    const auto started = Clock::now();
    const Outcome o = RunYolsim({"run", "--format", "json", scenario.string()},
                                [](pid_t pid, const std::string& err) {
                                    // SIGINT waits until "ready" appears on stderr, so the signal
                                    // arrives while the scenario is playing.
                                    if (err.find("ready") == std::string::npos)
                                        return false;
                                    kill(pid, SIGINT);
                                    return true;
                                });
    std::filesystem::remove(scenario);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
    ASSERT_EQ(o.exitCode, 128 + SIGINT) << o.err;
    ASSERT_FALSE(o.out.empty());
    // The output ends with '\n', so the search starts two characters before the end to find the
    // newline before the last line. For "a\nb\n" (size 4), rfind('\n', 2) is 1 and the substring
    // from 2 is "b\n". With no earlier newline, npos + 1 wraps to 0 and the whole output is taken.
    const std::string last = o.out.substr(o.out.rfind('\n', o.out.size() - 2) + 1);
    const auto summary = nlohmann::json::parse(last).at("summary");
    EXPECT_EQ(summary.at("interrupted"), true);
    EXPECT_EQ(summary.at("scenario"), "long");
    // A t_ms under the scenario's 600000 shows that the summary was taken where the run stopped.
    EXPECT_LT(summary.at("t_ms").get<int>(), 600000);
}

// --trace and --pictures take a missing folder alike: it is made, and the run writes there.
TEST(YolsimCommandLine, TraceAndPicturesMakeAMissingFolder) {
    const auto dir = yol::testing::OwnTempPath("yolsim_cli_outputs");
    // The folder is removed first so that "new" under it is surely missing when the run starts.
    std::filesystem::remove_all(dir);
    const auto scenario = dir / "calibration.json";
    std::filesystem::create_directories(dir);
    {
        FILE* f = std::fopen(scenario.c_str(), "w");
        std::fputs(R"({"devices": [{"name": "a"}], "calibration": {}})", f);
        std::fclose(f);
    }
    const Outcome o = RunYolsim({"run", "--virtual-clock", "--quiet", "--trace",
                                 (dir / "new" / "trace.png").string(), "--pictures",
                                 (dir / "new" / "pictures").string(), scenario.string()});
    EXPECT_TRUE(std::filesystem::exists(dir / "new" / "trace.png")) << o.err;
    EXPECT_TRUE(
        std::filesystem::exists(dir / "new" / "pictures" / "step-00-area0-shown-monitor-0.png"))
        << o.err;
    // The help wraps its line inside this sentence, so the expected text holds the '\n' where the
    // wrap falls.
    const std::string help = RunYolsim({"run", "--help"}).out;
    EXPECT_NE(help.find("2 for a bad\nscenario, option or command (a --trace or --pictures place "
                        "that cannot be written included)"),
              std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(YolsimCommandLine, AClosedPipeEndsTheRunQuietly) {
    const Outcome o = RunYolsim(
        {"run", "--virtual-clock", "--quiet"}, [](pid_t, const std::string&) { return true; },
        true);
    // 141 is 128 plus SIGPIPE (13): the child dies from its write to a pipe with no reader, and
    // prints nothing on stderr.
    EXPECT_EQ(o.exitCode, 141);
    EXPECT_TRUE(o.err.empty()) << o.err;
}

TEST(YolsimCommandLine, MistakesAreOneLineAndANonZeroExit) {
    const auto dir = yol::testing::OwnTempPath("yolsim_cli_folder");
    std::filesystem::create_directories(dir);
    // A file where a folder should be: neither the trace nor the pictures can go under it.
    const auto file = dir / "file";
    std::fclose(std::fopen(file.c_str(), "w"));
    // `line` is a piece the one stderr line must contain. Some pieces are only a prefix, because
    // the path follows them.
    const struct {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"run", "--trace", (file / "trace.png").string()},
         "yolsim: --trace: cannot write " /* path */},
        {{"run", "--pictures", (file / "pictures").string()},
         "yolsim: --pictures: cannot write " /* path */},
        {{"run", "--pictures", file.string()}, "is a file, not a folder"},
        {{"run", "--trace", dir.string()}, "it is a folder"},
        {{"runn"}, "yolsim: unknown command runn (the commands are run and descriptor"},
        {{"descriptor", "--driver", "usb", "--windows", "11"},
         "bad value for --windows: 11 (write it as MAJOR.MINOR or MAJOR.MINOR.BUILD: 6.1 for "
         "Windows 7, 10.0 for Windows 10, 10.0.22000 for Windows 11)"},
        {{"run", dir.string()}, "is a folder, not a scenario file"},
        {{"run", "--format", "xml"}, "--format takes json or text"},
        {{"run", "--bogus"}, "unknown option --bogus"},
        {{"descriptor", "--driver", "usb", "--windows", "6"}, "bad value for --windows: 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Outcome o = RunYolsim(c.args);
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_NE(o.err.find(c.line), std::string::npos) << o.err;
        // Exactly one newline means the whole complaint fits on one line.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_TRUE(o.out.empty());
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// DISPLAY as the test found it, restored on every path.
class DisplayVariable {
  public:
    // std::optional tells an unset DISPLAY apart from one set to an empty value.
    DisplayVariable() {
        if (const char* value = std::getenv("DISPLAY"))
            saved_ = value;
    }
    // The third argument of setenv, 1, overwrites whatever value the test left.
    ~DisplayVariable() {
        if (saved_)
            setenv("DISPLAY", saved_->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

  private:
    std::optional<std::string> saved_;
};

TEST(YolsimCommandLine, ShowWithoutADisplayFailsInOneLine) {
    DisplayVariable restore;
    // Unset, and a display no server answers on.
    for (const char* display : {static_cast<const char*>(nullptr), ":65533"}) {
        SCOPED_TRACE(display != nullptr ? display : "unset");
        if (display != nullptr)
            setenv("DISPLAY", display, 1);
        else
            unsetenv("DISPLAY");
        for (const auto& args :
             std::vector<std::vector<std::string>>{{"--show"}, {"run", "--show", "-q"}}) {
            const Outcome o = RunYolsim(args);
            // Exit 1 here, unlike the 2 for a bad option, marks a missing display.
            EXPECT_EQ(o.exitCode, 1);
            EXPECT_TRUE(o.out.empty()) << o.out;
            ASSERT_FALSE(o.err.empty());
            // The first newline must be the last character, so stderr is exactly one line.
            EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
            // rfind from position 0 can only match at the start, so this checks a prefix.
            EXPECT_EQ(o.err.rfind("yolsim: --show: no display", 0), 0u) << o.err;
        }
    }
    // Combined with --virtual-clock, --show is answered with 2, the code for a bad option, and not
    // with the display failure.
    EXPECT_EQ(RunYolsim({"run", "--show", "--virtual-clock"}).exitCode, 2);
    EXPECT_NE(RunYolsim({"run", "--help"}).out.find("finger on the touchscreen"),
              std::string::npos);
}

}  // namespace
