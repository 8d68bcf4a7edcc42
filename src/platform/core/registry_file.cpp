// The registry's text form: the registry-editor export format, version 5.00.
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Yol]
//   "Name"="text"            REG_SZ whose bytes are one terminated string of printable characters
//   @="text"                 the key's default value
//   "Count"=dword:0000000a   REG_DWORD of exactly four bytes
//   "Blob"=hex:01,02         REG_BINARY
//   "Path"=hex(2):25,00      any other type (or a REG_SZ not of the plain form) as hex(type)
//   "Gone"=-                 (loading only) deletes a value; [-HKEY_...] deletes a key
//
// Strings are the bytes the programs wrote, not UTF-16.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/core/registry.h"
#include "platform/core/registry_node.h"
#include "yol/text_reading.h"

namespace platform {

using namespace win32;
using detail::RegNode;

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::size_t kMaxFileSize = 64u << 20;
constexpr std::size_t kBytesPerLine = 24;

// --- Writing -------------------------------------------------------------------------------------

std::string Quote(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool IsPlainString(const RegValue& value) {
    if (value.type != REG_SZ || value.data.empty() || value.data.back() != 0) {
        return false;
    }
    return std::all_of(value.data.begin(), value.data.end() - 1,
                       [](std::uint8_t b) { return b >= 0x20 && b != 0x7F; });
}

void WriteHex(std::string& out, std::string_view prefix, const std::vector<std::uint8_t>& data) {
    out += prefix;
    char byte[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(byte, sizeof byte, "%02x", data[i]);
        out += byte;
        if (i + 1 < data.size()) {
            out += ',';
            if ((i + 1) % kBytesPerLine == 0) {
                out += "\\\n  ";
            }
        }
    }
}

void WriteValue(std::string& out, const std::string& name, const RegValue& value) {
    out += name.empty() ? std::string("@") : Quote(name);
    out += '=';
    if (IsPlainString(value)) {
        const std::string text(value.data.begin(), value.data.end() - 1);
        out += Quote(text);
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        const std::uint32_t dword = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                    (static_cast<std::uint32_t>(value.data[3]) << 24);
        char text[24];
        std::snprintf(text, sizeof text, "dword:%08x", dword);
        out += text;
    } else if (value.type == REG_BINARY) {
        WriteHex(out, "hex:", value.data);
    } else {
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
        WriteHex(out, prefix, value.data);
    }
    out += '\n';
}

void WriteKey(std::string& out, const RegNode& node, const std::string& path, bool isHive) {
    if (node.isVolatile) {
        return;  // volatile keys live in memory only
    }
    if (!isHive || !node.values.empty()) {
        out += "\n[" + path + "]\n";
        for (const auto& [name, value] : node.values) {
            WriteValue(out, name, value);
        }
    }
    for (const auto& [key, child] : node.children) {
        WriteKey(out, *child, path + "\\" + child->name, false);
    }
}

// --- Reading -------------------------------------------------------------------------------------

struct ParseError {
    std::size_t line;
    std::string message;
};

struct KeyRef {
    RootKey root;
    std::vector<std::string> parts;
};

struct Operation {
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
    KeyRef key;
    std::string valueName;
    RegValue value;
    std::size_t line;
};

std::optional<RootKey> ParseRoot(std::string_view name) {
    const std::string folded = detail::FoldName(name);
    if (folded == "HKEY_LOCAL_MACHINE" || folded == "HKLM")
        return RootKey::LocalMachine;
    if (folded == "HKEY_CURRENT_USER" || folded == "HKCU")
        return RootKey::CurrentUser;
    if (folded == "HKEY_CLASSES_ROOT" || folded == "HKCR")
        return RootKey::ClassesRoot;
    if (folded == "HKEY_USERS" || folded == "HKU")
        return RootKey::Users;
    if (folded == "HKEY_CURRENT_CONFIG" || folded == "HKCC")
        return RootKey::CurrentConfig;
    return std::nullopt;
}

// 1 to maxDigits hex digits, nothing else.
std::optional<std::uint32_t> ParseHexNumber(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (char c : text) {
        const int digit = yol::HexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        number = (number << 4) | static_cast<std::uint32_t>(digit);
    }
    return number;
}

// Parses a quoted string at the start of text; returns the rest after the closing quote.
std::optional<std::string_view> ParseQuoted(std::string_view text, std::string& out,
                                            std::string& error) {
    out.clear();
    if (text.empty() || text.front() != '"') {
        error = "a quoted string was expected";
        return std::nullopt;
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            return text.substr(i + 1);
        }
        if (c == '\\') {
            if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) {
                error = "only \\\\ and \\\" may follow a backslash in a string";
                return std::nullopt;
            }
            out += text[++i];
        } else {
            out += c;
        }
    }
    error = "a string has no closing quote";
    return std::nullopt;
}

std::optional<RegValue> ParseData(std::string_view text, std::string& error) {
    text = yol::TrimBlanks(text);
    RegValue value;
    if (!text.empty() && text.front() == '"') {
        std::string content;
        auto rest = ParseQuoted(text, content, error);
        if (!rest) {
            return std::nullopt;
        }
        if (!yol::TrimLeadingBlanks(*rest).empty()) {
            error = "unexpected text after a string value";
            return std::nullopt;
        }
        if (content.size() + 1 > kMaxValueDataSize) {
            error = "value data is too long";
            return std::nullopt;
        }
        value.type = REG_SZ;
        value.data.assign(content.begin(), content.end());
        value.data.push_back(0);
        return value;
    }
    if (text.starts_with("dword:")) {
        auto number = ParseHexNumber(text.substr(6), 8);
        if (!number) {
            error = "dword: needs 1 to 8 hex digits";
            return std::nullopt;
        }
        value.type = REG_DWORD;
        for (int shift = 0; shift < 32; shift += 8) {
            value.data.push_back(static_cast<std::uint8_t>(*number >> shift));
        }
        return value;
    }
    std::string_view list;
    if (text.starts_with("hex:")) {
        value.type = REG_BINARY;
        list = text.substr(4);
    } else if (text.starts_with("hex(")) {
        const std::size_t close = text.find("):");
        auto type = close == std::string_view::npos ? std::nullopt
                                                    : ParseHexNumber(text.substr(4, close - 4), 8);
        if (!type) {
            error = "hex(type): needs a type of 1 to 8 hex digits";
            return std::nullopt;
        }
        value.type = *type;
        list = text.substr(close + 2);
    } else {
        error = "unknown value data (expected \"string\", dword:, hex: or hex(type):)";
        return std::nullopt;
    }
    list = yol::TrimLeadingBlanks(list);
    if (list.empty()) {
        return value;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = list.find(',', start);
        const std::string_view item = yol::TrimBlanks(list.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        auto byte = ParseHexNumber(item, 2);
        if (!byte) {
            error = "hex data needs comma-separated bytes of 1 or 2 hex digits";
            return std::nullopt;
        }
        if (value.data.size() >= kMaxValueDataSize) {
            error = "value data is too long";
            return std::nullopt;
        }
        value.data.push_back(static_cast<std::uint8_t>(*byte));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return value;
}

std::optional<KeyRef> ParseKeyPath(std::string_view path, std::string& error) {
    const std::size_t slash = path.find('\\');
    auto root = ParseRoot(path.substr(0, slash));
    if (!root) {
        error = "unknown root key";
        return std::nullopt;
    }
    KeyRef key{*root, {}};
    if (slash == std::string_view::npos) {
        return key;
    }
    std::string_view rest = path.substr(slash + 1);
    std::size_t start = 0;
    for (;;) {
        const std::size_t next = rest.find('\\', start);
        const std::string_view part = rest.substr(
            start, next == std::string_view::npos ? std::string_view::npos : next - start);
        if (!detail::IsValidKeyName(part)) {
            error = "empty, over-long or malformed key name in the path";
            return std::nullopt;
        }
        key.parts.emplace_back(part);
        if (key.parts.size() > kMaxKeyDepth) {
            error = "key path is too deep";
            return std::nullopt;
        }
        if (next == std::string_view::npos) {
            break;
        }
        start = next + 1;
    }
    return key;
}

// Splits into logical lines: a hex value line ending in a backslash continues on the next line.
struct Line {
    std::string text;
    std::size_t number;
};

std::vector<Line> LogicalLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t number = 0;
    std::size_t start = 0;
    bool continuing = false;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view raw = yol::TrimTrailingBlanks(text.substr(start, end - start));
        start = end + 1;
        ++number;
        if (continuing) {
            raw = yol::TrimLeadingBlanks(raw);
            lines.back().text += raw;
        } else {
            lines.push_back(Line{std::string(raw), number});
        }
        std::string& current = lines.back().text;
        const std::size_t equals = current.find("=hex");
        continuing = equals != std::string::npos && !current.empty() && current.back() == '\\' &&
                     current.front() != '[';
        if (continuing) {
            current.pop_back();
        }
    }
    return lines;
}

std::optional<ParseError> Parse(std::string_view text, std::vector<Operation>& operations) {
    if (text.size() > kMaxFileSize) {
        return ParseError{0, "the file is larger than 64 MiB"};
    }
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    const std::vector<Line> lines = LogicalLines(text);
    bool headerSeen = false;
    std::optional<KeyRef> current;
    for (const Line& line : lines) {
        std::string_view content = yol::TrimLeadingBlanks(line.text);
        if (content.empty() || content.front() == ';') {
            continue;
        }
        if (!headerSeen) {
            if (content != kHeader) {
                return ParseError{line.number,
                                  "the first line must be \"" + std::string(kHeader) + "\""};
            }
            headerSeen = true;
            continue;
        }
        std::string error;
        if (content.front() == '[') {
            if (content.back() != ']') {
                return ParseError{line.number, "a key line must end with ']'"};
            }
            std::string_view path = content.substr(1, content.size() - 2);
            const bool remove = !path.empty() && path.front() == '-';
            if (remove) {
                path.remove_prefix(1);
            }
            auto key = ParseKeyPath(path, error);
            if (!key) {
                return ParseError{line.number, error};
            }
            if (remove) {
                if (key->parts.empty()) {
                    return ParseError{line.number, "a root key cannot be deleted"};
                }
                operations.push_back(Operation{Operation::DeleteKey, *key, {}, {}, line.number});
                current.reset();
            } else {
                operations.push_back(Operation{Operation::CreateKey, *key, {}, {}, line.number});
                current = *key;
            }
            continue;
        }
        if (!current) {
            return ParseError{line.number, "a value line must follow a key line"};
        }
        std::string name;
        std::string_view rest;
        if (content.front() == '@') {
            rest = content.substr(1);
        } else {
            auto after = ParseQuoted(content, name, error);
            if (!after) {
                return ParseError{line.number, error};
            }
            rest = *after;
        }
        if (!detail::IsValidValueName(name)) {
            return ParseError{line.number, "over-long or malformed value name"};
        }
        rest = yol::TrimLeadingBlanks(rest);
        if (rest.empty() || rest.front() != '=') {
            return ParseError{line.number, "'=' expected after the value name"};
        }
        rest = yol::TrimLeadingBlanks(rest.substr(1));
        if (yol::TrimTrailingBlanks(rest) == "-") {
            operations.push_back(
                Operation{Operation::DeleteValue, *current, name, {}, line.number});
            continue;
        }
        auto value = ParseData(rest, error);
        if (!value) {
            return ParseError{line.number, error};
        }
        operations.push_back(
            Operation{Operation::SetValue, *current, name, std::move(*value), line.number});
    }
    if (!headerSeen) {
        return ParseError{0, "the text is empty: the header line is missing"};
    }
    return std::nullopt;
}

}  // namespace

std::string Registry::ExportText() {
    std::lock_guard lock(mutex_);
    std::string out(kHeader);
    out += '\n';
    WriteKey(out, *machineHive_, machineHive_->name, true);
    WriteKey(out, *usersHive_, usersHive_->name, true);
    return out;
}

RegFileResult Registry::ImportText(std::string_view text) {
    std::vector<Operation> operations;
    if (auto error = Parse(text, operations)) {
        return RegFileResult{false, error->line, error->message};
    }
    std::lock_guard lock(mutex_);
    // Check everything against the registry as it is before changing anything.
    for (const Operation& op : operations) {
        RegNode* node = RootNode(op.key.root).get();
        std::size_t i = 0;
        for (; i < op.key.parts.size(); ++i) {
            RegNode* child = node->FindChild(op.key.parts[i]);
            if (child == nullptr) {
                break;
            }
            node = child;
        }
        const bool exists = i == op.key.parts.size();
        if (op.kind == Operation::CreateKey && !exists) {
            if (node->isVolatile) {
                return RegFileResult{false, op.line,
                                     "a saved key cannot be made under a volatile key"};
            }
            if (detail::Depth(*node) + (op.key.parts.size() - i) > kMaxKeyDepth) {
                return RegFileResult{false, op.line, "key path is too deep"};
            }
        }
        if (op.kind == Operation::DeleteKey && exists && detail::ContainsPinned(*node)) {
            return RegFileResult{false, op.line, "this key cannot be deleted"};
        }
    }
    for (const Operation& op : operations) {
        RegNode* node = RootNode(op.key.root).get();
        RegNode* parent = nullptr;
        for (const std::string& part : op.key.parts) {
            RegNode* child = node->FindChild(part);
            if (child == nullptr) {
                if (op.kind != Operation::CreateKey && op.kind != Operation::SetValue) {
                    node = nullptr;
                    break;
                }
                auto made = std::make_shared<RegNode>();
                made->name = part;
                made->parent = node;
                node->children.emplace(detail::FoldName(part), made);
                child = made.get();
            }
            parent = node;
            node = child;
        }
        if (node == nullptr) {
            continue;  // deleting what is not there
        }
        switch (op.kind) {
            case Operation::CreateKey:
                break;
            case Operation::DeleteKey: {
                const std::string key = detail::FoldName(node->name);
                auto keep = parent->children.at(key);
                parent->children.erase(key);
                detail::MarkDeleted(*keep);
                break;
            }
            case Operation::SetValue:
                if (auto* entry = node->FindValue(op.valueName)) {
                    entry->second = op.value;
                } else {
                    node->values.emplace_back(op.valueName, op.value);
                }
                break;
            case Operation::DeleteValue:
                if (auto* entry = node->FindValue(op.valueName)) {
                    node->values.erase(node->values.begin() + (entry - node->values.data()));
                }
                break;
        }
    }
    return RegFileResult{};
}

RegFileResult Registry::SaveFile(const std::filesystem::path& file) {
    const std::string text = ExportText();
    std::filesystem::path partial = file;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) {
            return RegFileResult{false, 0, "cannot write " + partial.string()};
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, file, error);
    if (error) {
        return RegFileResult{false, 0, "cannot replace " + file.string() + ": " + error.message()};
    }
    return RegFileResult{};
}

RegFileResult Registry::LoadFile(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error) {
        return RegFileResult{false, 0, "cannot read " + file.string() + ": " + error.message()};
    }
    if (size > kMaxFileSize) {
        return RegFileResult{false, 0, file.string() + " is larger than 64 MiB"};
    }
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    if (!in) {
        return RegFileResult{false, 0, "cannot read " + file.string()};
    }
    RegFileResult result = ImportText(text);
    if (!result.ok) {
        result.message = file.string() + ": " + result.message;
    }
    return result;
}

}  // namespace platform
