// Writes the reports the operating system reads, as JSON lines or as the text view, whichever
// thread delivers them, and counts them per device. A write that fails (the reader of a pipe
// went away) marks the printer broken: the run ends at once and nothing more is written.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "report_lines.h"
#include "scenario.h"

namespace yolsim {

enum class OutputFormat { Json, Text };

// How a device's reports map to millimetres of its screen and pixels of its monitor.
struct DeviceView {
    std::string name;
    double widthMm = 0;  // the screen property's size; 0 when unknown
    double heightMm = 0;
    Monitor monitor;
};

// One contact of the text view's frame.
struct TextContact {
    unsigned contact = 0;
    bool down = false;
    unsigned x = 0;  // 0..32767 across the screen
    unsigned y = 0;
};

// "120 ms  ts0  #0 (412.0, 289.5) mm (1117, 785) px  up #1": the fingers down with their place,
// then the contacts of the frame that are not down (the caller leaves out those that were not
// down before either).
std::string FormatTextFrame(std::uint64_t tMs, const DeviceView& device,
                            std::span<const TextContact> contacts);

// Every line of a run is timed on one clock, from StartAt, and written in time order: a line
// never shows a time before the line above it.
class ReportPrinter {
  public:
    // `flushEachLine`: each line is flushed as it is written (a person watches it live).
    ReportPrinter(std::ostream& out, OutputFormat format, bool flushEachLine = false);

    // Names the collection's reports after the device; its reports use `view` in text.
    void Name(const std::string& collectionPath, std::size_t device);
    void AddDevice(DeviceView view);
    // Time zero of every line, in ms since the machine booted.
    void StartAt(std::uint64_t ms);
    void Print(const std::string& collectionPath, std::uint64_t atMs, const std::uint8_t* report,
               std::size_t length);
    // A line of another kind (what a program or the machine did) at `atMs` since the machine
    // booted: {"t_ms": .., fields...} or "N ms  text", by the format.
    void PrintLine(std::uint64_t atMs, const nlohmann::ordered_json& fields,
                   const std::string& text);
    // Writes the text view's frames still pending; nothing more prints after it.
    void Finish();

    std::uint64_t Count(ReportKind kind) const;
    std::uint64_t DeviceReports(std::size_t device) const;
    bool Broken() const { return broken_.load(); }

    // Called with every touch report, for the trace picture: device index, time, contact, tip,
    // position.
    using TouchObserver =
        std::function<void(std::size_t, std::uint64_t, unsigned, bool, unsigned, unsigned)>;
    void ObserveTouches(TouchObserver observer);

  private:
    // The touch reports of one frame of a device, written as one line once all have come.
    struct PendingFrame {
        bool open = false;
        std::uint64_t tMs = 0;
        unsigned expected = 0;  // reports the frame has; 0 when its first report was not seen
        std::vector<TextContact> contacts;
        std::array<bool, 256> down{};  // contacts down after the last frame written
    };

    // ms since zero, never before the last line's time.
    std::uint64_t TimeLocked(std::uint64_t atMs);
    void Write(const std::string& line);
    void FlushFrameLocked(std::size_t device);
    // Writes the frames begun before `tMs` (but the device `except`'s), ahead of a line of that
    // time.
    void FlushFramesBeforeLocked(std::uint64_t tMs, std::size_t except);
    void TextLineLocked(std::size_t device, std::uint64_t t, const ReportLine& line);

    std::ostream& out_;
    const OutputFormat format_;
    const bool flushEachLine_;
    mutable std::mutex mutex_;
    std::map<std::string, std::size_t> devicesByPath_;
    std::vector<DeviceView> devices_;
    std::vector<PendingFrame> frames_;
    std::vector<std::uint64_t> perDevice_;
    std::uint64_t startMs_ = 0;
    std::uint64_t lastMs_ = 0;
    std::uint64_t counts_[3] = {};
    bool finished_ = false;
    std::atomic<bool> broken_{false};
    TouchObserver observer_;
};

}  // namespace yolsim
