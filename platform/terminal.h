// Reading a secret that the user types, without showing it, or that a script pipes in. One
// implementation per system (platform/posix, platform/win32), chosen at build time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace corvane {

// How the reading of a secret ended.
enum class SecretInput { Read, Empty, TooLong, Failed };

struct SecretLine {
    SecretInput outcome = SecretInput::Failed;
    std::string text; // the line without its line end, when read
};

// True when the program's standard input is a terminal (a console on Windows).
bool input_is_terminal();

// One line typed at the terminal with its echo off: the prompt goes to the terminal (standard error),
// the echo comes back when the line is in, also when the program is interrupted meanwhile. A line
// of more than `limit` bytes is refused whole (TooLong).
SecretLine read_terminal_secret(const std::string& prompt, std::size_t limit);

// The first line of standard input when it is no terminal (a pipe or a file), without its line end
// (LF or CR LF). More than `limit` bytes before the line end is refused (TooLong); nothing at all is
// Empty.
SecretLine read_input_secret(std::size_t limit);

} // namespace corvane
