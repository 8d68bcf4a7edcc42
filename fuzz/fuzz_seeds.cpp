// Writes the seeds of the driver targets from the simulated controllers. Run it again when a
// family's frame layout or bring-up changes:
//     build/default/fuzz/fuzz_seeds fuzz/corpus
// driver_read_fuzz: for each family, as the cut panel's controller sends them while one finger
// goes down, moves and lifts, a few of its transfers. driver_reply_fuzz: every reply of a bring-up
// against the family's controller, each as a raw reply. Each seed starts with the byte that picks
// the family.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "bringup_rig.h"
#include "controller/machine_clock.h"
#include "fuzz_families.h"
#include "platform/core/machine.h"
#include "player/player_for_family.h"

namespace {

namespace kernel = platform::kernel;
using sim::player::FingerAction;
using sim::player::FingerStep;

constexpr std::uint32_t kEndMs = 120;
constexpr std::size_t kSeedsPerFamily = 3;

void WriteSeed(const std::filesystem::path& path, std::uint8_t pick,
               std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.put(static_cast<char>(pick));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string NameOf(sim::ControllerFamily family) {
    return std::string(sim::PresetOf(family).name);
}

void WriteReadSeeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    platform::Machine machine;
    platform::MachineScope scope(machine);
    for (std::size_t i = 0; i < fuzz::kReadFamilyCount; ++i) {
        sim::MachineControllerClock clock(machine.Clock());
        sim::UsbController controller(fuzz::kReadFamilies[i], clock);
        fuzz::CutPanel(controller);
        const auto screen = controller.ScreenProperty();
        const double x = screen.Width / 3.0;
        const double y = screen.Height / 2.0;
        const FingerStep steps[] = {
            {0, 20, x, y, FingerAction::Down},
            {0, 80, x + 10, y + 5, FingerAction::Move},
            {0, 100, 0, 0, FingerAction::Up},
        };
        const auto script = sim::player::BuildTouchScript(steps);
        auto player = sim::player::MakeScriptPlayer(fuzz::kReadFamilies[i], script.script, kEndMs);
        std::vector<std::vector<std::uint8_t>> transfers;
        while (player && player->NextMs() && *player->NextMs() <= kEndMs) {
            player->SendNext(controller);
            while (auto transfer = controller.TakeDataTransfer())
                transfers.push_back(std::move(*transfer));
        }
        // One early transfer (often the baseline) and two while the finger is down.
        for (std::size_t k = 0; k < kSeedsPerFamily && !transfers.empty(); ++k) {
            const std::size_t at = k == 0 ? 0 : transfers.size() * (k + 1) / (kSeedsPerFamily + 2);
            const std::string name = NameOf(fuzz::kReadFamilies[i]) + "_" + std::to_string(k);
            WriteSeed(folder / (name + ".bin"), static_cast<std::uint8_t>(i), transfers[at]);
        }
    }
}

// Passes every transfer to the controller's port and keeps each reply as a raw reply record.
class RecordingPort final : public yolusb::channel::ControllerPort {
  public:
    explicit RecordingPort(yolusb::channel::ControllerPort& inner) : inner_(inner) {}

    kernel::NTSTATUS ControlOut(std::span<const std::uint8_t> data,
                                std::uint32_t timeoutMs) override {
        return inner_.ControlOut(data, timeoutMs);
    }
    kernel::NTSTATUS ControlIn(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) override {
        const kernel::NTSTATUS status = inner_.ControlIn(buffer, timeoutMs);
        replies.push_back(1);  // raw
        replies.insert(replies.end(), buffer.begin(), buffer.end());
        return status;
    }
    kernel::NTSTATUS SendAsync(std::span<const std::uint8_t> data) override {
        return inner_.SendAsync(data);
    }

    std::vector<std::uint8_t> replies;

  private:
    yolusb::channel::ControllerPort& inner_;
};

void WriteReplySeeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < fuzz::kReplyProductCount; ++i) {
        for (const sim::ControllerFamily family : sim::kAllFamilies) {
            if (sim::PresetOf(family).productId != fuzz::kReplyProducts[i])
                continue;
            yolusb::testing::BringupRig rig(family);
            fuzz::CutPanel(rig.controller);
            RecordingPort port(rig.port);
            yolusb::bringup::InitializeDevice({port, rig.settings, nullptr}, rig.device.record);
            WriteSeed(folder / (NameOf(family) + ".bin"), static_cast<std::uint8_t>(i),
                      port.replies);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path corpus(argv[1]);
    WriteReadSeeds(corpus / "driver_read_fuzz");
    WriteReplySeeds(corpus / "driver_reply_fuzz");
    return 0;
}
