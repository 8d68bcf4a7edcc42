// The classic panel's English language file, as it is installed beside the program.
#pragma once

#include <string_view>

namespace cplclassic {

std::string_view EnglishLanguageFile();

}  // namespace cplclassic
