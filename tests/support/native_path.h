// Paths in the tests' expectations are written with "/"; the program writes the platform's
// separator ("\" on Windows), which these helpers put in.
#pragma once

#include "files/text_files.h"

#include <algorithm>
#include <string>

namespace corvane::test {

// The path with the platform's separator in place of every "/".
inline std::string native_path(std::string path) {
    std::replace(path.begin(), path.end(), '/', kSep);
    return path;
}

} // namespace corvane::test
