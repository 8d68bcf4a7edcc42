#pragma once
// Internal: the key tree behind Registry. Every access holds the registry's mutex.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/registry.h"

namespace platform::detail {

struct RegNode {
    std::string name;  // as first written; for a hive, the root's name
    bool isVolatile = false;
    bool deleted = false;
    bool pinned = false;        // target of a predefined root: cannot be deleted
    RegNode* parent = nullptr;  // valid while this node is not deleted
    std::map<std::string, std::shared_ptr<RegNode>> children;  // by folded name: name order
    std::vector<std::pair<std::string, RegValue>> values;      // order first written

    RegNode* FindChild(std::string_view name) const;
    std::pair<std::string, RegValue>* FindValue(std::string_view name);
    std::string Path() const;
};

// Names compare without regard to ASCII case.
std::string FoldName(std::string_view name);

// Splits a relative key path at backslashes, skipping empty parts; checks every part.
// Returns ERROR_SUCCESS or ERROR_INVALID_PARAMETER.
std::uint32_t SplitKeyPath(std::string_view path, std::vector<std::string>& parts);
bool IsValidKeyName(std::string_view name);
bool IsValidValueName(std::string_view name);

// Marks a subtree deleted, so open handles to it fail with ERROR_KEY_DELETED.
void MarkDeleted(RegNode& node);
bool ContainsPinned(const RegNode& node);
std::size_t Depth(const RegNode& node);

}  // namespace platform::detail
