// The end of a data file read backwards: the last complete row and the count of rows.
#include "records/data_file_tail.h"

#include "base/app_error.h"
#include "platform/files.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace corvane {

namespace {

bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}
// Bytes that an empty line may hold: the field reader reads such a line as one empty field.
bool is_blank(char c) {
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

// The file read backwards in blocks, for the tail search; the row reader opens it on its own.
class BackwardFile {
  public:
    BackwardFile(const std::string& path, std::size_t block_size) : m_path(path) {
        // The row reader reports a failure to open with its own error.
        if (!m_file.open(path, m_open_error)) return;
        files::FileStatus st;
        files::Error ignored;
        if (m_file.status(st, ignored)) m_size = st.size;
        m_capacity = block_size < 16 ? 16 : block_size;
        m_buffer.reset(new char[m_capacity]);
    }

    bool open() const { return m_file.is_open(); }
    const files::Error& open_error() const { return m_open_error; }
    std::uint64_t size() const { return m_size; }

    // The position of the last byte before `before` for which `wanted` holds; -1 when there is none.
    template <class Wanted> std::int64_t find_back(std::uint64_t before, Wanted wanted) {
        while (before > 0) {
            std::uint64_t start = before > m_capacity ? before - m_capacity : 0;
            const char* block = read(start, static_cast<std::size_t>(before - start));
            for (std::uint64_t at = before; at > start; --at)
                if (wanted(block[at - 1 - start])) return static_cast<std::int64_t>(at - 1);
            before = start;
        }
        return -1;
    }

    // The byte at the position, -1 past the end.
    int byte_at(std::uint64_t position) {
        if (position >= m_size) return -1;
        return static_cast<unsigned char>(*read(position, 1));
    }

    // The number of line ends (CR LF, CR or LF) in [0, end), counted block by block with memchr.
    long long line_ends_before(std::uint64_t end) {
        long long lf = 0, cr = 0, pairs = 0;
        bool last_was_cr = false;
        for (std::uint64_t start = 0; start < end;) {
            const std::size_t length =
                static_cast<std::size_t>(end - start < m_capacity ? end - start : m_capacity);
            const char* block = read(start, length);
            const char* stop = block + length;
            for (const char* p = block; (p = static_cast<const char*>(std::memchr(p, '\n', stop - p))); ++p) {
                ++lf;
                // A CR just before the LF makes the two one line end.
                if (p > block ? p[-1] == '\r' : last_was_cr) ++pairs;
            }
            for (const char* p = block; (p = static_cast<const char*>(std::memchr(p, '\r', stop - p))); ++p)
                ++cr;
            last_was_cr = block[length - 1] == '\r';
            start += length;
        }
        return lf + cr - pairs;
    }

  private:
    const char* read(std::uint64_t start, std::size_t length) {
        std::size_t got = 0;
        while (got < length) {
            files::Error error;
            const std::ptrdiff_t n = m_file.read_at(start + got, m_buffer.get() + got, length - got, error);
            if (n < 0)
                throw AppError(err::DeviceIo, "Device I/O error: reading " + m_path + ": " + error.reason);
            if (n == 0)
                throw AppError(err::InputPastEnd, "Input past end of file: " + m_path + " became shorter");
            got += static_cast<std::size_t>(n);
        }
        return m_buffer.get();
    }

    std::string m_path;
    files::ReadFile m_file;
    files::Error m_open_error;
    std::uint64_t m_size = 0;
    std::size_t m_capacity = 0;
    std::unique_ptr<char[]> m_buffer;
};

// A line of the file: where it starts and where its text ends (its line end or the file's end).
struct Line {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t after = 0; // past its line end
};

// The last line before `before` that holds more than blanks; false when there is none.
bool last_line_before(BackwardFile& file, std::uint64_t before, Line& line) {
    std::int64_t content = file.find_back(before, [](char c) { return !is_blank(c); });
    if (content < 0) return false;
    std::int64_t previous_end = file.find_back(static_cast<std::uint64_t>(content), is_line_end);
    line.start = static_cast<std::uint64_t>(previous_end + 1);
    // The line's text runs on past its last character only through blanks.
    std::uint64_t end = static_cast<std::uint64_t>(content) + 1;
    int c;
    while ((c = file.byte_at(end)) == ' ' || c == '\t')
        ++end;
    line.end = end;
    line.after = end;
    if (c == '\r') {
        ++line.after;
        if (file.byte_at(line.after) == '\n') ++line.after;
    } else if (c == '\n') {
        ++line.after;
    }
    return true;
}

enum class RowRead { Complete, CutShort };

// Reads the row that starts the line; CutShort when the line holds fewer than 68 fields.
RowRead read_line_row(CompositeRowReader& reader, const Line& line, CompositeStatsRow& row,
                      const std::string& path) {
    reader.seek(line.start);
    try {
        reader.read_row(row);
    } catch (const AppError& e) {
        if (e.number() == err::InputPastEnd) return RowRead::CutShort;
        throw;
    }
    std::uint64_t stop = reader.offset();
    if (stop > line.after) return RowRead::CutShort; // the row went on into the empty lines after it
    if (stop < line.after)
        throw AppError(err::TypeMismatch,
                       "Type mismatch: the last row of " + path + " holds more than 68 fields");
    return RowRead::Complete;
}

} // namespace

DataFileTail read_data_file_tail(const std::string& path, bool count_rows, std::size_t block_size) {
    DataFileTail tail;
    BackwardFile file(path, block_size);
    // The row reader opens the file as every reader does, with its errors for a missing or unreadable one.
    CompositeRowReader reader(path, block_size);
    if (!file.open())
        throw AppError(err::PathFileAccess,
                       "Path/File access error: cannot read " + path + ": " + file.open_error().reason);

    Line line;
    bool found = last_line_before(file, file.size(), line);
    if (found && line.start > 0 && read_line_row(reader, line, tail.row, path) == RowRead::CutShort) {
        // A row cut short at the end (a write that stopped): the row before it is the last whole one.
        tail.ends_inside_row = true;
        found = last_line_before(file, line.start, line);
        if (found && line.start > 0 && read_line_row(reader, line, tail.row, path) == RowRead::CutShort)
            throw AppError(err::InputPastEnd, "Input past end of file: the last two rows of " + path +
                                                  " do not hold 68 fields each");
    }
    tail.has_row = found && line.start > 0;
    if (!tail.has_row) {
        // Only the heading is left: it must hold its 68 fields.
        reader.seek(0);
        reader.skip_heading();
        if (found && reader.offset() < line.after)
            throw AppError(err::TypeMismatch,
                           "Type mismatch: the heading of " + path + " holds more than 68 fields");
        tail.row = CompositeStatsRow{};
        return tail;
    }
    if (count_rows) tail.rows = file.line_ends_before(line.start);
    return tail;
}

} // namespace corvane
