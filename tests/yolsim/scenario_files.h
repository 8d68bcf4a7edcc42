// What the simulator's tests read from disk: the scenarios shipped with it, and files whole.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace yolsim::test_files {

inline const std::filesystem::path kScenarios = YOLSIM_SCENARIOS_DIR;

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace yolsim::test_files
