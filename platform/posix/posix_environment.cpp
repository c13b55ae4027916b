// The environment and the program's own path on POSIX systems: bytes as they are, /proc/self/exe.
#include "platform/environment.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace corvane {

const char* environment_value(const char* name) { return std::getenv(name); }

std::string this_program_path() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

Utf8Arguments::Utf8Arguments(int argc, char** argv) : m_texts(argv, argv + argc) {
    for (std::string& text : m_texts) m_pointers.push_back(text.data());
    m_pointers.push_back(nullptr);
}

} // namespace corvane
