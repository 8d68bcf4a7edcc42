#include "device_plan.h"

#include <fstream>
#include <stdexcept>

#include "player/end_of_play.h"
#include "player/player_for_family.h"
#include "player/replay_player.h"
#include "scan/transfer_recording.h"

namespace yolsim {
namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw std::invalid_argument("scenario: " + where + ": " + what);
}

sim::player::FingerAction ActionOf(TouchAction action) {
    switch (action) {
        case TouchAction::Down:
            return sim::player::FingerAction::Down;
        case TouchAction::Up:
            return sim::player::FingerAction::Up;
        case TouchAction::Move:
        default:
            return sim::player::FingerAction::Move;
    }
}

// Reads the recording through once, in bounded memory: the time of its last transfer and how
// many it holds.
void CheckRecording(const std::filesystem::path& path, const std::string& where, DevicePlan& plan) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        Fail(where, path.string() + " is a folder, not a recording");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail(where, "cannot open " + path.string());
    sim::scan::RecordingReader reader(in);
    sim::scan::RecordedTransfer transfer;
    while (reader.Next(transfer)) {
        plan.lastEventMs = transfer.timeMs;
        ++plan.transfers;
    }
    if (!reader.Error().empty())
        Fail(where, path.string() + ": " + reader.Error());
    if (in.bad())
        Fail(where, "cannot read " + path.string());
}

bool FamilyHasScenePlayer(sim::ControllerFamily family) {
    return sim::player::MakeScriptPlayer(family, {}, 0) != nullptr;
}

// The serial bus has five slots, one COM port each; the driver speaks to one kind of controller.
void CheckSerialDevices(const Scenario& scenario) {
    std::vector<const Device*> serial;
    for (const Device& device : scenario.devices)
        if (device.IsSerial())
            serial.push_back(&device);
    if (serial.size() > kSerialSlots)
        Fail("devices", std::to_string(serial.size()) + " serial devices; the serial bus has " +
                            std::to_string(kSerialSlots) + " slots");
    for (std::size_t i = 0; i < serial.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            if (serial[i]->com == serial[j]->com)
                Fail(serial[i]->name + ".com",
                     "COM" + std::to_string(serial[i]->com) + " is " + serial[j]->name + "'s port");
            if (serial[i]->controller != serial[j]->controller)
                Fail(serial[i]->name + ".controller",
                     "the serial driver speaks to one kind of controller at a time");
        }
}

}  // namespace

sim::ControllerFamily FamilyOf(const Device& device) {
    // The standard serial controller sends point frames; the alternate one's touches are played
    // as legacy packets, which it sends as its own touch frames.
    if (device.IsSerial())
        return device.controller == "alternate" ? sim::ControllerFamily::Legacy
                                                : sim::ControllerFamily::PointFrame;
    // A HID touchscreen's frame sends point frames, which its firmware reports in its own form.
    if (device.IsFirmwareHid())
        return sim::ControllerFamily::PointFrame;
    if (!device.family.empty())
        if (auto named = sim::FamilyFromName(device.family))
            return *named;
    for (sim::ControllerFamily family : sim::kAllFamilies)
        if (sim::PresetOf(family).productId == device.productId)
            return family;  // the first preset of a product id is its plain model
    return sim::ControllerFamily::PointFrame;
}

std::vector<DevicePlan> PlanDevices(const Scenario& scenario,
                                    const std::filesystem::path& baseDir) {
    std::vector<DevicePlan> plans;
    for (std::size_t i = 0; i < scenario.devices.size(); ++i) {
        const Device& device = scenario.devices[i];
        const std::string where = "devices[" + std::to_string(i) + "]";
        DevicePlan plan;
        plan.device = &device;
        plan.family = FamilyOf(device);
        if (device.replayFile) {
            plan.replayPath = baseDir / *device.replayFile;
            CheckRecording(plan.replayPath, where + ".replay", plan);
            plan.replay = true;
        } else {
            std::vector<sim::player::FingerStep> steps;
            for (const TouchEvent& e : device.script)
                steps.push_back({e.finger, e.tMs, e.xMm, e.yMm, ActionOf(e.action)});
            auto build = sim::player::BuildTouchScript(steps);
            if (!build.ok)
                Fail(where + ".touches", build.error);
            if (!steps.empty() && !FamilyHasScenePlayer(plan.family))
                Fail(where + ".touches", std::string("no scene player for controller family ") +
                                             std::string(sim::PresetOf(plan.family).name) +
                                             " yet: give a replay file");
            plan.lastEventMs = build.script.LastStepMs();
            plan.script = std::move(build.script);
        }
        plans.push_back(std::move(plan));
    }
    CheckSerialDevices(scenario);
    return plans;
}

std::unique_ptr<sim::player::ScenePlayer> MakePlayer(const DevicePlan& plan, std::uint32_t endMs) {
    if (plan.replay)
        return sim::player::EndPlayAt(
            std::make_unique<sim::player::RecordingFilePlayer>(plan.replayPath), endMs, 0);
    return sim::player::MakeScriptPlayer(plan.family, plan.script, endMs);
}

}  // namespace yolsim
