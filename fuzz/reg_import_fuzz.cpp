// Registry import of arbitrary registry-editor texts, and export of what was imported.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Registry registry;
    const auto result =
        registry.ImportText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (result.ok) {
        registry.ExportText();
    }
    return 0;
}
