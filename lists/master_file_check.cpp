// The acceptance of a fetched master file: its records, its symbols, and the number of its issues
// against the local copy.
#include "lists/master_file_check.h"

#include "base/app_error.h"
#include "base/number_text.h"
#include "files/text_files.h"
#include "download/body_check.h"

#include <unordered_map>

namespace corvane {

namespace {

// The symbol field of a record of two fields, as written (blanks around it dropped).
std::string_view symbol_field(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i < line.size() && line[i] == '"') i = line.find('"', i + 1);
    std::size_t comma = line.find(',', i);
    return comma == std::string_view::npos ? std::string_view() : trimmed(line.substr(comma + 1));
}

// What is wrong with a symbol, or empty when nothing is.
std::string symbol_problem(std::string_view symbol) {
    if (symbol.empty()) return "is empty";
    for (unsigned char c : symbol) {
        if (c == ' ') return "holds a blank";
        if (c < 0x20 || c == 0x7f) return "holds a control character";
        if (c == '"') return "holds a double quote";
    }
    return "";
}

// The records of a local master file: its lines that are not empty. A missing file holds none.
std::size_t local_issue_count(const std::string& path) {
    if (!file_exists(path)) return 0;
    try {
        FieldReader file(path);
        std::size_t count = 0;
        std::string_view line;
        while (file.next_line(line))
            if (!trimmed(line).empty()) ++count;
        return count;
    } catch (const AppError&) {
        return 0;
    }
}

std::string issues_text(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " issue" : " issues");
}

} // namespace

std::optional<std::string> master_file_refusal(const std::string& fetched_path,
                                               const std::string& local_path) {
    FieldReader fetched(fetched_path);
    std::unordered_map<std::string, std::size_t> line_of_symbol;
    std::size_t line_number = 0;
    std::size_t issues = 0;
    std::size_t empty_lines_after = 0; // empty lines since the last record
    std::string_view line;
    while (fetched.next_line(line)) {
        ++line_number;
        if (trimmed(line).empty()) {
            ++empty_lines_after;
            continue;
        }
        if (empty_lines_after > 0)
            return "line " + std::to_string(line_number - empty_lines_after) + " is empty";
        std::optional<std::size_t> fields = count_line_fields(line);
        if (!fields || *fields != 2)
            return "line " + std::to_string(line_number) + " holds " +
                   (fields ? std::to_string(*fields) : std::string("an unclosed quote and")) +
                   " fields, not 2";
        const std::string symbol(symbol_field(line));
        if (std::string problem = symbol_problem(symbol); !problem.empty())
            return "the symbol \"" + symbol + "\" on line " + std::to_string(line_number) + " " + problem;
        auto [known, added] = line_of_symbol.emplace(symbol, line_number);
        if (!added)
            return "the symbol " + symbol + " appears on line " + std::to_string(known->second) +
                   " and on line " + std::to_string(line_number);
        ++issues;
    }
    if (issues == 0) return std::string("it holds no issue");
    // A real service drops a few issues at a time; a file that lost half of them is cut or wrong.
    const std::size_t local_issues = local_issue_count(local_path);
    if (issues * 2 < local_issues)
        return "it holds " + issues_text(issues) + ", fewer than half of the " + issues_text(local_issues) +
               " of the local master file";
    return std::nullopt;
}

} // namespace corvane
