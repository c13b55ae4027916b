// Sequential text files as the program uses them: comma-separated fields and whole lines read
// front to back, user files replaced whole through a temporary file, lines ended by CR LF.
#pragma once

#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace corvane {

// Reads a text file field by field or line by line. A field ends at a comma or at a line end,
// blanks around it are dropped, and a field in double quotes is taken without its quotes (it may
// hold commas). A line ends at CR LF, CR or LF. Reading past the end raises error 62. The file is
// read in large blocks; block_size only serves tests that need small ones.
class FieldReader {
  public:
    static constexpr std::size_t kBlockSize = 256 * 1024;
    // Opens the file for reading; a missing or unreadable file raises error 53 or 75.
    explicit FieldReader(const std::string& path, std::size_t block_size = kBlockSize);
    ~FieldReader();
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    bool at_end();
    std::string read_field();
    std::string read_line();
    // The next line as read_line gives it, or false at the end of the file. The view stays valid
    // until the next read.
    bool next_line(std::string_view& line);
    const std::string& path() const { return m_path; }
    // The file position of the next byte to be read.
    std::uint64_t offset() const { return m_offset - (m_end - m_pos); }
    // Goes on reading from the file position (a readers' tail read starts at a row's line).
    void seek(std::uint64_t offset);
    void close();

  private:
    bool fill();
    int peek();
    void consume_line_end();
    std::size_t line_end_from(std::size_t from);
    std::size_t separator_from(std::size_t from) const;
    std::string m_path;
    files::ReadFile m_file;
    bool m_eof = false;
    std::size_t m_capacity = 0;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::uint64_t m_offset = 0; // the file position after the block
    // The first CR and LF at or after the position of the last search in the block (m_end: none).
    std::ptrdiff_t m_next_cr = -1;
    std::ptrdiff_t m_next_lf = -1;
    std::string m_line; // a line that spans two blocks
};

// How a replaced file reaches the disk. Sync: the file is flushed to the disk before it replaces
// the old one (files the user keeps). Deferred: it replaces the old one at once and reaches the
// disk with the next sync_file_system (files that can be fetched or rebuilt again).
using Durability = files::Durability;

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
    // Writes out what is buffered, closes the file and renames it over the target; any failure
    // raises error 57 and leaves the target as it was.
    void commit(Durability durability = Durability::Sync);
    const std::string& temp_path() const { return m_temp; }
    const std::string& path() const { return m_path; }

  private:
    void flush_buffer();
    std::string m_path;
    std::string m_temp;
    files::NewFile m_file;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
};

// Makes everything written to the file system that holds the directory durable (one syncfs);
// raises error 57 when the system reports a failure.
void sync_file_system(const std::string& directory);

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
#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif
// The text with a trailing separator, unless it is empty or already has one.
std::string with_trailing_separator(const std::string& directory);

} // namespace corvane
