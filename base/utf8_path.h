// Paths between the program's UTF-8 text and std::filesystem. The program keeps every path as UTF-8
// in a std::string; std::filesystem::path takes a narrow string in the system's narrow encoding
// (the ANSI code page on Windows), so paths go in and come out through char8_t, which every system
// reads as UTF-8 (bytes copied as they are on POSIX, converted to and from UTF-16 on Windows).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane {

// The path named by the UTF-8 text.
inline std::filesystem::path path_of(std::string_view utf8) {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// The path as the program's UTF-8 text.
inline std::string text_of(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(reinterpret_cast<const char*>(utf8.data()), utf8.size());
}

} // namespace corvane
