// A scenario's overrides of a controller's blocks, by field name: the screen property, the key
// layout and the firmware characters. Each throws std::invalid_argument naming the field (under
// `where`) when a name is unknown or a value does not fit.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "yol/driver_config.h"
#include "yol/key_layout.h"
#include "yol/screen_property.h"

namespace yolsim {

// Integers by their field names (Width, Height, HorizontalLight, VerticalLight, MaxPoints,
// ScanMethod, ScanInterval, Customized, DefaultOrigin, PhysicalOrigin); the intervals, margin and
// offset in mm (HorizontalLeftInvalidInterval, ..., HorizontalLightInterval, Win8Margin, ...).
void ApplyScreenPropertyOverrides(const nlohmann::json& fields, yol::ScreenProperty& screen,
                                  const std::string& where);

// nLayoutIndex, nCount (key groups), edge ("top", "bottom", "left", "right" or 0..3), doubled,
// stripLengths (up to three mm values) and groups (up to five of {"nKeys", "lengths"}).
void ApplyKeyLayoutOverrides(const nlohmann::json& fields, yol::KeyLayout& layout,
                             const std::string& where);

// DriverConfig fields by their registry names (Mode, EnableBeep, BeepMode, BeepFrequency, ...):
// 8-bit fields take 0..255, the others 0..4294967295.
void ApplyDriverConfigOverrides(const nlohmann::json& fields, yol::DriverConfig& settings,
                                const std::string& where);

// Two decimal digits, as the product serial carries them (bytes 8 and 9).
bool IsFirmwareCharacters(const std::string& text);

// mm as a controller block's fixed point: signed integer part (screen property) or unsigned
// (key layout), hundredths rounded. False when the value does not fit.
bool EncodeCentiFixed(double mm, bool isSigned, yol::CentiFixed& out);

}  // namespace yolsim
