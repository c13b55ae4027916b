// The two kinds of line a converter batch file holds, read into program names and argument vectors
// so that they can run without a command interpreter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct BatchCommand {
    std::string program; // "PxFiles" or "Complete"
    std::vector<std::string> arguments;
};

// The words of a line: blanks separate them, and text in double quotes is taken literally (blanks
// and special characters included) without its quotes. Nothing for an unclosed quote or a NUL.
std::optional<std::vector<std::string>> split_batch_words(std::string_view line);

// A converter line (PxFiles -f "<file>" -r fileReplace -o "<directory>") or the end marker line
// (Call Complete.exe). Anything else gives nothing and is passed over.
std::optional<BatchCommand> parse_batch_line(std::string_view line);

} // namespace corvane
