// Sequential text files as the program uses them: comma-separated fields and whole lines read
// front to back, user files replaced whole through a temporary file, lines ended by CR LF.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace corvane {

// Reads a text file field by field or line by line. A field ends at a comma or at a line end,
// blanks around it are dropped, and a field in double quotes is taken without its quotes (it may
// hold commas). Reading past the end raises error 62.
class FieldReader {
public:
    // Opens the file for reading; a missing or unreadable file raises error 53 or 75.
    explicit FieldReader(const std::string& path);
    bool at_end();
    std::string read_field();
    std::string read_line();
    const std::string& path() const { return m_path; }
    void close() { m_in.close(); }

private:
    int peek();
    void consume_line_end();
    std::string m_path;
    std::ifstream m_in;
};

// A file that replaces its target only when complete: lines go into a temporary file in the
// target's directory, and commit() renames it over the target. Without commit() the target stays
// as it was and the temporary file is removed.
class AtomicTextFile {
public:
    explicit AtomicTextFile(const std::string& path);
    ~AtomicTextFile();
    AtomicTextFile(const AtomicTextFile&) = delete;
    AtomicTextFile& operator=(const AtomicTextFile&) = delete;

    // Writes the text and CR LF.
    void write_line(std::string_view line);
    void write(std::string_view text);
    void commit();
    const std::string& temp_path() const { return m_temp; }

private:
    std::string m_path;
    std::string m_temp;
    std::FILE* m_file = nullptr;
};

// Opens the file for appending (creating it when missing), writes the line with CR LF, closes it.
void append_line(const std::string& path, std::string_view line);
// Opens the file for appending and closes it at once: creates it empty when missing, else leaves it.
void touch_file(const std::string& path);
// Creates the file when missing and cuts it to length 0.
void make_empty_file(const std::string& path);
// Replaces the file whole with the given lines, each ended by CR LF.
void write_lines_atomically(const std::string& path, std::initializer_list<std::string_view> lines);
bool file_exists(const std::string& path);
// The file's length, 0 for a missing file.
long long file_length(const std::string& path);
// The whole file as it stands on disk; raises error 53 when it cannot be read.
std::string read_whole_file(const std::string& path);

// The platform's path separator, which ends every directory setting.
constexpr char kSep = '/';
// The text with a trailing separator, unless it is empty or already has one.
std::string with_trailing_separator(const std::string& directory);

} // namespace corvane
