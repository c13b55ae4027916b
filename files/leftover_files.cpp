// Finding and removing the temporary files of interrupted replacements.
#include "files/leftover_files.h"

#include "base/utf8_path.h"

#include <cctype>
#include <filesystem>

namespace corvane {

namespace fs = std::filesystem;

bool is_leftover_temp_name(std::string_view file_name) {
    constexpr std::string_view kMark = ".tmp-";
    constexpr std::size_t kRandom = 6;
    // The name must be longer than 11 characters, so something stands before the mark and the
    // subtraction below cannot wrap. For "a.csv.tmp-Ab12Cd", 16 characters, the mark is at 5.
    if (file_name.size() <= kMark.size() + kRandom) return false;
    std::size_t mark = file_name.size() - kRandom - kMark.size();
    if (file_name.substr(mark, kMark.size()) != kMark) return false;
    // The cast matters because isalnum is undefined for negative char values.
    for (char c : file_name.substr(mark + kMark.size()))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

int remove_leftover_temp_files(const std::string& directory) {
    int removed = 0;
    std::error_code ec;
    if (directory.empty() || !fs::is_directory(path_of(directory), ec)) return 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(path_of(directory), ec)) {
        std::error_code kind_ec;
        // is_regular_file follows links, so a link to a regular file needs the second test to be
        // passed over.
        if (!entry.is_regular_file(kind_ec) || entry.is_symlink(kind_ec)) continue;
        if (!is_leftover_temp_name(text_of(entry.path().filename()))) continue;
        std::error_code remove_ec;
        // A file that cannot be removed is not counted, and the loop goes on.
        if (fs::remove(entry.path(), remove_ec)) ++removed;
    }
    return removed;
}

} // namespace corvane
