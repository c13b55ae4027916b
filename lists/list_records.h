// The issue records of the list files: name and symbol, the name in double quotes when it holds a
// comma, so that the field reader gives it back whole.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// name & "," & symbol, with the name quoted when it holds a comma.
std::string list_record(std::string_view name, std::string_view symbol);

// The record of a list item (issue name & "," & issue symbol; the symbol follows the last comma).
std::string list_file_record(std::string_view item);

} // namespace corvane
