/*
 * Builds the notes a run writes when something looks wrong. PlanNotes checks a device's script and
 * replay against the screen size and the end of play before play starts. BringUpFailure, called at
 * bring-up, walks the machine's debug lines backwards to the failure lines of the thread that
 * logged "not ready". WhyNoReport takes a DeviceOutcome through ordered checks and returns the
 * first that holds; it reopens the replay file only in the frame-length case.
 */
#include "run_notes.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "scan/transfer_recording.h"
#include "yol/point_frame.h"

namespace yolsim {
namespace {

// The product ids whose frames the USB driver turns into touches.
constexpr std::uint16_t kFrameProducts[] = {0x01, 0x80, 0x84, 0x85, 0x86, 0x87};

// Strips every trailing '\n' and '\r', so "x\r\n" gives "x" and a string of line ends alone gives
// "".
std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Plain substring matches, case-sensitive: "failure" matches "fail", but "Failed" does not.
bool TellsFailure(const std::string& text) {
    for (const char* word : {"fail", "refused", "do not fit", "no reply", "unavailable"})
        if (text.find(word) != std::string::npos)
            return true;
    return false;
}

// Whether the recording's first transfer is a point frame (what a 0x80 controller sends).
bool RecordingHoldsPointFrames(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    sim::scan::RecordingReader reader(in);
    sim::scan::RecordedTransfer transfer;
    // An empty recording, a failed read, or a first transfer shorter than the head all count as no
    // point frames.
    if (!reader.Next(transfer) || transfer.bytes.size() < sizeof(yol::PointFrameHead))
        return false;
    yol::PointFrameHead head{};
    // Copies the head's bytes out of the vector instead of casting its buffer, so the buffer's
    // alignment plays no part.
    std::copy_n(transfer.bytes.begin(), sizeof head, reinterpret_cast<std::uint8_t*>(&head));
    return head.IsPointFrame();
}

}  // namespace

std::string Hex4(unsigned value) {
    char text[8];
    // The mask keeps the text to four digits, within the 8-byte buffer: 0x12345 gives "0x2345".
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFF);
    return text;
}

std::string BringUpFailure(const platform::DebugOutput& debug, std::uint16_t productId) {
    const std::vector<platform::DebugMessage> messages = debug.Messages();
    const std::string notReady = "InitializeDevice...product " + Hex4(productId) + " not ready";
    // Newest message first, so only the latest "not ready" of this product is explained.
    for (std::size_t i = messages.size(); i-- > 0;) {
        // rfind with position 0 is a starts-with test.
        if (messages[i].text.rfind(notReady, 0) != 0)
            continue;
        // The lines of this bring-up: back on its thread to the end of the one before.
        std::vector<std::string> causes;
        // Lines of other threads are skipped, since on the real clock devices come up on separate
        // threads at once; the previous "InitializeDevice..." line of this thread bounds the
        // search.
        for (std::size_t j = i; j-- > 0;) {
            const platform::DebugMessage& m = messages[j];
            if (m.threadId != messages[i].threadId)
                continue;
            if (m.text.rfind("InitializeDevice...", 0) == 0)
                break;
            if (TellsFailure(m.text))
                causes.insert(causes.begin(), "\"" + WithoutLineEnd(m.text) + "\"");
        }
        std::string joined;
        for (const std::string& cause : causes)
            joined += (joined.empty() ? "" : "; ") + cause;
        return joined;
    }
    return {};
}

std::vector<std::string> PlanNotes(const DevicePlan& plan, const yol::ScreenProperty& screen,
                                   std::uint32_t endMs) {
    std::vector<std::string> notes;
    const Device& device = *plan.device;
    char text[256];
    for (const TouchEvent& e : device.script) {
        if (e.action == TouchAction::Up)
            continue;
        // A Width or Height of 0 leaves that axis checked for negatives only.
        const bool off = e.xMm < 0 || e.yMm < 0 || (screen.Width != 0 && e.xMm > screen.Width) ||
                         (screen.Height != 0 && e.yMm > screen.Height);
        if (!off)
            continue;
        std::snprintf(text, sizeof text,
                      "%s: finger %u at %u ms is at (%.1f, %.1f) mm, off the %u x %u mm "
                      "screen: the controller clamps it to the edge",
                      device.name.c_str(), e.finger, e.tMs, e.xMm, e.yMm, screen.Width,
                      screen.Height);
        notes.emplace_back(text);
        break;  // one such note per device is enough
    }
    for (const TouchEvent& e : device.script) {
        // An event at exactly endMs still plays; the first later event in script order is the one
        // named.
        if (e.tMs <= endMs)
            continue;
        notes.push_back(device.name + ": finger " + std::to_string(e.finger) + " at " +
                        std::to_string(e.tMs) + " ms comes after the end of play at " +
                        std::to_string(endMs) + " ms: it and the steps after it do not play" +
                        " (see duration_ms)");
        break;
    }
    // An empty recording is noted instead of a late one, since with no transfer there is nothing
    // late.
    if (plan.replay && plan.transfers == 0)
        notes.push_back(device.name + ": the replay file " + plan.replayPath.string() +
                        " holds no transfer: the controller sends nothing");
    else if (plan.replay && plan.lastEventMs > endMs)
        notes.push_back(device.name + ": the replay file runs to " +
                        std::to_string(plan.lastEventMs) + " ms, after the end of play at " +
                        std::to_string(endMs) + " ms: the transfers after it are not sent" +
                        " (see duration_ms)");
    return notes;
}

std::string WhyNoReport(const DeviceOutcome& o) {
    // The first check that holds is the answer, so a driver that never started is named before an
    // unsupported product id.
    if (!o.started)
        return "its driver did not start";
    if (o.usb && !o.ready)
        return "its driver's bring-up failed" + (o.bringUpFailure.empty()
                                                     ? std::string(" (it logged no cause)")
                                                     : " (it logged " + o.bringUpFailure + ")");
    if (!o.ready)
        return "its driver is not ready";
    const std::uint16_t product = o.plan->device->productId;
    if (o.usb && std::find(std::begin(kFrameProducts), std::end(kFrameProducts), product) ==
                     std::end(kFrameProducts))
        return "the driver turns no frame of product id " + Hex4(product) +
               " into touches (it does for 1, 0x80 and 0x84 to 0x87)";
    if (o.screen.MaxPoints == 0)
        return "MaxPoints is 0";
    // A negative lastTransferLength skips this check; it must be non-negative before the unsigned
    // cast.
    if (o.usb && o.expectedFrameLength != 0 && o.lastTransferLength >= 0 &&
        static_cast<std::uint32_t>(o.lastTransferLength) < o.expectedFrameLength) {
        std::string why = "its engine reads frames of " + std::to_string(o.expectedFrameLength) +
                          " bytes and refused the last transfer of " +
                          std::to_string(o.lastTransferLength);
        if (o.plan->replay && RecordingHoldsPointFrames(o.plan->replayPath))
            why += ": the recording holds point frames, which a family " +
                   std::string(sim::PresetOf(o.plan->family).name) +
                   " controller does not send (play it on product id 0x80)";
        return why;
    }
    // Nothing the driver kept explains the silence, so the note asks about the touches' positions.
    return "are the touches on the screen?";
}

}  // namespace yolsim
