#include "device_plan.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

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

std::string ReadText(const std::filesystem::path& path, const std::string& where) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail(where, "cannot open " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FamilyHasScenePlayer(sim::ControllerFamily family) {
    return sim::player::MakeScriptPlayer(family, {}, 0) != nullptr;
}

}  // namespace

sim::ControllerFamily FamilyOf(const Device& device) {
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
        if (device.bus != "usb")
            Fail(where + ".bus", "serial touchscreens are not simulated yet");
        DevicePlan plan;
        plan.device = &device;
        plan.family = FamilyOf(device);
        if (device.replayFile) {
            const std::filesystem::path path = baseDir / *device.replayFile;
            const auto recording = sim::scan::ParseRecording(ReadText(path, where + ".replay"));
            if (!recording.ok)
                Fail(where + ".replay", path.string() + ": " + recording.error);
            if (!recording.transfers.empty())
                plan.lastEventMs = recording.transfers.back().timeMs;
            plan.replay = true;
            plan.transfers = recording.transfers;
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
    return plans;
}

std::unique_ptr<sim::player::ScenePlayer> MakePlayer(const DevicePlan& plan, std::uint32_t endMs) {
    if (plan.replay)
        return std::make_unique<sim::player::ReplayPlayer>(plan.transfers);
    return sim::player::MakeScriptPlayer(plan.family, plan.script, endMs);
}

}  // namespace yolsim
