// Update-file lines and keys, the date key of a row, the data file heading test, name checks.
#include "download/update_rows.h"

#include "app/number_text.h"
#include "app/text_files.h"

namespace corvane {

namespace {
constexpr std::size_t kKeyWidth = 15;
constexpr std::size_t kRowStart = 16;
constexpr std::size_t kDataFileFields = 68;
} // namespace

UpdateLine split_update_line(std::string_view line) {
    UpdateLine result;
    result.key = trim(line.substr(0, kKeyWidth));
    if (line.size() > kRowStart) result.row = trim(line.substr(kRowStart));
    return result;
}

bool is_issue_key(std::string_view key, std::string_view web_symbol) {
    if (key == web_symbol) return true;
    return !web_symbol.empty() && key == web_symbol.substr(1);
}

std::string date_key(std::string_view row) {
    if (row.size() <= 2) return "";
    return std::string(row.substr(2, 8));
}

IssueUpdateRows collect_update_rows(const std::string& update_file, std::string_view web_symbol) {
    IssueUpdateRows result;
    FieldReader file(update_file);
    while (result.rows.size() < 5 && !file.at_end()) {
        UpdateLine line = split_update_line(file.read_line());
        result.last_key = line.key;
        if (!is_issue_key(line.key, web_symbol)) continue;
        std::string key = date_key(line.row);
        result.rows.push_back({std::move(line.row), std::move(key)});
    }
    return result;
}

bool is_data_file_heading(std::string_view line) {
    std::size_t fields = 1;
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            ++fields;
    }
    return fields == kDataFileFields;
}

bool is_acceptable_name_part(std::string_view symbol) {
    if (symbol.find("..") != std::string_view::npos) return false;
    for (unsigned char c : symbol) {
        if (c == '\\' || c == '/' || c == ':' || c == '"' || c == '%' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

} // namespace corvane
