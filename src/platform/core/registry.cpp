#include "platform/core/registry.h"

#include <algorithm>
#include <cstring>

#include "platform/core/ascii_case.h"
#include "platform/core/registry_node.h"

namespace platform {

using namespace win32;
using detail::RegNode;

namespace detail {

std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        c = AsciiUpper(c);
    }
    return folded;
}

RegNode* RegNode::FindChild(std::string_view childName) const {
    auto it = children.find(FoldName(childName));
    return it == children.end() ? nullptr : it->second.get();
}

std::pair<std::string, RegValue>* RegNode::FindValue(std::string_view valueName) {
    for (auto& entry : values) {
        if (EqualNoCase(entry.first, valueName)) {
            return &entry;
        }
    }
    return nullptr;
}

std::string RegNode::Path() const {
    if (deleted || parent == nullptr) {
        return name;
    }
    return parent->Path() + "\\" + name;
}

bool IsValidKeyName(std::string_view name) {
    if (name.empty() || name.size() > kMaxKeyNameLength) {
        return false;
    }
    // Control characters would break the exported text form.
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

bool IsValidValueName(std::string_view name) {
    if (name.size() > kMaxValueNameLength) {
        return false;
    }
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::uint32_t SplitKeyPath(std::string_view path, std::vector<std::string>& parts) {
    parts.clear();
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty()) {
            if (!IsValidKeyName(part)) {
                return ERROR_INVALID_PARAMETER;
            }
            parts.emplace_back(part);
        }
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

void MarkDeleted(RegNode& node) {
    node.deleted = true;
    for (auto& [key, child] : node.children) {
        MarkDeleted(*child);
    }
    node.children.clear();
    node.values.clear();
}

bool ContainsPinned(const RegNode& node) {
    if (node.pinned) {
        return true;
    }
    return std::any_of(node.children.begin(), node.children.end(),
                       [](const auto& entry) { return ContainsPinned(*entry.second); });
}

std::size_t Depth(const RegNode& node) {
    std::size_t depth = 0;
    for (const RegNode* n = node.parent; n != nullptr; n = n->parent) {
        ++depth;
    }
    return depth;
}

}  // namespace detail

namespace {

// Access bits that say how to see the registry, not what may be done.
constexpr std::uint32_t kViewFlags = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

std::shared_ptr<RegNode> MakeChild(RegNode& parent, const std::string& name, bool isVolatile) {
    auto child = std::make_shared<RegNode>();
    child->name = name;
    child->isVolatile = isVolatile;
    child->parent = &parent;
    parent.children.emplace(detail::FoldName(name), child);
    return child;
}

std::shared_ptr<RegNode> EnsurePath(RegNode& root, std::initializer_list<const char*> parts) {
    RegNode* node = &root;
    std::shared_ptr<RegNode> last;
    for (const char* part : parts) {
        auto it = node->children.find(detail::FoldName(part));
        last = it != node->children.end() ? it->second : MakeChild(*node, part, false);
        node = last.get();
    }
    return last;
}

std::shared_ptr<RegNode> SharedOf(RegNode* node) {
    if (node->parent == nullptr) {
        return nullptr;  // hives are held by the registry itself
    }
    return node->parent->children.at(detail::FoldName(node->name));
}

// Finds the node of a relative path below start (null when missing).
RegNode* Walk(RegNode* start, const std::vector<std::string>& parts) {
    RegNode* node = start;
    for (const std::string& part : parts) {
        node = node->FindChild(part);
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node;
}

}  // namespace

// --- Registry ------------------------------------------------------------------------------------

Registry::Registry()
    : machineHive_(std::make_shared<RegNode>()), usersHive_(std::make_shared<RegNode>()) {
    machineHive_->name = "HKEY_LOCAL_MACHINE";
    usersHive_->name = "HKEY_USERS";
    classesRoot_ = EnsurePath(*machineHive_, {"SOFTWARE", "Classes"});
    currentConfig_ =
        EnsurePath(*machineHive_, {"SYSTEM", "CurrentControlSet", "Hardware Profiles", "Current"});
    EnsurePath(*usersHive_, {".DEFAULT"});
    currentUser_ = EnsurePath(*usersHive_, {"S-1-5-21-1004336348-1177238915-682003330-1001"});
    for (auto* node : {classesRoot_.get(), currentConfig_.get(), currentUser_.get()}) {
        for (RegNode* n = node; n != nullptr; n = n->parent) {
            n->pinned = true;
        }
    }
}

Registry::~Registry() = default;

std::string_view Registry::RootName(RootKey root) {
    switch (root) {
        case RootKey::ClassesRoot:
            return "HKEY_CLASSES_ROOT";
        case RootKey::CurrentUser:
            return "HKEY_CURRENT_USER";
        case RootKey::LocalMachine:
            return "HKEY_LOCAL_MACHINE";
        case RootKey::Users:
            return "HKEY_USERS";
        case RootKey::CurrentConfig:
            return "HKEY_CURRENT_CONFIG";
    }
    return "";
}

std::shared_ptr<RegNode> Registry::RootNode(RootKey root) const {
    switch (root) {
        case RootKey::ClassesRoot:
            return classesRoot_;
        case RootKey::CurrentUser:
            return currentUser_;
        case RootKey::LocalMachine:
            return machineHive_;
        case RootKey::Users:
            return usersHive_;
        case RootKey::CurrentConfig:
            return currentConfig_;
    }
    return nullptr;
}

RegKey Registry::Root(RootKey root, std::uint32_t access) {
    return RegKey(this, RootNode(root), access & ~kViewFlags);
}

std::uint32_t Registry::Open(RootKey root, std::string_view path, RegKey& out,
                             std::uint32_t access) {
    return Root(root, KEY_ALL_ACCESS).OpenSubKey(path, out, access);
}

std::uint32_t Registry::Create(RootKey root, std::string_view path, RegKey& out,
                               std::uint32_t access, bool isVolatile, bool* created) {
    return Root(root, KEY_ALL_ACCESS).CreateSubKey(path, out, access, isVolatile, created);
}

bool Registry::KeyExists(RootKey root, std::string_view path) {
    RegKey key;
    return Open(root, path, key, KEY_QUERY_VALUE) == ERROR_SUCCESS;
}

namespace {
void RemoveVolatileBelow(RegNode& node) {
    for (auto it = node.children.begin(); it != node.children.end();) {
        if (it->second->isVolatile) {
            detail::MarkDeleted(*it->second);
            it = node.children.erase(it);
        } else {
            RemoveVolatileBelow(*it->second);
            ++it;
        }
    }
}
}  // namespace

void Registry::RemoveVolatileKeys() {
    std::lock_guard lock(mutex_);
    RemoveVolatileBelow(*machineHive_);
    RemoveVolatileBelow(*usersHive_);
}

// --- RegKey --------------------------------------------------------------------------------------

RegKey::RegKey(Registry* registry, std::shared_ptr<RegNode> node, std::uint32_t access)
    : registry_(registry), node_(std::move(node)), access_(access) {}

RegKey::RegKey(RegKey&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)),
      node_(std::move(other.node_)),
      access_(std::exchange(other.access_, 0)) {}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
    if (this != &other) {
        registry_ = std::exchange(other.registry_, nullptr);
        node_ = std::move(other.node_);
        access_ = std::exchange(other.access_, 0);
    }
    return *this;
}

RegKey::~RegKey() = default;

void RegKey::Close() {
    registry_ = nullptr;
    node_.reset();
    access_ = 0;
}

RegKey RegKey::Duplicate(std::uint32_t access) const {
    if (!IsOpen()) {
        return {};
    }
    return HandleTo(node_.get(), access);
}

RegKey RegKey::HandleTo(RegNode* node, std::uint32_t access) const {
    std::shared_ptr<RegNode> shared = node == node_.get() ? node_ : SharedOf(node);
    return RegKey(registry_, std::move(shared), access & ~kViewFlags);
}

std::uint32_t RegKey::LockChecked(std::unique_lock<std::mutex>& lock, std::uint32_t right) const {
    if (node_ == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    lock = std::unique_lock(registry_->mutex_);
    if (node_->deleted) {
        return ERROR_KEY_DELETED;
    }
    if ((access_ & right) != right) {
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

std::uint32_t RegKey::SplitSubKeyPath(std::string_view path,
                                      std::vector<std::string>& parts) const {
    if (node_ == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    return detail::SplitKeyPath(path, parts);
}

std::uint32_t RegKey::CreateSubKey(std::string_view path, RegKey& out, std::uint32_t access,
                                   bool isVolatile, bool* created) const {
    if (created != nullptr) {
        *created = false;
    }
    std::vector<std::string> parts;
    if (std::uint32_t status = SplitSubKeyPath(path, parts); status != ERROR_SUCCESS) {
        return status;
    }
    std::unique_lock<std::mutex> lock;
    if (std::uint32_t status = LockChecked(lock, 0); status != ERROR_SUCCESS) {
        return status;
    }
    RegNode* node = node_.get();
    std::size_t existing = 0;
    while (existing < parts.size()) {
        RegNode* child = node->FindChild(parts[existing]);
        if (child == nullptr) {
            break;
        }
        node = child;
        ++existing;
    }
    if (existing < parts.size()) {
        if ((access_ & KEY_CREATE_SUB_KEY) == 0) {
            return ERROR_ACCESS_DENIED;
        }
        if (node->isVolatile && !isVolatile) {
            return ERROR_CHILD_MUST_BE_VOLATILE;
        }
        if (detail::Depth(*node) + (parts.size() - existing) > kMaxKeyDepth) {
            return ERROR_INVALID_PARAMETER;
        }
        for (std::size_t i = existing; i < parts.size(); ++i) {
            node = MakeChild(*node, parts[i], isVolatile).get();
        }
        if (created != nullptr) {
            *created = true;
        }
    }
    out = HandleTo(node, access);
    return ERROR_SUCCESS;
}

std::uint32_t RegKey::OpenSubKey(std::string_view path, RegKey& out, std::uint32_t access) const {
    std::vector<std::string> parts;
    if (std::uint32_t status = SplitSubKeyPath(path, parts); status != ERROR_SUCCESS) {
        return status;
    }
    std::unique_lock<std::mutex> lock;
    if (std::uint32_t status = LockChecked(lock, 0); status != ERROR_SUCCESS) {
        return status;
    }
    RegNode* node = Walk(node_.get(), parts);
    if (node == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    out = HandleTo(node, access);
    return ERROR_SUCCESS;
}

std::uint32_t RegKey::SetValue(std::string_view name, std::uint32_t type,
                               std::span<const std::uint8_t> data) const {
    if (!detail::IsValidValueName(name) || data.size() > kMaxValueDataSize) {
        return ERROR_INVALID_PARAMETER;
    }
    std::unique_lock<std::mutex> lock;
    if (std::uint32_t status = LockChecked(lock, KEY_SET_VALUE); status != ERROR_SUCCESS) {
        return status;
    }
    RegValue value{type, std::vector<std::uint8_t>(data.begin(), data.end())};
    if (auto* entry = node_->FindValue(name)) {
        entry->second = std::move(value);
    } else {
        node_->values.emplace_back(std::string(name), std::move(value));
    }
    return ERROR_SUCCESS;
}

std::uint32_t RegKey::SetDword(std::string_view name, std::uint32_t value) const {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);  // the machine is little-endian, as Windows
    return SetValue(name, REG_DWORD, bytes);
}

std::uint32_t RegKey::SetString(std::string_view name, std::string_view value) const {
    std::vector<std::uint8_t> bytes(value.begin(), value.end());
    bytes.push_back(0);
    return SetValue(name, REG_SZ, bytes);
}

std::uint32_t RegKey::QueryValue(std::string_view name, std::uint32_t* type, std::uint8_t* data,
                                 std::uint32_t* size) const {
    if (data != nullptr && size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    std::unique_lock<std::mutex> lock;
    if (std::uint32_t status = LockChecked(lock, KEY_QUERY_VALUE); status != ERROR_SUCCESS) {
        return status;
    }
    const auto* entry = node_->FindValue(name);
    if (entry == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    const RegValue& value = entry->second;
    const auto needed = static_cast<std::uint32_t>(value.data.size());
    if (type != nullptr) {
        *type = value.type;
    }
    if (data != nullptr && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && needed > 0) {
        std::memcpy(data, value.data.data(), needed);
    }
    if (size != nullptr) {
        *size = needed;
    }
    return ERROR_SUCCESS;
}

std::uint32_t RegKey::GetValue(std::string_view name, RegValue& out) const {
    std::unique_lock<std::mutex> lock;
    if (std::uint32_t status = LockChecked(lock, KEY_QUERY_VALUE); status != ERROR_SUCCESS) {
        return status;
    }
    const auto* entry = node_->FindValue(name);
    if (entry == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    out = entry->second;
    return ERROR_SUCCESS;
}

std::uint32_t RegKey::GetDword(std::string_view name, std::uint32_t& out) const {
    RegValue value;
    if (std::uint32_t status = GetValue(name, value); status != ERROR_SUCCESS) {
        return status;
    }
    if (value.type != REG_DWORD || value.data.size() != 4) {
        return ERROR_UNSUPPORTED_TYPE;
    }
    std::memcpy(&out, value.data.data(), 4);
    return ERROR_SUCCESS;
}

std::uint32_t RegKey::GetString(std::string_view name, std::string& out) const {
    RegValue value;
    if (std::uint32_t status = GetValue(name, value); status != ERROR_SUCCESS) {
        return status;
    }
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) {
        return ERROR_UNSUPPORTED_TYPE;
    }
    const auto end = std::find(value.data.begin(), value.data.end(), std::uint8_t{0});
    out.assign(value.data.begin(), end);
    return ERROR_SUCCESS;
}

std::uint32_t RegKey::DeleteValue(std::string_view name) const {
    std::unique_lock<std::mutex> lock;
    if (std::uint32_t status = LockChecked(lock, KEY_SET_VALUE); status != ERROR_SUCCESS) {
        return status;
    }
    auto* entry = node_->FindValue(name);
    if (entry == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    node_->values.erase(node_->values.begin() + (entry - node_->values.data()));
    return ERROR_SUCCESS;
}

namespace {
void Detach(RegNode& node) {
    RegNode* parent = node.parent;
    const std::string key = detail::FoldName(node.name);
    auto keep = parent->children.at(key);  // keep alive while marking
    parent->children.erase(key);
    detail::MarkDeleted(*keep);
}
}  // namespace

std::uint32_t RegKey::DeleteSubKey(std::string_view path) const {
    std::vector<std::string> parts;
    if (std::uint32_t status = SplitSubKeyPath(path, parts); status != ERROR_SUCCESS) {
        return status;
    }
    if (parts.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    std::unique_lock<std::mutex> lock;
    if (std::uint32_t status = LockChecked(lock, 0); status != ERROR_SUCCESS) {
        return status;
    }
    RegNode* target = Walk(node_.get(), parts);
    if (target == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (!target->children.empty() || target->pinned) {
        return ERROR_ACCESS_DENIED;
    }
    Detach(*target);
    return ERROR_SUCCESS;
}

std::uint32_t RegKey::DeleteTree(std::string_view path) const {
    std::vector<std::string> parts;
    if (std::uint32_t status = SplitSubKeyPath(path, parts); status != ERROR_SUCCESS) {
        return status;
    }
    std::uint32_t needed = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
    if (parts.empty()) {
        needed |= KEY_SET_VALUE;
    }
    std::unique_lock<std::mutex> lock;
    if (std::uint32_t status = LockChecked(lock, needed); status != ERROR_SUCCESS) {
        return status;
    }
    RegNode* target = Walk(node_.get(), parts);
    if (target == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (parts.empty()) {
        for (const auto& [key, child] : target->children) {
            if (detail::ContainsPinned(*child)) {
                return ERROR_ACCESS_DENIED;
            }
        }
        for (auto& [key, child] : target->children) {
            detail::MarkDeleted(*child);
        }
        target->children.clear();
        target->values.clear();
        return ERROR_SUCCESS;
    }
    if (detail::ContainsPinned(*target)) {
        return ERROR_ACCESS_DENIED;
    }
    Detach(*target);
    return ERROR_SUCCESS;
}

std::uint32_t RegKey::EnumSubKey(std::uint32_t index, std::string& name) const {
    std::unique_lock<std::mutex> lock;
    if (std::uint32_t status = LockChecked(lock, KEY_ENUMERATE_SUB_KEYS); status != ERROR_SUCCESS) {
        return status;
    }
    if (index >= node_->children.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    name = std::next(node_->children.begin(), index)->second->name;
    return ERROR_SUCCESS;
}

std::uint32_t RegKey::EnumValue(std::uint32_t index, std::string& name, RegValue* value) const {
    std::unique_lock<std::mutex> lock;
    if (std::uint32_t status = LockChecked(lock, KEY_QUERY_VALUE); status != ERROR_SUCCESS) {
        return status;
    }
    if (index >= node_->values.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    name = node_->values[index].first;
    if (value != nullptr) {
        *value = node_->values[index].second;
    }
    return ERROR_SUCCESS;
}

std::uint32_t RegKey::QueryInfo(RegKeyInfo& info) const {
    std::unique_lock<std::mutex> lock;
    if (std::uint32_t status = LockChecked(lock, KEY_QUERY_VALUE); status != ERROR_SUCCESS) {
        return status;
    }
    info = RegKeyInfo{};
    info.subKeys = static_cast<std::uint32_t>(node_->children.size());
    for (const auto& [key, child] : node_->children) {
        info.maxSubKeyLength =
            std::max(info.maxSubKeyLength, static_cast<std::uint32_t>(child->name.size()));
    }
    info.values = static_cast<std::uint32_t>(node_->values.size());
    for (const auto& [name, value] : node_->values) {
        info.maxValueNameLength =
            std::max(info.maxValueNameLength, static_cast<std::uint32_t>(name.size()));
        info.maxValueDataLength =
            std::max(info.maxValueDataLength, static_cast<std::uint32_t>(value.data.size()));
    }
    return ERROR_SUCCESS;
}

std::string RegKey::Path() const {
    if (node_ == nullptr) {
        return {};
    }
    std::lock_guard lock(registry_->mutex_);
    return node_->Path();
}

bool RegKey::IsVolatile() const {
    if (node_ == nullptr) {
        return false;
    }
    std::lock_guard lock(registry_->mutex_);
    return node_->isVolatile;
}

}  // namespace platform
