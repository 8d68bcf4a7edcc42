/*
 * Printing and setup methods share one mutex, so reports and other lines from several threads come
 * out one at a time, with times that never go back. A collection path maps to a device index, and
 * that index must have been added with AddDevice before its reports print. Print formats each
 * report, counts it and hands touches to the observer. JSON output writes each line at once, while
 * the text view gathers a device's touch reports into a pending frame that is written as one line.
 * Finish writes what is still pending and stops all printing.
 */
#include "report_printer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace yolsim {
namespace {

constexpr double kReportUnits = 32767.0;  // logical maximum of the touch and mouse axes

// Scales 0..32767 to the screen's size: 16384 on 527 mm gives about 263.5 mm, and an unknown size
// gives 0 mm.
double ToMm(unsigned units, double extentMm) {
    return units * extentMm / kReportUnits;
}

// Scaled to extent - 1 so that the largest value lands on the last pixel, then offset by the
// monitor's origin. On a 1920-wide monitor at x 1920, 16384 gives 1920 + 960 = 2880 and 32767
// gives 3839.
long ToPixel(unsigned units, std::int32_t origin, std::int32_t extent) {
    const long px = std::lround(units * (extent - 1) / kReportUnits);
    return origin + std::clamp<long>(px, 0, extent - 1);
}

std::string Place(const DeviceView& device, unsigned x, unsigned y) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.1f, %.1f) mm (%ld, %ld) px", ToMm(x, device.widthMm),
                  ToMm(y, device.heightMm), ToPixel(x, device.monitor.x, device.monitor.width),
                  ToPixel(y, device.monitor.y, device.monitor.height));
    return text;
}

}  // namespace

std::string FormatTextFrame(std::uint64_t tMs, const DeviceView& device,
                            std::span<const TextContact> contacts) {
    // Down contacts come first with their places, in frame order, and all the others follow after
    // a single up marker, as in "  up #1 #2".
    std::string line = std::to_string(tMs) + " ms  " + device.name;
    for (const TextContact& c : contacts)
        if (c.down)
            line += "  #" + std::to_string(c.contact) + " " + Place(device, c.x, c.y);
    bool anyUp = false;
    for (const TextContact& c : contacts) {
        if (c.down)
            continue;
        line += anyUp ? " #" : "  up #";
        line += std::to_string(c.contact);
        anyUp = true;
    }
    return line;
}

ReportPrinter::ReportPrinter(std::ostream& out, OutputFormat format, bool flushEachLine)
    : out_(out), format_(format), flushEachLine_(flushEachLine) {}

void ReportPrinter::AddDevice(DeviceView view) {
    std::lock_guard lock(mutex_);
    devices_.push_back(std::move(view));
    frames_.emplace_back();
    perDevice_.push_back(0);
}

void ReportPrinter::Name(const std::string& collectionPath, std::size_t device) {
    std::lock_guard lock(mutex_);
    devicesByPath_[collectionPath] = device;
}

void ReportPrinter::StartAt(std::uint64_t ms) {
    std::lock_guard lock(mutex_);
    startMs_ = ms;
    lastMs_ = 0;
}

void ReportPrinter::ObserveTouches(TouchObserver observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

std::uint64_t ReportPrinter::TimeLocked(std::uint64_t atMs) {
    // Threads that stamp a time a moment before they print may arrive out of turn on the real
    // clock; the later one shows the earlier one's time.
    const std::uint64_t t = atMs > startMs_ ? atMs - startMs_ : 0;
    // Times before zero show as 0. With zero at 1000, a line stamped 1250 shows 250, and a line
    // stamped 1240 that arrives after it also shows 250.
    lastMs_ = std::max(lastMs_, t);
    return lastMs_;
}

void ReportPrinter::Write(const std::string& line) {
    // Once a write has failed, nothing more is written. The stream is checked after both the line
    // and its flush, so a failed flush also marks the printer broken.
    if (broken_.load())
        return;
    out_ << line << '\n';
    if (flushEachLine_)
        out_.flush();
    if (!out_)
        broken_.store(true);
}

void ReportPrinter::PrintLine(std::uint64_t atMs, const nlohmann::ordered_json& fields,
                              const std::string& text) {
    std::lock_guard lock(mutex_);
    if (finished_)
        return;
    const std::uint64_t t = TimeLocked(atMs);
    // Pending frames of every device begun before this time are written first; passing the index
    // past the last device excludes none.
    FlushFramesBeforeLocked(t, frames_.size());
    if (format_ == OutputFormat::Json) {
        nlohmann::ordered_json line{{"t_ms", t}};
        // t_ms comes first, followed by the caller's fields in their order.
        line.update(fields);
        // Texts from programs may hold bytes that are no UTF-8: they print replaced.
        Write(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    } else {
        Write(std::to_string(t) + " ms  " + text);
    }
}

void ReportPrinter::Print(const std::string& collectionPath, std::uint64_t atMs,
                          const std::uint8_t* report, std::size_t length) {
    std::lock_guard lock(mutex_);
    // Reports from an unnamed collection, and reports that FormatReport drops, are neither printed
    // nor counted.
    const auto found = devicesByPath_.find(collectionPath);
    if (finished_ || found == devicesByPath_.end())
        return;
    const std::size_t device = found->second;
    const std::uint64_t t = TimeLocked(atMs);
    auto line = FormatReport(t, devices_[device].name, {report, length});
    if (!line)
        return;
    ++counts_[static_cast<int>(line->kind)];
    ++perDevice_[device];
    // The observer runs with the mutex held, so it must not call back into the printer. It sees
    // touches in both formats, and none after Finish.
    if (line->kind == ReportKind::Touch && observer_)
        observer_(device, t, line->json["contact"].get<unsigned>(),
                  line->json["tip"].get<unsigned>() != 0, line->json["x"].get<unsigned>(),
                  line->json["y"].get<unsigned>());
    if (format_ == OutputFormat::Json)
        Write(line->json.dump());
    else
        TextLineLocked(device, t, *line);
}

void ReportPrinter::TextLineLocked(std::size_t device, std::uint64_t t, const ReportLine& line) {
    const auto& j = line.json;
    const DeviceView& view = devices_[device];
    // Older frames of other devices go out first, and a mouse or key line first writes this
    // device's pending frame, which keeps lines in time order.
    FlushFramesBeforeLocked(t, device);
    if (line.kind != ReportKind::Touch) {
        FlushFrameLocked(device);
        std::string text = std::to_string(t) + " ms  " + view.name + "  ";
        if (line.kind == ReportKind::Mouse) {
            text += "mouse " + Place(view, j["x"].get<unsigned>(), j["y"].get<unsigned>());
            if (j["left"].get<unsigned>() != 0)
                text += " left";
            if (j["right"].get<unsigned>() != 0)
                text += " right";
        } else {
            text += "key " + std::to_string(j["key"].get<unsigned>()) + " of layout " +
                    std::to_string(j["layout"].get<unsigned>());
        }
        Write(text);
        return;
    }
    // A frame is the reports of one burst: the first carries their number, so the frame's line
    // is written as soon as its last report is read (a lift shows when it happens). A frame
    // whose first report was not seen ends at the next one, or at a report of another time.
    PendingFrame& frame = frames_[device];
    // A report with a count starts a new frame. With count 2, the first report opens a frame
    // expecting 2, and the second, with count 0, completes it so the line is written at once. A
    // three-contact report has count 1 and is also written at once. A frame opened without a count
    // is closed by a report with another time.
    if (line.frameReports != 0 || (frame.open && frame.expected == 0 && frame.tMs != t))
        FlushFrameLocked(device);
    if (!frame.open) {
        frame.open = true;
        frame.tMs = t;
        frame.expected = line.frameReports;
    }
    frame.contacts.push_back({j["contact"].get<unsigned>(), j["tip"].get<unsigned>() != 0,
                              j["x"].get<unsigned>(), j["y"].get<unsigned>()});
    if (frame.expected != 0 && frame.contacts.size() >= frame.expected)
        FlushFrameLocked(device);
}

void ReportPrinter::FlushFramesBeforeLocked(std::uint64_t tMs, std::size_t except) {
    for (std::size_t d = 0; d < frames_.size(); ++d)
        if (d != except && frames_[d].open && frames_[d].tMs < tMs)
            FlushFrameLocked(d);
}

void ReportPrinter::FlushFrameLocked(std::size_t device) {
    PendingFrame& frame = frames_[device];
    if (!frame.open)
        return;
    // A contact reported up that was not down is the driver's padding, not a lift.
    std::erase_if(frame.contacts, [&frame](const TextContact& c) {
        // Contact ids index the 256 slots by their low byte. A contact reported up that the last
        // written frame did not have down is dropped.
        return !c.down && !frame.down[c.contact & 0xFF];
    });
    for (const TextContact& c : frame.contacts)
        frame.down[c.contact & 0xFF] = c.down;
    // A frame left empty writes no line, but it still closes.
    if (!frame.contacts.empty())
        Write(FormatTextFrame(frame.tMs, devices_[device], frame.contacts));
    frame.open = false;
    frame.expected = 0;
    frame.contacts.clear();
}

void ReportPrinter::Finish() {
    std::lock_guard lock(mutex_);
    for (std::size_t d = 0; d < frames_.size(); ++d)
        FlushFrameLocked(d);
    // Later Print and PrintLine calls return without writing or counting.
    finished_ = true;
}

std::uint64_t ReportPrinter::Count(ReportKind kind) const {
    std::lock_guard lock(mutex_);
    return counts_[static_cast<int>(kind)];
}

std::uint64_t ReportPrinter::DeviceReports(std::size_t device) const {
    std::lock_guard lock(mutex_);
    return device < perDevice_.size() ? perDevice_[device] : 0;
}

}  // namespace yolsim
