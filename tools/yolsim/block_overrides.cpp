/*
 * Applies a scenario's JSON overrides, field by field, onto three controller blocks: the driver
 * config, the screen property and the key layout. Each Apply function needs an object and walks
 * its keys. For each key it builds a dotted path such as "where.Width" and parses the value
 * through NumberIn, IntegerIn or Millimetres. These throw std::invalid_argument through
 * FailOverride. Fields are written as soon as they are read, so when a later key fails, earlier
 * keys of the same object have already changed the block. EncodeCentiFixed turns millimetres into
 * the blocks' fixed-point form, and IsFirmwareCharacters checks a two-digit string.
 */
#include "block_overrides.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "yol/text_reading.h"

namespace yolsim {
namespace {

using nlohmann::json;

// Every refusal in this file ends here, with a message of the form "scenario: <path>: <reason>",
// e.g. "scenario: screen.MaxPoints: out of range 0..255".
[[noreturn]] void FailOverride(const std::string& where, const std::string& what) {
    throw std::invalid_argument("scenario: " + where + ": " + what);
}

// %.15g prints whole bounds without decimals, so 0 and 4294967295 read as "0..4294967295".
std::string RangeText(double min, double max) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g..%.15g", min, max);
    return text;
}

// The test is written negated because any comparison with NaN is false, so a NaN value is refused
// as out of range rather than passed on.
double NumberIn(const json& value, const std::string& where, double min, double max) {
    if (!value.is_number())
        FailOverride(where, "not a number");
    const double d = value.get<double>();
    if (!(d >= min && d <= max))
        FailOverride(where, "out of range " + RangeText(min, max));
    return d;
}

// The range is checked on the double before the whole-number test, so the cast to T only ever sees
// an integer inside T's bounds. For example, 2.5 fails as "not a whole number", and 256 against
// 0..255 fails as out of range.
template <class T>
T IntegerIn(const json& value, const std::string& where, double min, double max) {
    const double d = NumberIn(value, where, min, max);
    if (d != std::floor(d))
        FailOverride(where, "not a whole number");
    return static_cast<T>(d);
}

// Checked in two stages: first a broad ±1e6 mm, then EncodeCentiFixed's byte range for the integer
// part. Either failure throws at the same path.
yol::CentiFixed Millimetres(const json& value, const std::string& where, bool isSigned) {
    yol::CentiFixed out;
    if (!EncodeCentiFixed(NumberIn(value, where, -1e6, 1e6), isSigned, out))
        FailOverride(where, "out of range");
    return out;
}

}  // namespace

// Rounds to hundredths first and then takes the floor of the millimetres, so the fraction is
// always 0..99, even for negative values. For example, 3.456 gives 346 hundredths, whole 3 and
// fraction 46. Likewise, -1.25 gives -125 hundredths, whole -2 and fraction 75. Rounding can push
// a value over the limit: 255.996 unsigned rounds to 25600, so whole is 256 and the result is
// false.
bool EncodeCentiFixed(double mm, bool isSigned, yol::CentiFixed& out) {
    const double hundredths = std::round(mm * 100.0);
    const double whole = std::floor(hundredths / 100.0);
    const double lowest = isSigned ? -128.0 : 0.0;
    const double highest = isSigned ? 127.0 : 255.0;
    if (!(whole >= lowest && whole <= highest))
        return false;
    // The integer part is stored as its low byte, so -2 is stored as 254.
    const auto integer = static_cast<std::uint8_t>(static_cast<int>(whole) & 0xFF);
    // Because whole is the floor, this difference lies in 0..99 and fits the byte.
    const auto fraction = static_cast<std::uint8_t>(hundredths - whole * 100.0);
    out = yol::CentiFixed::FromParts(integer, fraction);
    return true;
}

// Names joined with ", " in table order, for the message that refuses an unknown field.
std::string DriverConfigFieldNames() {
    std::string names;
    for (const DriverConfigRange& range : kDriverConfigRanges)
        names += (names.empty() ? "" : ", ") + std::string(range.name);
    return names;
}

// Each name is looked up twice. kDriverConfigRanges gives the bounds, and yol::kDriverConfigFields
// gives the descriptor that SetDriverConfigField writes through. The header's static_assert makes
// the two tables name the same fields in the same order, so once the first lookup succeeds, *field
// refers to a real entry. The key is passed through EscapedForDisplay before it goes into the
// error path.
void ApplyDriverConfigOverrides(const json& fields, yol::DriverConfig& settings,
                                const std::string& where) {
    if (!fields.is_object())
        FailOverride(where, "not an object");
    for (const auto& item : fields.items()) {
        const std::string& name = item.key();
        const json& value = item.value();
        const std::string at = where + "." + yol::EscapedForDisplay(name);
        const auto range =
            std::find_if(std::begin(kDriverConfigRanges), std::end(kDriverConfigRanges),
                         [&name](const auto& r) { return r.name == name; });
        if (range == std::end(kDriverConfigRanges))
            FailOverride(at, "not a DriverConfig field (" + DriverConfigFieldNames() + ")");
        const auto field =
            std::find_if(yol::kDriverConfigFields.begin(), yol::kDriverConfigFields.end(),
                         [&name](const auto& f) { return f.name == name; });
        // For example, BeepFrequency 36 fails here with "out of range 37..32767".
        const auto number = IntegerIn<std::uint32_t>(value, at, range->lowest, range->highest);
        yol::SetDriverConfigField(settings, *field, number);
    }
}

// Matches exact, case-sensitive names in an if-else chain; any other key throws.
void ApplyScreenPropertyOverrides(const json& fields, yol::ScreenProperty& s,
                                  const std::string& where) {
    if (!fields.is_object())
        FailOverride(where, "not an object");
    for (const auto& [name, value] : fields.items()) {
        const std::string at = where + "." + name;
        if (name == "Width") {
            s.Width = IntegerIn<std::uint32_t>(value, at, 0, 0xFFFFFFFF);
        } else if (name == "Height") {
            s.Height = IntegerIn<std::uint32_t>(value, at, 0, 0xFFFFFFFF);
        } else if (name == "HorizontalLight") {
            s.HorizontalLight = IntegerIn<std::int16_t>(value, at, -32768, 32767);
        } else if (name == "VerticalLight") {
            s.VerticalLight = IntegerIn<std::int16_t>(value, at, -32768, 32767);
        } else if (name == "MaxPoints") {
            s.MaxPoints = IntegerIn<std::uint8_t>(value, at, 0, 255);
        } else if (name == "ScanMethod") {
            s.ScanMethod = IntegerIn<std::uint8_t>(value, at, 0, 255);
        } else if (name == "ScanInterval") {
            s.ScanInterval = IntegerIn<std::uint8_t>(value, at, 0, 255);
        } else if (name == "Customized") {
            s.Customized = IntegerIn<std::uint8_t>(value, at, 0, 255);
        } else if (name == "DefaultOrigin") {
            s.SetOrigins(IntegerIn<std::uint8_t>(value, at, 0, 15), s.PhysicalOriginValue());
        } else if (name == "PhysicalOrigin") {
            s.SetOrigins(s.DefaultOriginValue(), IntegerIn<std::uint8_t>(value, at, 0, 15));
        } else if (name == "HorizontalLeftInvalidInterval") {
            // All interval, margin and offset fields use the signed fixed point, with an integer
            // part of -128..127.
            s.HorizontalLeftInvalidInterval = Millimetres(value, at, true);
        } else if (name == "HorizontalRightInvalidInterval") {
            s.HorizontalRightInvalidInterval = Millimetres(value, at, true);
        } else if (name == "VerticalTopInvalidInterval") {
            s.VerticalTopInvalidInterval = Millimetres(value, at, true);
        } else if (name == "VerticalBottomInvalidInterval") {
            s.VerticalBottomInvalidInterval = Millimetres(value, at, true);
        } else if (name == "HorizontalLightInterval") {
            s.HorizontalLightInterval = Millimetres(value, at, true);
        } else if (name == "VerticalLightInterval") {
            s.VerticalLightInterval = Millimetres(value, at, true);
        } else if (name == "Win8Margin") {
            s.Win8Margin = Millimetres(value, at, true);
        } else if (name == "Win8Offset") {
            s.Win8Offset = Millimetres(value, at, true);
        } else {
            FailOverride(at, "no such screen property field");
        }
    }
}

void ApplyKeyLayoutOverrides(const json& fields, yol::KeyLayout& k, const std::string& where) {
    if (!fields.is_object())
        FailOverride(where, "not an object");
    // nCountEdge packs the group count in bits 0–4, the edge in bits 5–6 and doubled in bit 7.
    // setCount rebuilds the whole byte, so each branch passes the current values of the other two
    // parts. For example, count 5, edge 2 and doubled give 5 | 64 | 128 = 197.
    auto setCount = [&k](int count, int edge, bool doubled) {
        k.nCountEdge =
            static_cast<std::uint8_t>((count & 0x1F) | (edge & 3) << 5 | (doubled ? 0x80 : 0));
    };
    for (const auto& [name, value] : fields.items()) {
        const std::string at = where + "." + name;
        // Read afresh for each key, because an earlier key in the same object may already have
        // changed the edge.
        const int edge = static_cast<int>(k.Edge());
        if (name == "nLayoutIndex") {
            k.nLayoutIndex = IntegerIn<std::uint8_t>(value, at, 0, 255);
        } else if (name == "nCount") {
            setCount(IntegerIn<int>(value, at, 0, 31), edge, k.Doubled());
        } else if (name == "edge") {
            // A string must be one of these names and maps to its index: top 0, bottom 1, left 2,
            // right 3. Any other string is refused. A non-string value goes through IntegerIn,
            // whose own errors (not a number, range, not whole) come before the generic message.
            static constexpr const char* kEdges[] = {"top", "bottom", "left", "right"};
            int chosen = -1;
            for (int i = 0; i < 4 && value.is_string(); ++i)
                if (value.get<std::string>() == kEdges[i])
                    chosen = i;
            if (chosen < 0)
                chosen = value.is_string() ? -1 : IntegerIn<int>(value, at, 0, 3);
            if (chosen < 0)
                FailOverride(at, "must be top, bottom, left or right");
            setCount(k.GroupCount(), chosen, k.Doubled());
        } else if (name == "doubled") {
            if (!value.is_boolean())
                FailOverride(at, "must be true or false");
            setCount(k.GroupCount(), edge, value.get<bool>());
        } else if (name == "stripLengths") {
            // A list shorter than three overwrites only its leading entries and leaves the rest
            // unchanged. Lengths are unsigned fixed point.
            if (!value.is_array() || value.size() > 3)
                FailOverride(at, "must be a list of at most three lengths in mm");
            for (std::size_t i = 0; i < value.size(); ++i)
                k.stripLengths[i] =
                    Millimetres(value[i], at + "[" + std::to_string(i) + "]", false);
        } else if (name == "groups") {
            // Entry g of the list overrides key group g, up to yol::kKeyGroupCount. Fields an
            // entry leaves out keep their values.
            if (!value.is_array() || value.size() > yol::kKeyGroupCount)
                FailOverride(at, "must be a list of at most five key groups");
            for (std::size_t g = 0; g < value.size(); ++g) {
                const std::string group = at + "[" + std::to_string(g) + "]";
                const json& entry = value[g];
                if (!entry.is_object())
                    FailOverride(group, "not an object");
                for (const auto& [field, item] : entry.items()) {
                    if (field == "nKeys") {
                        k.groups[g].nKeys = IntegerIn<std::uint8_t>(item, group + ".nKeys", 0, 255);
                    } else if (field == "lengths") {
                        if (!item.is_array() || item.size() > 3)
                            FailOverride(group + ".lengths",
                                         "must be a list of at most three lengths in mm");
                        for (std::size_t i = 0; i < item.size(); ++i)
                            k.groups[g].lengths[i] = Millimetres(
                                item[i], group + ".lengths[" + std::to_string(i) + "]", false);
                    } else {
                        FailOverride(group + "." + field, "no such key group field");
                    }
                }
            }
        } else {
            FailOverride(at, "no such key layout field");
        }
    }
}

// Exactly two decimal digits: "07" passes, while "7" and "0a" do not. The cast to unsigned char
// keeps std::isdigit defined for bytes above 127.
bool IsFirmwareCharacters(const std::string& text) {
    return text.size() == 2 && std::isdigit(static_cast<unsigned char>(text[0])) &&
           std::isdigit(static_cast<unsigned char>(text[1]));
}

}  // namespace yolsim
