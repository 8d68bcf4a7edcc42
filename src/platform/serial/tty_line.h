// Serial lines on real terminals. A pseudo-terminal pair: the port takes the terminal side (its
// line settings are termios settings) and a simulated controller of this machine serves the
// master side; while bytes written by either side have not been read by the other, the machine's
// virtual time stands still, so that a reply is never late merely because it was in the kernel.
// A host terminal path stands in for a real port: whatever is on its far end is outside the
// machine, and the port's reader waits for it outside the machine's clock. On the virtual clock,
// time waits for that far end's answer after each write, for a bounded real time.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/serial/serial_line.h"

namespace platform {
class Machine;
}

namespace platform::serial {

struct PtyLine {
    std::unique_ptr<SerialLine> portSide;
    std::shared_ptr<SerialEndpoint> farEnd;  // the master side
    std::string terminalPath;                // "/dev/pts/N", the port's side
};

// Empty sides (and an error text) when no pseudo-terminal can be had.
PtyLine OpenPtyLine(Machine& machine, std::string* error = nullptr);

// How long, in real time, virtual time waits for an outside far end after the port wrote to it:
// until it starts answering (else time goes on, as for a device that is not there), and then
// until it has been quiet for a moment (its answer is in).
struct OutsideTiming {
    std::chrono::milliseconds answerWindow{500};
    std::chrono::milliseconds quietAfterAnswer{20};
};

// A host terminal (a serial device, one side of an outside pseudo-terminal pair, or a link to
// one); null when it cannot be opened as a terminal. When its far end hangs up, the line lets go
// of the terminal and goes down; the port's next open opens the path again, so that a far end
// that comes back behind the same path (a new pair where the link now points) is heard.
std::unique_ptr<SerialLine> OpenHostTtyLine(Machine& machine, const std::string& path,
                                            std::string* error = nullptr,
                                            OutsideTiming answer = {});

}  // namespace platform::serial
