// The process's environment and its own program file, as UTF-8 text on every system. (On Windows
// std::getenv gives the ANSI code page's text and no system has a portable call for the program's
// own path.) One implementation per system, chosen at build time.
#pragma once

#include <string>
#include <vector>

namespace corvane {

// The value of the environment variable as UTF-8, nullptr when it is not set. The text stays valid
// until the program ends.
const char* environment_value(const char* name);

// The absolute path of the running program's file, as UTF-8; empty when the system does not say.
std::string this_program_path();

// The program's arguments as UTF-8, for main's argv: argv itself on POSIX systems; on Windows, where
// argv holds the ANSI code page's text, the arguments of the UTF-16 command line. Kept as long as
// this object lives:
//     corvane::Utf8Arguments arguments(argc, argv);
//     argv = arguments.argv();
class Utf8Arguments {
  public:
    Utf8Arguments(int argc, char** argv);
    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;
    char** argv() { return m_pointers.data(); }

  private:
    std::vector<std::string> m_texts;
    std::vector<char*> m_pointers;
};

} // namespace corvane
