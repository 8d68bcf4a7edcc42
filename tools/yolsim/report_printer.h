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

class ReportPrinter {
  public:
    ReportPrinter(std::ostream& out, OutputFormat format);

    // Names the collection's reports after the device; its reports use `view` in text.
    void Name(const std::string& collectionPath, std::size_t device);
    void AddDevice(DeviceView view);
    void StartAt(std::uint64_t ms);
    void Print(const std::string& collectionPath, std::uint64_t atMs, const std::uint8_t* report,
               std::size_t length);
    // Writes the text view's frames still pending; nothing more prints after it.
    void Finish();
    // A line of another kind (what a program did), after Finish: `json` or `text` by the format.
    void PrintOther(const std::string& json, const std::string& text);

    std::uint64_t Count(ReportKind kind) const;
    std::uint64_t DeviceReports(std::size_t device) const;
    bool Broken() const { return broken_.load(); }

    // Called with every touch report, for the trace picture: device index, time, contact, tip,
    // position.
    using TouchObserver =
        std::function<void(std::size_t, std::uint64_t, unsigned, bool, unsigned, unsigned)>;
    void ObserveTouches(TouchObserver observer);

  private:
    struct PendingFrame {
        bool open = false;
        std::uint64_t tMs = 0;
        std::vector<TextContact> contacts;
        std::array<bool, 256> down{};  // contacts down after the last frame written
    };

    void Write(const std::string& line);
    void FlushFrameLocked(std::size_t device);
    void TextLineLocked(std::size_t device, const ReportLine& line);

    std::ostream& out_;
    const OutputFormat format_;
    mutable std::mutex mutex_;
    std::map<std::string, std::size_t> devicesByPath_;
    std::vector<DeviceView> devices_;
    std::vector<PendingFrame> frames_;
    std::vector<std::uint64_t> perDevice_;
    std::uint64_t startMs_ = 0;
    std::uint64_t counts_[3] = {};
    bool finished_ = false;
    std::atomic<bool> broken_{false};
    TouchObserver observer_;
};

}  // namespace yolsim
