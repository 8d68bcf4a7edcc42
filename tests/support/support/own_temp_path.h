// A path under the system's temporary folder that belongs to this test process alone, so two
// checkouts or two test runs on one machine never write into each other's files.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace yol::testing {

inline std::filesystem::path OwnTempPath(std::string_view name) {
    std::string own(name);
    const auto dot = own.rfind('.');
    const std::string tag = "_" + std::to_string(::getpid());
    own.insert(dot == std::string::npos ? own.size() : dot, tag);  // keeps a file's extension
    return std::filesystem::temp_directory_path() / own;
}

}  // namespace yol::testing
