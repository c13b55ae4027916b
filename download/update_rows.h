// The data file update's pieces that need no window: update-file lines and keys, the update file
// indexed once, the date key of a row, the data file heading test, and the check of name parts.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One line of an update file: characters 1 to 15 hold the issue key, character 16 is ignored, and
// the rest is one row of a data file.
struct UpdateLine {
    std::string key; // trimmed
    std::string row; // trimmed
};
UpdateLine split_update_line(std::string_view line);

// True when an update-file key names the issue: it equals the web symbol, or the web symbol
// without its first character.
bool is_issue_key(std::string_view key, std::string_view web_symbol);

// The row's date YYYYMMDD: the 8 characters from the third one (after the period code and its
// comma); shorter when the row is shorter.
std::string date_key(std::string_view row);

struct UpdateRow {
    std::string row;
    std::string key; // date_key(row)
};

// The issue's rows of an update file, at most five, in file order (the first is the update's slot
// 5, the last slot 1), and the key of the last line read (empty when the file has no line).
struct IssueUpdateRows {
    std::vector<UpdateRow> rows;
    std::string last_key;
};
// Reads the update file from its start and stops after the issue's fifth row.
IssueUpdateRows collect_update_rows(const std::string& update_file, std::string_view web_symbol);

// An update file read once: for every key its first five rows with their line numbers, and the key
// of the file's last line. rows_for gives what collect_update_rows gives, without reading the file.
class UpdateFileIndex {
  public:
    // Raises the errors of opening and reading the file that collect_update_rows raises.
    explicit UpdateFileIndex(const std::string& update_file);
    IssueUpdateRows rows_for(std::string_view web_symbol) const;

  private:
    struct Entry {
        std::size_t line;
        UpdateRow row;
    };
    const std::vector<Entry>* entries_of(std::string_view key) const;
    std::map<std::string, std::vector<Entry>, std::less<>> m_by_key;
    std::string m_last_key;
};

// The index of the update file last asked for, read again only when the file changed: another
// path, device, inode, size, or modification or change time. A file changed so recently that a
// further change could keep its times is read again on the next call too.
class UpdateFileCache {
  public:
    const UpdateFileIndex& index_for(const std::string& update_file);
    // How often a file was read (for tests).
    std::size_t reads() const { return m_reads; }

  private:
    struct Identity {
        unsigned long long device = 0, inode = 0;
        long long size = 0, mtime_ns = 0, ctime_ns = 0;
        bool operator==(const Identity&) const = default;
    };
    std::string m_path;
    Identity m_identity;
    bool m_settled = false;
    std::optional<UpdateFileIndex> m_index;
    std::size_t m_reads = 0;
};

// True when the line is the heading of a data file: 68 comma-separated fields (a field in double
// quotes may hold commas).
bool is_data_file_heading(std::string_view line);

// False for a symbol that must not become part of a file name: one holding a backslash, a slash,
// a colon, a double quote, a percent sign, a control character or two dots in a row, and one made
// only of dots.
bool is_acceptable_name_part(std::string_view symbol);

} // namespace corvane
