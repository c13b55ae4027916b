// The scratch directory and input files of the fuzz targets.
#include "tests/fuzz/fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace corvane::fuzz {

namespace fs = std::filesystem;

namespace {
// Empty until the first call of scratch_directory, which takes emptiness as the sign that the
// directory is still to be made; afterwards it ends in a slash, so callers append a bare file
// name.
std::string g_directory;
void remove_directory() {
    std::error_code ec;
    fs::remove_all(g_directory, ec);
}
} // namespace

const std::string& scratch_directory() {
    if (g_directory.empty()) {
        std::error_code ec;
        std::string pattern = (fs::is_directory("/dev/shm", ec) ? std::string("/dev/shm")
                                                                : fs::temp_directory_path().string()) +
                              "/corvane-fuzz-XXXXXX";
        // mkdtemp writes the chosen name over the six X characters, so it needs the string's own
        // writable buffer.
        if (!::mkdtemp(pattern.data())) std::abort();
        g_directory = pattern + "/";
        std::atexit(remove_directory);
    }
    return g_directory;
}

void write_input(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    // An empty input skips the write but still leaves an empty file, since opening with "wb" has
    // already truncated it.
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

} // namespace corvane::fuzz
