// The acceptance of a fetched master file: what it must look like before it takes the place of the
// local copy and the user lists are checked against it.
#pragma once

#include <optional>
#include <string>

namespace corvane {

// Why the fetched master file may not replace the local copy, or nothing when it may. A master file
// has two fields on every line; every symbol is non-empty, holds no blank, control character or
// double quote, and appears once; it holds at least one issue, and at least half the issues of the
// local copy it would replace (a missing local copy holds none). Empty lines at its end are no
// issues. A fetched file that cannot be read raises its read error.
std::optional<std::string> master_file_refusal(const std::string& fetched_path,
                                               const std::string& local_path);

} // namespace corvane
