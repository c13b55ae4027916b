// Command lines as Windows programs read them: a program receives one string, which its C runtime
// (or CommandLineToArgvW) splits into arguments. These build that string from an argument vector so
// that every argument arrives exactly as given. Plain text work, usable on every system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One argument after the program name, quoted where needed: inside double quotes, a run of
// backslashes is doubled before a quote (and before the closing quote), and a quote is escaped with
// a backslash. An empty argument becomes "".
std::string quote_windows_argument(std::string_view argument);

// The whole command line: the program name first, always in double quotes (it is read without
// backslash escapes, so it cannot hold a quote itself), then the quoted arguments separated by
// single blanks. Nothing when the program name is empty or holds a quote, or a word holds a NUL.
std::optional<std::string> windows_command_line(const std::vector<std::string>& words);

} // namespace corvane
