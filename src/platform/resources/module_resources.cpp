#include "platform/resources/module_resources.h"

#include "platform/core/ascii_case.h"

namespace platform::resources {

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

bool SameKey(const ResourceKey& a, const ResourceKey& b) {
    if (a.index() != b.index()) {
        return false;
    }
    if (const auto* number = std::get_if<std::uint16_t>(&a)) {
        return *number == std::get<std::uint16_t>(b);
    }
    return EqualNoCase(std::get<std::string>(a), std::get<std::string>(b));
}

}  // namespace

void ModuleResources::Register(std::string_view moduleFileName, std::vector<Resource> resources) {
    auto set = std::make_shared<const Set>(std::move(resources));
    std::lock_guard lock(mutex_);
    auto& slot = modules_[Lower(moduleFileName)];
    if (slot != nullptr) {
        retired_.push_back(std::move(slot));
    }
    slot = std::move(set);
}

const Resource* ModuleResources::Find(std::string_view moduleFileName, const ResourceKey& type,
                                      const ResourceKey& name) const {
    std::lock_guard lock(mutex_);
    const auto module = modules_.find(Lower(moduleFileName));
    if (module == modules_.end()) {
        return nullptr;
    }
    for (const Resource& resource : *module->second) {
        if (SameKey(resource.type, type) && SameKey(resource.name, name)) {
            return &resource;
        }
    }
    return nullptr;
}

ResourceKey KeyOf(const char* typeOrName) {
    const auto value = reinterpret_cast<std::uintptr_t>(typeOrName);
    if (value < 0x10000) {
        return static_cast<std::uint16_t>(value);
    }
    // "#123" names the number 123, as the resource functions read it.
    if (typeOrName[0] == '#') {
        unsigned number = 0;
        bool digits = typeOrName[1] != '\0';
        for (const char* c = typeOrName + 1; *c != '\0'; ++c) {
            if (*c < '0' || *c > '9' || number > 0xFFFF) {
                digits = false;
                break;
            }
            number = number * 10 + static_cast<unsigned>(*c - '0');
        }
        if (digits && number <= 0xFFFF) {
            return static_cast<std::uint16_t>(number);
        }
    }
    return std::string(typeOrName);
}

}  // namespace platform::resources
