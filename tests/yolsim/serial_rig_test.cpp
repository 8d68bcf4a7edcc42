// A serial touchscreen whose port stands on a host terminal: a controller that comes up is called
// ready on stderr; one that does not (its replies answer nothing) is said not to be.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "platform/core/machine.h"
#include "platform/serial/tty_line.h"
#include "runner.h"
#include "serial/serial_controller.h"

namespace yolsim {
namespace {

// A standard serial controller on a machine of its own (real time), at the master side of a
// pseudo-terminal pair whose terminal side a scenario names as a host terminal.
class ControllerOnHostTerminal {
  public:
    explicit ControllerOnHostTerminal(std::optional<sim::SerialFault> fault)
        : machine_(RealClock()), line_(platform::serial::OpenPtyLine(machine_, &error_)) {
        if (line_.farEnd == nullptr)
            return;
        controller_ = std::make_unique<sim::SerialController>(machine_, line_.farEnd,
                                                              sim::SerialControllerKind::Standard);
        if (fault)
            controller_->InjectFault(*fault);
    }
    const std::string& TerminalPath() const { return line_.terminalPath; }
    const std::string& Error() const { return error_; }

  private:
    static platform::MachineOptions RealClock() {
        platform::MachineOptions options;
        options.clock = platform::ClockKind::Real;
        return options;
    }

    std::string error_;
    platform::Machine machine_;
    platform::serial::PtyLine line_;
    std::unique_ptr<sim::SerialController> controller_;
};

TEST(SerialRigOnHostTerminal, SaysOnStderrWhetherTheControllerCameUp) {
    const struct {
        const char* what;
        std::optional<sim::SerialFault> fault;
        const char* says;
    } cases[] = {
        {"a controller that answers", std::nullopt, "yolsim: panel ready: driver started"},
        {"replies with a wrong code", sim::SerialFault::Of(sim::SerialFaultKind::WrongCode),
         "yolsim: panel not ready: driver started, bring-up failed (it logged "
         "\"SetControllerMode...configuration mode failed: the fallback identity is used\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ControllerOnHostTerminal controller(c.fault);
        ASSERT_FALSE(controller.TerminalPath().empty()) << controller.Error();
        const Scenario scenario =
            ParseScenario(R"({"devices": [{"name": "panel", "bus": "serial", "port": ")" +
                          controller.TerminalPath() + R"("}]})");
        std::ostringstream out;
        std::ostringstream status;
        RunOptions options;
        options.status = &status;
        EXPECT_EQ(RunScenario(scenario, out, options), 0);
        EXPECT_NE(status.str().find(c.says), std::string::npos) << status.str();
    }
}

}  // namespace
}  // namespace yolsim
