// A new directory for a test under the system's temporary directory, made by this call alone (as
// mkdtemp makes one), on every system.
#pragma once

#include "base/utf8_path.h"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace corvane::test {

// The new directory's path (UTF-8), named prefix followed by ten letters or digits; the owner's alone.
inline std::string make_temp_directory(const std::string& prefix) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 10; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        const std::filesystem::path candidate = std::filesystem::temp_directory_path() / path_of(name);
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
            return text_of(candidate);
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

} // namespace corvane::test
