// Writes the seeds of the driver targets from the simulated controllers. Run it again when a
// family's frame layout or bring-up changes:
//     build/default/fuzz/fuzz_seeds fuzz/corpus
// driver_read_fuzz: for each family, as the cut panel's controller sends them while one finger
// goes down, moves and lifts, a few of its transfers. driver_reply_fuzz: every reply of a bring-up
// against the family's controller, each as a raw reply. Each seed starts with the byte that picks
// the family. serial_link_fuzz: the replies of both simulated serial controllers to a bring-up,
// and what they send as fingers touch, in several work modes, with a command waiting and on
// Windows 7.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "bringup_rig.h"
#include "controller/machine_clock.h"
#include "fuzz_families.h"
#include "platform/core/machine.h"
#include "platform/core/registry.h"
#include "platform/serial/com_ports.h"
#include "platform/serial/memory_line.h"
#include "player/player_for_family.h"
#include "serial/serial_controller.h"
#include "serial/serial_touch_device.h"
#include "serial_link_input.h"
#include "yolser/driver_package.h"

namespace {

namespace kernel = platform::kernel;
using sim::player::FingerAction;
using sim::player::FingerStep;

// The script player is built to end here, and the read loop stops at the first event scheduled
// past it; the finger steps at 20, 80 and 100 ms all fall inside.
constexpr std::uint32_t kEndMs = 120;
constexpr std::size_t kSeedsPerFamily = 3;

// The file holds the pick byte and then the bytes unchanged, and an existing seed of the same name
// is overwritten.
void WriteSeed(const std::filesystem::path& path, std::uint8_t pick,
               std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.put(static_cast<char>(pick));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The family's preset name becomes the seed file's stem, so the corpus shows which family a seed
// was taken from.
std::string NameOf(sim::ControllerFamily family) {
    return std::string(sim::PresetOf(family).name);
}

// One machine serves every family; each controller gets its own clock wrapper over that machine's
// clock.
void WriteReadSeeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    platform::Machine machine;
    platform::MachineScope scope(machine);
    // The index i is also the pick byte written into each seed, so seeds keep kReadFamilies'
    // order.
    for (std::size_t i = 0; i < fuzz::kReadFamilyCount; ++i) {
        sim::MachineControllerClock clock(machine.Clock());
        sim::UsbController controller(fuzz::kReadFamilies[i], clock);
        fuzz::CutPanel(controller);
        const auto screen = controller.ScreenProperty();
        // The finger goes down a third of the way across and half way down, then moves 10 right
        // and 5 down.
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
        // The loop stops when there is no player, when it has no next event, or when that event
        // comes after kEndMs.
        while (player && player->NextMs() && *player->NextMs() <= kEndMs) {
            player->SendNext(controller);
            // All transfers a send produced are drained before the next send, so they stay in the
            // order the controller made them.
            while (auto transfer = controller.TakeDataTransfer())
                transfers.push_back(std::move(*transfer));
        }
        // One early transfer (often the baseline) and two while the finger is down.
        for (std::size_t k = 0; k < kSeedsPerFamily && !transfers.empty(); ++k) {
            // With 10 transfers, k = 0 takes index 0, k = 1 takes 10 * 2 / 5 = 4 and k = 2 takes
            // 10 * 3 / 5 = 6. The factor is at most 3/5, so the index always stays below the size;
            // with a single transfer all three seeds repeat index 0.
            const std::size_t at = k == 0 ? 0 : transfers.size() * (k + 1) / (kSeedsPerFamily + 2);
            const std::string name = NameOf(fuzz::kReadFamilies[i]) + "_" + std::to_string(k);
            WriteSeed(folder / (name + ".bin"), static_cast<std::uint8_t>(i), transfers[at]);
        }
    }
}

// Passes every transfer to the controller's port and keeps each reply as a raw reply record.
class RecordingPort final : public yolusb::channel::ControllerPort {
  public:
    // Only a reference is kept, so the inner port must outlive this one.
    explicit RecordingPort(yolusb::channel::ControllerPort& inner) : inner_(inner) {}

    kernel::NTSTATUS ControlOut(std::span<const std::uint8_t> data,
                                std::uint32_t timeoutMs) override {
        return inner_.ControlOut(data, timeoutMs);
    }
    kernel::NTSTATUS ControlIn(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) override {
        const kernel::NTSTATUS status = inner_.ControlIn(buffer, timeoutMs);
        // Each reply gets a control byte of 1 and then the whole buffer, whatever the status or
        // the count actually filled.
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

// The pick byte is the index into kReplyProducts, not into a family list. Every family whose
// preset has that product id writes a seed with the same pick, and a product no family matches
// gets no seed here.
void WriteReplySeeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < fuzz::kReplyProductCount; ++i) {
        for (const sim::ControllerFamily family : sim::kAllFamilies) {
            if (sim::PresetOf(family).productId != fuzz::kReplyProducts[i])
                continue;
            yolusb::testing::BringupRig rig(family);
            fuzz::CutPanel(rig.controller);
            RecordingPort port(rig.port);
            // The bring-up steps are chosen by the device record's product id, as the driver would
            // choose them.
            const auto& setup = yolusb::BehaviourOf(rig.device.record.productId).bringup;
            yolusb::bringup::InitializeDevice({port, rig.settings, nullptr, setup},
                                              rig.device.record);
            WriteSeed(folder / (NameOf(family) + ".bin"), static_cast<std::uint8_t>(i),
                      port.replies);
        }
    }
}

// The far end as a controller sees it, with a copy of what the controller sends: one slot per write
// of the driver, holding what was sent after it.
class TapEnd final : public platform::serial::SerialEndpoint {
  public:
    explicit TapEnd(std::shared_ptr<platform::serial::SerialEndpoint> inner)
        : inner_(std::move(inner)) {}

    void Send(std::span<const std::uint8_t> bytes) override {
        {
            std::lock_guard lock(mutex_);
            // slots_ is never empty: it starts with one slot and Take leaves one. Bytes the
            // controller sends before any driver write therefore land in the first slot.
            slots_.back().reply.insert(slots_.back().reply.end(), bytes.begin(), bytes.end());
        }
        inner_->Send(bytes);
    }
    void SetReceiver(Receiver receiver) override {
        // The lambda captures this, so the tap must outlive any delivery through the inner end.
        inner_->SetReceiver([this, receiver](std::span<const std::uint8_t> bytes) {
            {
                std::lock_guard lock(mutex_);
                // Each delivery opens one new slot. A driver write that arrives in several pieces
                // therefore spreads over several slots.
                slots_.push_back({{bytes.begin(), bytes.end()}, {}});
            }
            if (receiver)
                receiver(bytes);
        });
    }
    platform::serial::LineSettings Settings() const override { return inner_->Settings(); }

    struct Slot {
        std::vector<std::uint8_t> written;
        std::vector<std::uint8_t> reply;
    };
    // Everything since the last take; the first slot holds what came before any write.
    std::vector<Slot> Take() {
        std::lock_guard lock(mutex_);
        std::vector<Slot> taken = std::move(slots_);
        // Leaving one empty slot keeps slots_.back() valid for the next Send.
        slots_.assign(1, {});
        return taken;
    }

  private:
    std::shared_ptr<platform::serial::SerialEndpoint> inner_;
    std::mutex mutex_;
    std::vector<Slot> slots_ = std::vector<Slot>(1);
};

// A serial touch device on COM1 brought up by a simulated controller through a tap.
struct SerialSeedRig {
    // Members are built in declaration order: the machine first, then its scope, then the line,
    // and last the tap wrapped around the line.
    explicit SerialSeedRig(sim::SerialControllerKind kind)
        : machine(),
          scope(machine),
          line(std::make_shared<platform::serial::MemoryLineEnd>()),
          tap(std::make_shared<TapEnd>(line)) {
        yolser::InstallDriver(machine);
        // For the alternate controller, the driver parameter is written to the registry before the
        // port and the device exist.
        if (kind == sim::SerialControllerKind::Alternate) {
            platform::RegKey key;
            machine.Registry().Create(
                platform::RootKey::LocalMachine,
                "SYSTEM\\CurrentControlSet\\Services\\YolSer\\Parameters\\DriverParameters", key);
            key.SetDword("SCREENTYPE", 1);
        }
        // COM1 gets the line's port side; the controller talks through the tap on the other end.
        machine.Component<platform::serial::ComPorts>().AddPort(1, line->TakePortSide());
        controller = std::make_unique<sim::SerialController>(machine, tap, kind);
        node = sim::AttachSerialTouchDevice(machine, 1);
        // Running the clock until idle lets the attach's bring-up finish, so the tap then holds
        // the bring-up exchange.
        machine.Clock().RunUntilIdle();
    }
    ~SerialSeedRig() {
        // The device is removed while the controller still answers; the controller goes only after
        // that.
        sim::RemoveSerialTouchDevice(machine, node);
        controller.reset();
    }

    // The bytes the controller sends for these touches, frame after frame.
    std::vector<std::uint8_t> Touches(std::span<const std::vector<sim::PointContact>> frames) {
        // Slots from earlier exchanges are dropped, so only this call's output is returned.
        tap->Take();
        for (const auto& contacts : frames) {
            controller->SendContacts(contacts);
            // Each frame is followed by 10 ms of machine time.
            machine.Clock().Sleep(10);
        }
        std::vector<std::uint8_t> bytes;
        // The replies of every slot are joined, including the first, which holds what the
        // controller sent unprompted.
        for (const auto& slot : tap->Take())
            bytes.insert(bytes.end(), slot.reply.begin(), slot.reply.end());
        return bytes;
    }

    platform::Machine machine;
    platform::MachineScope scope;
    std::shared_ptr<platform::serial::MemoryLineEnd> line;
    std::shared_ptr<TapEnd> tap;
    std::unique_ptr<sim::SerialController> controller;
    platform::pnp::DeviceNode* node = nullptr;
};

// The seed is laid out as the flags byte, the settings byte, then the bytes.
void WriteSerialSeed(const std::filesystem::path& path, std::uint8_t flags, std::uint8_t settings,
                     std::span<const std::uint8_t> bytes) {
    const std::uint8_t head[] = {settings};
    std::vector<std::uint8_t> all(std::begin(head), std::end(head));
    all.insert(all.end(), bytes.begin(), bytes.end());
    WriteSeed(path, flags, all);
}

// A bring-up's replies as raw replies, one per write of the driver.
std::vector<std::uint8_t> BringupReplies(const std::vector<TapEnd::Slot>& slots) {
    std::vector<std::uint8_t> replies;
    for (std::size_t i = 1; i < slots.size(); ++i) {
        const auto& reply = slots[i].reply;
        replies.push_back(fuzz::RawReplyControl(reply.size()));
        replies.insert(replies.end(), reply.begin(), reply.end());
    }
    return replies;
}

void WriteSerialSeeds(const std::filesystem::path& folder) {
    using fuzz::SerialSettingsByte;
    using sim::PointContact;
    std::filesystem::create_directories(folder);
    constexpr std::uint8_t kMouse = 0, kTouch = 1, kCalibration = 3, kDebug = 4;
    const std::vector<PointContact> one = {{0, 2000, 1500, 40, true}};
    const std::vector<PointContact> moved = {{0, 2100, 1550, 40, true}};
    const std::vector<PointContact> lifted = {{0, 2100, 1550, 40, false}};
    const std::vector<PointContact> four = {{0, 1000, 1000, 30, true},
                                            {1, 3000, 1000, 30, true},
                                            {2, 1000, 3000, 30, true},
                                            {3, 3000, 3000, 30, true}};
    const std::vector<std::vector<PointContact>> stroke = {one, moved, lifted};
    const std::vector<std::vector<PointContact>> fourFingers = {four, lifted};
    {
        SerialSeedRig rig(sim::SerialControllerKind::Standard);
        // Taken right after construction, the slots are the bring-up exchange; they are used for
        // both the bring-up seed and the awaited-reply seed.
        auto slots = rig.tap->Take();
        WriteSerialSeed(folder / "standard_bringup.bin", fuzz::kSerialBringUp, 0,
                        BringupReplies(slots));
        // The screen's block arriving while its query waits, then a touch.
        for (std::size_t i = 1; i < slots.size(); ++i) {
            const auto& written = slots[i].written;
            if (written.size() < 5 || written[2] != 0x30)
                continue;
            std::vector<std::uint8_t> bytes = {written[2], written[4]};
            bytes.insert(bytes.end(), slots[i].reply.begin(), slots[i].reply.end());
            // Only the first stroke frame is sent, so the finger is still down when the full
            // stroke below begins.
            const auto touch = rig.Touches(std::span(stroke).first(1));
            bytes.insert(bytes.end(), touch.begin(), touch.end());
            WriteSerialSeed(folder / "standard_awaited_reply.bin", fuzz::kSerialAwaiting,
                            SerialSettingsByte(2, kTouch), bytes);
            break;
        }
        // The same stroke bytes feed several seeds; they differ only in the flags byte and the
        // settings byte.
        const auto strokeBytes = rig.Touches(stroke);
        WriteSerialSeed(folder / "standard_touch_multi.bin", 0, SerialSettingsByte(2, kTouch),
                        strokeBytes);
        WriteSerialSeed(folder / "standard_mouse.bin", fuzz::kSerialTimed,
                        SerialSettingsByte(2, kMouse), strokeBytes);
        WriteSerialSeed(folder / "standard_click_on_touch.bin", fuzz::kSerialTimed,
                        SerialSettingsByte(0, kMouse), strokeBytes);
        WriteSerialSeed(folder / "standard_click_on_release.bin", fuzz::kSerialTimed,
                        SerialSettingsByte(1, kTouch), strokeBytes);
        WriteSerialSeed(folder / "standard_calibration.bin", 0, SerialSettingsByte(2, kCalibration),
                        strokeBytes);
        // Before Windows 8 the touch and calibration reports take other forms.
        WriteSerialSeed(folder / "standard_calibration_windows7.bin", fuzz::kSerialWindows7,
                        SerialSettingsByte(2, kCalibration), strokeBytes);
        WriteSerialSeed(folder / "standard_touch_multi_windows7.bin", fuzz::kSerialWindows7,
                        SerialSettingsByte(2, kTouch), strokeBytes);
        WriteSerialSeed(folder / "standard_debug.bin", 0, SerialSettingsByte(2, kDebug),
                        strokeBytes);
        WriteSerialSeed(folder / "standard_four_fingers.bin", 0, SerialSettingsByte(2, kTouch),
                        rig.Touches(fourFingers));
    }
    {
        // A separate rig is needed because the alternate kind's registry value has to be in place
        // before its device is attached.
        SerialSeedRig rig(sim::SerialControllerKind::Alternate);
        WriteSerialSeed(folder / "alternate_bringup.bin",
                        fuzz::kSerialAlternate | fuzz::kSerialBringUp, 0,
                        BringupReplies(rig.tap->Take()));
        const auto strokeBytes = rig.Touches(stroke);
        WriteSerialSeed(folder / "alternate_mouse.bin", fuzz::kSerialAlternate | fuzz::kSerialTimed,
                        SerialSettingsByte(2, kMouse), strokeBytes);
        WriteSerialSeed(folder / "alternate_touch.bin", fuzz::kSerialAlternate,
                        SerialSettingsByte(2, kTouch), strokeBytes);
    }
}

}  // namespace

// It needs exactly one argument, the corpus folder, and exits with 2 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path corpus(argv[1]);
    // Each target's seeds go to a subfolder named after that target, and each writer creates its
    // folder.
    WriteReadSeeds(corpus / "driver_read_fuzz");
    WriteReplySeeds(corpus / "driver_reply_fuzz");
    WriteSerialSeeds(corpus / "serial_link_fuzz");
    return 0;
}
