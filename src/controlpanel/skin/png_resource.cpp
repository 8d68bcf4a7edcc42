// The program's PNG resources as images, and the measure of a line of text.
#include <algorithm>

#include "controlpanel/skin/common_dialog.h"
#include "platform/core/win32_base.h"
#include "platform/resources/win32_resources.h"

namespace controlpanel::skin {

namespace {

// The resource type of the theme images.
constexpr char kPngType[] = "PNG";

}  // namespace

ImagePtr LoadPngResource(std::uint32_t id) {
    const HMODULE module = GetModuleHandleA(nullptr);
    const HRSRC resource =
        FindResourceA(module, MAKEINTRESOURCEA(static_cast<std::uint16_t>(id)), kPngType);
    if (resource == nullptr) {
        OutputDebugStringA("FindResource failed.\n");
        return nullptr;
    }
    const HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        OutputDebugStringA("LoadResource failed.\n");
        return nullptr;
    }
    return DecodePng(bytes, SizeofResource(module, resource));
}

}  // namespace controlpanel::skin
