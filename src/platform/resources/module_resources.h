// The resources each module file carries, as a resource compiler would have bound them into it.
// A program or library registers its set once (as if its file had been copied onto the machine);
// the set is then found through the module's file name (case-insensitive, with extension).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {
class Machine;
}

namespace platform::resources {

// A resource type or name: a number (MAKEINTRESOURCE) or a text, which compares without case.
using ResourceKey = std::variant<std::uint16_t, std::string>;

struct Resource {
    ResourceKey type;
    ResourceKey name;
    std::vector<std::uint8_t> bytes;
};

class ModuleResources {
  public:
    explicit ModuleResources(Machine&) {}

    // Replaces what the module carried before.
    void Register(std::string_view moduleFileName, std::vector<Resource> resources);
    // Stays valid while the machine lives (a re-registered set keeps the old one alive).
    const Resource* Find(std::string_view moduleFileName, const ResourceKey& type,
                         const ResourceKey& name) const;

  private:
    using Set = std::vector<Resource>;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Set>> modules_;
    std::vector<std::shared_ptr<const Set>> retired_;
};

// A pointer-sized resource argument as a key: below 0x10000 a number, else a text.
ResourceKey KeyOf(const char* typeOrName);

}  // namespace platform::resources
