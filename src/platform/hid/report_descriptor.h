// HID 1.11 report descriptor parser: walks the items with their global and local state and
// describes each top-level collection by its fields and the reports they make up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::hid {

enum class ReportKind : std::uint8_t { Input = 0, Output = 1, Feature = 2 };

// Main item data flags (bit 0 constant, bit 1 variable, bit 2 relative, ...).
inline constexpr std::uint32_t kFlagConstant = 0x01;
inline constexpr std::uint32_t kFlagVariable = 0x02;
inline constexpr std::uint32_t kFlagRelative = 0x04;

// One Input, Output or Feature main item with the state that was in force for it.
struct Field {
    ReportKind kind = ReportKind::Input;
    std::uint8_t reportId = 0;  // 0 when the descriptor uses no report ids
    std::uint32_t flags = 0;
    std::uint16_t usagePage = 0;  // the global usage page at the main item
    // Explicit usages as 32-bit extended usages (page << 16 | id), in declaration order.
    std::vector<std::uint32_t> usages;
    bool isRange = false;                      // Usage Minimum / Maximum given
    std::uint32_t usageMin = 0, usageMax = 0;  // extended usages
    std::uint32_t reportSize = 0, reportCount = 0;
    std::int32_t logicalMin = 0, logicalMax = 0;
    std::int32_t physicalMin = 0, physicalMax = 0;
    std::int32_t unitExponent = 0;
    std::uint32_t unit = 0;
    std::uint32_t bitOffset = 0;       // from the first bit after the report id byte
    std::uint16_t linkCollection = 0;  // index into TopLevelCollection::nodes

    bool IsConstant() const { return (flags & kFlagConstant) != 0; }
    bool IsVariable() const { return (flags & kFlagVariable) != 0; }
    bool HasUsage() const { return isRange || !usages.empty(); }
    std::uint32_t BitLength() const { return reportSize * reportCount; }
};

// A collection inside a top-level collection; node 0 is the top-level collection itself.
struct CollectionNode {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::uint8_t type = 0;  // 0 physical, 1 application, 2 logical, ...
    std::int32_t parent = -1;
};

// The data bits of one report of one kind, not counting the report id byte.
struct ReportLayout {
    std::uint8_t id = 0;
    ReportKind kind = ReportKind::Input;
    std::uint32_t bits = 0;
};

struct TopLevelCollection {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::vector<CollectionNode> nodes;
    std::vector<Field> fields;
    std::vector<ReportLayout> reports;

    // Bytes of the longest report of a kind, one report id byte included (also when the
    // descriptor uses no ids, where it is sent as 0); 0 when the collection has none.
    std::uint16_t ByteLength(ReportKind kind) const;
    const ReportLayout* FindReport(std::uint8_t id, ReportKind kind) const;
    bool DeclaresReport(std::uint8_t id, ReportKind kind) const {
        return FindReport(id, kind) != nullptr;
    }
};

struct ReportDescriptor {
    bool usesReportIds = false;
    std::vector<TopLevelCollection> collections;

    // Index of the top-level collection that declares a report, or -1.
    int CollectionOfReport(std::uint8_t id, ReportKind kind) const;
};

struct ParseResult {
    bool ok = false;
    ReportDescriptor descriptor;
    std::size_t errorOffset = 0;  // byte offset of the item that failed
    std::string error;
};

ParseResult ParseReportDescriptor(std::span<const std::uint8_t> bytes);

}  // namespace platform::hid
