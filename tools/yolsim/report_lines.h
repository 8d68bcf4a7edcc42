// The JSON line of each input report the operating system reads:
//   {"t_ms":..,"device":..,"report":"touch","contact":..,"tip":0|1,"x":..,"y":..,"w":..,"h":..,"count":..}
//   {"t_ms":..,"device":..,"report":"mouse","left":0|1,"right":0|1,"x":..,"y":..}
//   {"t_ms":..,"device":..,"report":"key","layout":..,"key":..}
// Later tools read this form: keep the keys and their order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace yolsim {

enum class ReportKind { Touch, Mouse, Key };

struct ReportLine {
    ReportKind kind;
    nlohmann::ordered_json json;
    // A touch report that opens a frame: the number of reports the frame has (the driver's
    // contact count); 0 when it continues the frame before it.
    unsigned frameReports = 0;
};

// The line of a touch (0x30), mouse (0x10) or key (0x40) report; nothing for any other report or
// one shorter than its kind. Product 0x81's three-contact touch report (47 bytes) reads as its
// first contact that is not empty.
std::optional<ReportLine> FormatReport(std::uint64_t tMs, const std::string& device,
                                       std::span<const std::uint8_t> report);

}  // namespace yolsim
