// Where a run writes what it draws: the trace picture (a file) and the pictures of a calibration
// or a panel (a folder). Both follow one rule: a missing folder is made, and the place is tried
// before the run spends its time on it.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace yolsim {

// A picture that could not be written once the run began (the disk filled, the folder went).
class OutputWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The file can be written (its folder made when missing); false with the reason when not.
bool PrepareOutputFile(const std::filesystem::path& file, std::string& error);

// Files can be written in the folder (made when missing); false with the reason when not.
bool PrepareOutputFolder(const std::filesystem::path& folder, std::string& error);

}  // namespace yolsim
