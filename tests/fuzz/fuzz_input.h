// What every fuzz target of the file readers needs: the input written as a file that the reader
// opens, in a directory of its own that lives as long as the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::fuzz {

// A directory made once per process (in /dev/shm when it exists), removed at exit.
const std::string& scratch_directory();
// Replaces the file with the bytes.
void write_input(const std::string& path, const std::uint8_t* data, std::size_t size);

} // namespace corvane::fuzz
