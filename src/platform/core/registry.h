#pragma once
// The machine's registry with Windows semantics: hives, keys and value names matched without regard
// to case (the case first written is kept), values kept as (type, bytes) exactly as written,
// volatile keys, access rights checked on every handle, and Windows error codes as results.
//
// Strings are kept as the 8-bit bytes the caller wrote, terminator included or not.
// Subkeys enumerate in name order (as the hive keeps them), values in the order first written.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/win32_types.h"

namespace platform {

namespace detail {
struct RegNode;
}

enum class RootKey { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

struct RegValue {
    std::uint32_t type = win32::REG_NONE;
    std::vector<std::uint8_t> data;

    friend bool operator==(const RegValue&, const RegValue&) = default;
};

struct RegKeyInfo {
    std::uint32_t subKeys = 0;
    std::uint32_t maxSubKeyLength = 0;  // characters, without terminator
    std::uint32_t values = 0;
    std::uint32_t maxValueNameLength = 0;
    std::uint32_t maxValueDataLength = 0;  // bytes
};

struct RegFileResult {
    bool ok = true;
    std::size_t line = 0;  // where a load failed (1-based), 0 when not tied to a line
    std::string message;
};

// Limits the registry enforces (the Windows ones).
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16383;
inline constexpr std::size_t kMaxKeyDepth = 512;
inline constexpr std::size_t kMaxValueDataSize = 1u << 20;  // a practical cap for this machine

class Registry;

// An open key handle with the access it was opened with. Methods return Windows error codes.
class RegKey {
  public:
    RegKey() = default;
    RegKey(RegKey&&) noexcept;
    RegKey& operator=(RegKey&&) noexcept;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    ~RegKey();

    bool IsOpen() const { return node_ != nullptr; }
    std::uint32_t Access() const { return access_; }
    void Close();
    // A second handle to the same key with other rights.
    RegKey Duplicate(std::uint32_t access) const;

    // Creates the missing keys of a relative path (opens existing ones as they are). A new key
    // under a volatile key must be volatile (ERROR_CHILD_MUST_BE_VOLATILE).
    std::uint32_t CreateSubKey(std::string_view path, RegKey& out,
                               std::uint32_t access = win32::KEY_ALL_ACCESS,
                               bool isVolatile = false, bool* created = nullptr) const;
    std::uint32_t OpenSubKey(std::string_view path, RegKey& out,
                             std::uint32_t access = win32::KEY_READ) const;

    std::uint32_t SetValue(std::string_view name, std::uint32_t type,
                           std::span<const std::uint8_t> data) const;
    std::uint32_t SetDword(std::string_view name, std::uint32_t value) const;
    // Stores the string with its terminator, as REG_SZ.
    std::uint32_t SetString(std::string_view name, std::string_view value) const;

    // Win32 shape: data may be null to ask for the size; ERROR_MORE_DATA (size set to the size
    // needed, buffer untouched) when *size is short.
    std::uint32_t QueryValue(std::string_view name, std::uint32_t* type, std::uint8_t* data,
                             std::uint32_t* size) const;
    std::uint32_t GetValue(std::string_view name, RegValue& out) const;
    // ERROR_UNSUPPORTED_TYPE unless the value is a 4-byte REG_DWORD.
    std::uint32_t GetDword(std::string_view name, std::uint32_t& out) const;
    // REG_SZ or REG_EXPAND_SZ, up to the first terminator.
    std::uint32_t GetString(std::string_view name, std::string& out) const;

    std::uint32_t DeleteValue(std::string_view name) const;
    // Deletes a subkey that has no subkeys of its own (ERROR_ACCESS_DENIED otherwise).
    std::uint32_t DeleteSubKey(std::string_view path) const;
    // Deletes a subkey and everything below it; an empty path deletes this key's contents.
    std::uint32_t DeleteTree(std::string_view path) const;

    // ERROR_NO_MORE_ITEMS past the end.
    std::uint32_t EnumSubKey(std::uint32_t index, std::string& name) const;
    std::uint32_t EnumValue(std::uint32_t index, std::string& name, RegValue* value) const;
    std::uint32_t QueryInfo(RegKeyInfo& info) const;

    // Full path, e.g. "HKEY_LOCAL_MACHINE\SOFTWARE\Yol", with the case first written.
    std::string Path() const;
    bool IsVolatile() const;

  private:
    friend class Registry;
    RegKey(Registry* registry, std::shared_ptr<detail::RegNode> node, std::uint32_t access);
    // Locks the registry into `lock` for an operation that needs `right`: fails when the handle is
    // closed, its key deleted or `right` not among its access.
    std::uint32_t LockChecked(std::unique_lock<std::mutex>& lock, std::uint32_t right) const;
    // The names of a relative path below this key: a closed handle fails before a bad name.
    std::uint32_t SplitSubKeyPath(std::string_view path, std::vector<std::string>& parts) const;
    // A handle with `access` to `node`, this key's own or one below it.
    RegKey HandleTo(detail::RegNode* node, std::uint32_t access) const;

    Registry* registry_ = nullptr;
    std::shared_ptr<detail::RegNode> node_;
    std::uint32_t access_ = 0;
};

class Registry {
  public:
    Registry();
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // A handle to a predefined root with the given rights.
    RegKey Root(RootKey root, std::uint32_t access = win32::KEY_ALL_ACCESS);
    std::uint32_t Open(RootKey root, std::string_view path, RegKey& out,
                       std::uint32_t access = win32::KEY_READ);
    std::uint32_t Create(RootKey root, std::string_view path, RegKey& out,
                         std::uint32_t access = win32::KEY_ALL_ACCESS, bool isVolatile = false,
                         bool* created = nullptr);
    bool KeyExists(RootKey root, std::string_view path);

    // Removes every volatile key (a restart); open handles to them see ERROR_KEY_DELETED.
    void RemoveVolatileKeys();

    // The registry in the registry-editor export format (volatile keys are not saved).
    std::string ExportText();
    // Adds a text in that format. Every line, length and number is checked first; on any error
    // nothing changes.
    RegFileResult ImportText(std::string_view text);
    RegFileResult SaveFile(const std::filesystem::path& file);
    RegFileResult LoadFile(const std::filesystem::path& file);

    // Name of a root as it appears in exported files ("HKEY_LOCAL_MACHINE").
    static std::string_view RootName(RootKey root);

  private:
    friend class RegKey;
    std::shared_ptr<detail::RegNode> RootNode(RootKey root) const;

    mutable std::mutex mutex_;
    std::shared_ptr<detail::RegNode> machineHive_;    // HKEY_LOCAL_MACHINE
    std::shared_ptr<detail::RegNode> usersHive_;      // HKEY_USERS
    std::shared_ptr<detail::RegNode> classesRoot_;    // HKLM\SOFTWARE\Classes
    std::shared_ptr<detail::RegNode> currentUser_;    // HKU\<the logged-on user>
    std::shared_ptr<detail::RegNode> currentConfig_;  // HKLM\SYSTEM\...\Hardware Profiles\Current
};

}  // namespace platform
