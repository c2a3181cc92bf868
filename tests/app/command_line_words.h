#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace arena::testing {

// Parses the words as if typed after the program's name.
inline std::optional<int> Parse(CommandLine& options, std::vector<std::string> words) {
    words.insert(words.begin(), "arena");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    return options.Parse(static_cast<int>(argv.size()), argv.data());
}

}  // namespace arena::testing
