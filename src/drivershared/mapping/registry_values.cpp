/*
 * Builds and parses the ordered lists of named REG_DWORD values for driver settings, legacy
 * calibration blocks and device configuration. Name tables pair each value base with the
 * coefficient or field it carries. CalibValueName adds the axis suffix, and AreaBase and
 * ExtendName add area numbers. Floats are stored as their bit patterns through std::bit_cast. Each
 * Values function has a FromValues counterpart that reads the same names back through a
 * DwordReader, and missing values become defaults or zeros rather than errors.
 */
#include "drivershared/mapping/registry_values.h"

#include <bit>
#include <cstdio>

#include "yol/packing.h"

namespace yoldrv {
namespace {

// Whole-screen value bases and the coefficient each one holds.
struct CubicName {
    std::string_view base;
    yol::CubicTerm term;
};
// Ten entries, one for each cubic coefficient; this order is the order in which the values are
// written.
constexpr CubicName kWholeScreenNames[] = {
    {"PTA00", yol::A00}, {"PTA01", yol::A01}, {"PTA02", yol::A02}, {"PTA03", yol::A03},
    {"PTA10", yol::A10}, {"PTA11", yol::A11}, {"PTA12", yol::A12}, {"PTA20", yol::A20},
    {"PTA21", yol::A21}, {"PTA30", yol::A30},
};

// Area value bases ("PS%dA00" ...) and the term of the area's linear record each holds.
struct LinearName {
    const char* format;
    yol::LinearTerm term;
};
// Three terms per area, so the four saved areas give the twelve area values.
constexpr LinearName kAreaNames[] = {
    {"PS%dA00", yol::kLinearA00},
    {"PS%dA01", yol::kLinearA01},
    {"PS%dA10", yol::kLinearA10},
};
constexpr int kSavedAreas = 4;

// For example, format PS%dA01 with area 2 gives PS2A01; sixteen bytes hold these names with room
// to spare.
std::string AreaBase(const char* format, int area) {
    char name[16];
    std::snprintf(name, sizeof name, format, area);
    return name;
}

// A missing or unreadable value reads as 0, whose float bit pattern is 0.0f.
std::uint32_t ReadOr0(const DwordReader& read, std::string_view name) {
    return read(name).value_or(0);
}

// Byte offsets of the area fields and their value names.
struct AreaField {
    std::string_view name;
    std::size_t offset;  // inside a TouchArea
};
// The offsets let a single loop move each 16-bit field through LoadAt and StoreAt instead of
// naming the four members separately.
constexpr AreaField kAreaFields[] = {
    {"MIN_X", offsetof(yol::TouchArea, MinX)},
    {"MIN_Y", offsetof(yol::TouchArea, MinY)},
    {"MAX_X", offsetof(yol::TouchArea, MaxX)},
    {"MAX_Y", offsetof(yol::TouchArea, MaxY)},
};

// For example, area 2 and MIN_X give CFGEXT2MIN_X, while area 0 and MIN_X give the shared
// CFGEXTMIN_X.
std::string ExtendName(int area, std::string_view field) {
    // area 0: the shared names; 1..3: the numbered names of that extend area.
    std::string name = area == 0 ? "CFGEXT" : "CFGEXT" + std::to_string(area);
    name += field;
    return name;
}

}  // namespace

// PTA00 with X gives PTA00_X, and with None it stays PTA00.
std::string CalibValueName(std::string_view base, ValueAxis axis) {
    std::string name(base);
    if (axis == ValueAxis::X) {
        name += "_X";
    } else if (axis == ValueAxis::Y) {
        name += "_Y";
    }
    return name;
}

std::vector<DwordValue> DriverConfigValues(const yol::DriverConfig& config) {
    std::vector<DwordValue> values;
    // One value per entry of kDriverConfigFields, in table order.
    for (const auto& field : yol::kDriverConfigFields) {
        values.push_back({std::string(field.name), yol::GetDriverConfigField(config, field)});
    }
    return values;
}

yol::DriverConfig DriverConfigFromValues(const DwordReader& read) {
    // Starting from the defaults means any name the reader cannot supply keeps its default value.
    yol::DriverConfig config = yol::DefaultDriverConfig();
    for (const auto& field : yol::kDriverConfigFields) {
        if (const auto value = read(field.name)) {
            yol::SetDriverConfigField(config, field, *value);
        }
    }
    return config;
}

std::vector<DwordValue> CalibBlockValues(const yol::CalibAxisBlock& block,
                                         std::uint8_t calibrateStatus, ValueAxis axis) {
    std::vector<DwordValue> values;
    // Status 1 selects the whole-screen form; any other status, including 0, writes the area form.
    if (calibrateStatus == 1) {
        for (const auto& n : kWholeScreenNames) {
            values.push_back(
                {CalibValueName(n.base, axis), std::bit_cast<std::uint32_t>(block.Float(n.term))});
        }
        return values;
    }
    for (int area = 0; area < kSavedAreas; ++area) {
        for (const auto& n : kAreaNames) {
            const float value = block.Linear(static_cast<std::size_t>(area), n.term);
            values.push_back({CalibValueName(AreaBase(n.format, area), axis),
                              std::bit_cast<std::uint32_t>(value)});
        }
    }
    return values;
}

yol::CalibAxisBlock CalibBlockFromValues(const DwordReader& read, std::uint8_t calibrateStatus,
                                         ValueAxis axis) {
    // The block is value-initialised, so coefficients that the chosen form does not cover stay 0.
    yol::CalibAxisBlock block{};
    if (calibrateStatus == 1) {
        for (const auto& n : kWholeScreenNames) {
            block.SetFloat(n.term,
                           std::bit_cast<float>(ReadOr0(read, CalibValueName(n.base, axis))));
        }
        return block;
    }
    for (int area = 0; area < kSavedAreas; ++area) {
        for (const auto& n : kAreaNames) {
            const auto bits = ReadOr0(read, CalibValueName(AreaBase(n.format, area), axis));
            block.SetLinear(static_cast<std::size_t>(area), n.term, std::bit_cast<float>(bits));
        }
    }
    return block;
}

std::vector<DwordValue> CalibBlockBothForms(const yol::CalibAxisBlock& block, ValueAxis axis) {
    // Statuses 1 and 0 select the two forms, giving 22 values: the ten whole-screen values first,
    // then the twelve area values.
    std::vector<DwordValue> values = CalibBlockValues(block, 1, axis);
    std::vector<DwordValue> areas = CalibBlockValues(block, 0, axis);
    values.insert(values.end(), areas.begin(), areas.end());
    return values;
}

yol::CalibAxisBlock CalibBlockFromBothForms(const DwordReader& read, ValueAxis axis) {
    // The whole-screen coefficients are loaded first, and the area values are then laid over them.
    yol::CalibAxisBlock block = CalibBlockFromValues(read, 1, axis);
    for (int area = 0; area < kSavedAreas; ++area) {
        for (const auto& n : kAreaNames) {
            const auto bits = ReadOr0(read, CalibValueName(AreaBase(n.format, area), axis));
            // A zero bit pattern, from a missing value or a stored +0.0f, leaves whatever the
            // block already holds at that place.
            if (bits != 0)
                block.SetLinear(static_cast<std::size_t>(area), n.term, std::bit_cast<float>(bits));
        }
    }
    return block;
}

std::vector<DwordValue> DeviceConfigValues(const yol::DeviceConfig& config) {
    // The three one-byte ids come first, followed by the default area under the CFGDFT prefix.
    std::vector<DwordValue> values{
        {"CFGDID", config.DeviceID},
        {"CFGMID", config.MonitorID},
        {"CFGCLBSTATUS", config.CalibrateStatus},
    };
    for (const auto& field : kAreaFields) {
        values.push_back({"CFGDFT" + std::string(field.name),
                          yol::LoadAt<std::uint16_t>(&config.DefaultTouchArea, field.offset)});
    }
    for (int area = 1; area <= 3; ++area) {
        const yol::TouchArea& extend = config.ExtendTouchArea[area - 1];
        for (const auto& field : kAreaFields) {
            const std::uint32_t value = yol::LoadAt<std::uint16_t>(&extend, field.offset);
            // Shared name first, then numbered name, for every field: eight entries per extend
            // area. With the three ids and four default fields, that makes 31 values in all.
            values.push_back({ExtendName(0, field.name), value});
            values.push_back({ExtendName(area, field.name), value});
        }
    }
    return values;
}

yol::DeviceConfig DeviceConfigFromValues(const DwordReader& read) {
    yol::DeviceConfig config{};
    // Narrowing keeps only the low byte, so a stored 0x1FF reads as 0xFF.
    config.DeviceID = static_cast<std::uint8_t>(ReadOr0(read, "CFGDID"));
    config.MonitorID = static_cast<std::uint8_t>(ReadOr0(read, "CFGMID"));
    config.CalibrateStatus = static_cast<std::uint8_t>(ReadOr0(read, "CFGCLBSTATUS"));
    for (const auto& field : kAreaFields) {
        const auto value =
            static_cast<std::uint16_t>(ReadOr0(read, "CFGDFT" + std::string(field.name)));
        yol::StoreAt(&config.DefaultTouchArea, field.offset, value);
    }
    for (int area = 1; area <= 3; ++area) {
        for (const auto& field : kAreaFields) {
            // The numbered name takes priority. The shared name is tried only when the reader
            // gives nothing, and a value missing from both is stored as 0.
            auto value = read(ExtendName(area, field.name));
            if (!value) {
                value = read(ExtendName(0, field.name));
            }
            yol::StoreAt(&config.ExtendTouchArea[area - 1], field.offset,
                         static_cast<std::uint16_t>(value.value_or(0)));
        }
    }
    return config;
}

}  // namespace yoldrv
