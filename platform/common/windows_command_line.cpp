// Building Windows command lines that split back into exactly the arguments given.
#include "platform/common/windows_command_line.h"

namespace corvane {

std::string quote_windows_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Each backslash before a quote is doubled, and the quote itself escaped.
            quoted.append(2 * backslashes + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Backslashes before the closing quote are doubled, so that they do not escape it.
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

std::optional<std::string> windows_command_line(const std::vector<std::string>& words) {
    if (words.empty()) return std::nullopt;
    for (const std::string& word : words)
        if (word.find('\0') != std::string::npos) return std::nullopt;
    const std::string& program = words.front();
    if (program.empty() || program.find('"') != std::string::npos) return std::nullopt;
    // The program name ends at the first blank unless quoted; quoting it always costs nothing.
    std::string line = "\"" + program + "\"";
    for (std::size_t i = 1; i < words.size(); ++i) {
        line += ' ';
        line += quote_windows_argument(words[i]);
    }
    return line;
}

} // namespace corvane
