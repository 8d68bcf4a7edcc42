#include "platform/core/win32_profile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/ascii_case.h"
#include "platform/core/machine.h"
#include "platform/core/win32_base.h"

namespace platform::win32 {

namespace {

std::string_view Trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::string> ReadHead(LPCSTR fileName) {
    if (fileName == nullptr) {
        return std::nullopt;
    }
    const std::filesystem::path path = ThisMachine().Files().ToHostPath(fileName);
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    // As much as the file holds, up to the limit: a buffer of the limit's size would be cleared
    // for every key a program reads.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    std::ifstream file(path, std::ios::binary);
    std::string text(error ? kMaxProfileBytes : std::min<std::uintmax_t>(size, kMaxProfileBytes),
                     '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return text;
}

std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
    bool inSection = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            inSection = close != std::string_view::npos &&
                        EqualNoCase(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos ||
            !EqualNoCase(Trim(line.substr(0, equals)), key)) {
            continue;
        }
        std::string_view value = Trim(line.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return std::nullopt;
}

DWORD CopyOut(std::string_view value, LPSTR out, DWORD size) {
    if (out == nullptr || size == 0) {
        return 0;
    }
    const std::size_t count = std::min<std::size_t>(value.size(), size - 1);
    value.copy(out, count);
    out[count] = '\0';
    return static_cast<DWORD>(count);
}

}  // namespace

DWORD GetFileAttributesA(LPCSTR path) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    const std::filesystem::path host = ThisMachine().Files().ToHostPath(path);
    std::error_code error;
    const auto status = std::filesystem::status(host, error);
    if (host.empty() || error || !std::filesystem::exists(status)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return std::filesystem::is_directory(status) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out,
                               DWORD size, LPCSTR fileName) {
    const std::string_view fallback = defaultValue != nullptr ? defaultValue : "";
    const auto text = ReadHead(fileName);
    if (!text) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return CopyOut(fallback, out, size);
    }
    SetLastError(ERROR_SUCCESS);
    if (section == nullptr || key == nullptr) {
        return CopyOut(fallback, out, size);  // listing sections or keys is not offered
    }
    const auto value = FindValue(*text, section, key);
    return CopyOut(value ? std::string_view(*value) : fallback, out, size);
}

}  // namespace platform::win32
