// Files of the generated data set replaced whole: written to a temporary file beside the target
// and renamed over it; copies into the other data-set folders are hard links where possible.
#pragma once

#include <string>
#include <string_view>

namespace corvane::demo {

// Replaces the file with the content. Raises std::runtime_error on failure.
void write_file_atomically(const std::string& path, std::string_view content);
// Replaces the file with its old content followed by the text.
void append_atomically(const std::string& path, std::string_view text);
// Makes `target` the same file as `source` (a hard link, else a copy), replacing it atomically.
void link_atomically(const std::string& source, const std::string& target);
std::string read_file(const std::string& path);

} // namespace corvane::demo
