// Interface class GUIDs as the device tree writes them: "{4d1e55b2-f16f-11cf-88cb-001111000030}".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/win32_types.h"

namespace platform::window {

std::string GuidText(const win32::GUID& guid);
// nullopt unless the text has exactly that form (either case).
std::optional<win32::GUID> ParseGuid(std::string_view text);

}  // namespace platform::window
