// A machine with a simulated controller behind a command channel that stands where the driver's
// feature handling stands: reports 0xAA reach the controller as control transfers, reports 0x55
// are kept as the driver would see them (work mode and settings answered back). The product id
// the channel reports can be chosen, so that every family's path runs against one controller.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "controller/machine_clock.h"
#include "controller/usb_controller.h"
#include "devicelib/transport/command_channel.h"
#include "platform/core/machine.h"
#include "yol/driver_config.h"

namespace devicelib::catalogue::testing {

using Report = std::array<std::uint8_t, 64>;

class ControllerTunnel final : public CommandChannel {
  public:
    ControllerTunnel(sim::UsbController& controller, platform::Machine& machine)
        : controller_(controller), machine_(machine), productId_(controller.ProductId()) {}

    void SetProductId(std::uint16_t id) { productId_ = id; }
    void FailAttributes(bool fail) { attributesFail_ = fail; }
    void FailDriverReads(bool fail) { driverReadsFail_ = fail; }

    std::optional<DeviceIdentity> ReadAttributes() override {
        if (attributesFail_) {
            return std::nullopt;
        }
        return DeviceIdentity{0x7C19, productId_};
    }

    bool SetFeature(FrameBytes frame) override {
        if (frame[0] == 0x55) {
            driverWrites_.push_back(ToReport(frame));
            if (frame[1] == 1) {
                workMode_ = frame[2];
            }
            return true;
        }
        const std::size_t length = std::min<std::size_t>(frame[3] + 5u, frame.size());
        return controller_.OnControlOut(frame.first(length)) == sim::ControlOutStatus::Accepted;
    }

    bool GetFeature(FrameBytes frame) override {
        if (frame[0] == 0x55) {
            driverReads_.push_back(ToReport(frame));
            if (driverReadsFail_) {
                return false;
            }
            if (frame[1] == 1) {
                frame[2] = workMode_;
            } else if (frame[1] == 18) {
                std::copy_n(reinterpret_cast<const std::uint8_t*>(&driverConfig_),
                            sizeof driverConfig_, frame.begin());
            }
            return true;
        }
        const sim::ControlInResult result = controller_.OnControlIn(frame.size());
        if (!result.Answered()) {
            return false;
        }
        result.CopyInto(frame);
        return true;
    }

    void Pause(std::uint32_t ms) override { machine_.Clock().Sleep(ms); }

    const std::vector<Report>& DriverWrites() const { return driverWrites_; }
    const std::vector<Report>& DriverReads() const { return driverReads_; }
    void SetDriverConfig(const yol::DriverConfig& config) { driverConfig_ = config; }

  private:
    static Report ToReport(FrameBytes frame) {
        Report report{};
        std::copy(frame.begin(), frame.end(), report.begin());
        return report;
    }

    sim::UsbController& controller_;
    platform::Machine& machine_;
    std::uint16_t productId_;
    bool attributesFail_ = false;
    bool driverReadsFail_ = false;
    std::uint8_t workMode_ = 0xF1;
    yol::DriverConfig driverConfig_{};
    std::vector<Report> driverWrites_;
    std::vector<Report> driverReads_;
};

class CatalogueTest : public ::testing::Test {
  protected:
    platform::Machine machine_;
    platform::MachineScope scope_{machine_};
    sim::MachineControllerClock clock_{machine_.Clock()};
    sim::UsbController controller_{sim::ControllerFamily::Model84, clock_};
    ControllerTunnel tunnel_{controller_, machine_};

    std::uint64_t Now() { return machine_.Clock().Now(); }
    std::size_t Count(const std::string& line) { return machine_.DebugOutput().CountExact(line); }
    std::vector<sim::ReceivedCommand> Commands() { return controller_.ReceivedCommands(); }
    // The codes the controller received, in order.
    std::vector<std::uint8_t> Codes() {
        std::vector<std::uint8_t> codes;
        for (const auto& command : controller_.ReceivedCommands()) {
            codes.push_back(command.code);
        }
        return codes;
    }
    // Control-out transfers (feature writes that reached the controller).
    std::size_t Writes() {
        std::size_t count = 0;
        for (const auto& record : controller_.Log()) {
            count += record.kind == sim::TransferKind::ControlOut ? 1 : 0;
        }
        return count;
    }

    static std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<std::uint8_t>(seed + i * 3);
        }
        return bytes;
    }
    void FillBlock(sim::BlockId id, std::uint8_t seed) {
        std::array<std::uint8_t, 58> bytes{};
        const auto pattern = Pattern(bytes.size(), seed);
        std::copy(pattern.begin(), pattern.end(), bytes.begin());
        controller_.SetBlock(id, bytes);
    }
};

}  // namespace devicelib::catalogue::testing
