// Temporary files that a replacement leaves behind when the program is killed between writing the
// new content and renaming it into place.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// True for the name of such a file: the replaced file's name, ".tmp-" and six letters or digits.
bool is_leftover_temp_name(std::string_view file_name);

// Removes the leftover temporary files directly in the directory (not in its sub-directories); a
// missing directory is passed over. Returns how many were removed.
int remove_leftover_temp_files(const std::string& directory);

} // namespace corvane
