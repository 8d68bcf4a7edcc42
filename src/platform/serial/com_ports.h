// The machine's COM ports: the serial port driver's devices "\??\COMn", each a device node of
// class Ports named "Communications Port (COMn)", listed under HARDWARE\DEVICEMAP\SERIALCOMM.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/serial/com_port.h"
#include "platform/serial/serial_line.h"

namespace platform {
class Machine;
}
namespace platform::pnp {
class DeviceNode;
}

namespace platform::serial {

inline constexpr char kPortsClassGuid[] = "{4D36E978-E325-11CE-BFC1-08002BE10318}";

// "COM3" and its friendly name.
std::string ComPortName(int number);
std::string ComPortFriendlyName(int number);
// "ACPI\PNP0501\3": the port's device instance.
std::string ComPortInstanceId(int number);

class ComPorts {
  public:
    explicit ComPorts(Machine& machine);
    ~ComPorts();

    // Adds COMn over the line; null when the number is out of 1..256 or taken.
    std::shared_ptr<ComPort> AddPort(int number, std::unique_ptr<SerialLine> line);
    // The port goes away: its device node, its names, its handle's requests.
    void RemovePort(int number);
    std::shared_ptr<ComPort> Port(int number) const;
    std::vector<int> Numbers() const;

  private:
    struct Entry {
        int number;
        std::shared_ptr<ComPort> port;
        pnp::DeviceNode* node;
    };

    Machine& machine_;
    mutable std::mutex mutex_;
    std::vector<Entry> ports_;
};

}  // namespace platform::serial
