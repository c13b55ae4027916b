// Sequential text files: field and line reading, atomic replacement, appending.
#include "files/text_files.h"

#include "base/app_error.h"
#include "base/utf8_path.h"

#include <cstring>
#include <filesystem>

namespace corvane {

namespace fs = std::filesystem;

namespace {
// Writes go out to the file in blocks of this size.
constexpr std::size_t kWriteBlockSize = 256 * 1024;

AppError open_error(const std::string& what, const std::string& path, const files::Error& error) {
    if (error.kind == files::Error::Kind::NotFound) {
        fs::path parent = path_of(path).parent_path();
        if (!parent.empty() && files::type_of(text_of(parent)) != files::FileType::Directory)
            return AppError(err::PathNotFound, "Path not found: " + path);
        return AppError(err::FileNotFound, "File not found: " + path);
    }
    return AppError(err::PathFileAccess,
                    "Path/File access error: " + what + " " + path + ": " + error.reason);
}

} // namespace

FieldReader::FieldReader(const std::string& path, std::size_t block_size) : m_path(path) {
    if (files::type_of(path) == files::FileType::Directory)
        throw AppError(err::PathFileAccess, "Path/File access error: " + path);
    files::Error error;
    if (!m_file.open(path, error)) throw open_error("cannot read", path, error);
    // A small file gets a buffer of its own size (one more byte sees its end in the same read).
    files::FileStatus st;
    std::size_t wanted = block_size;
    if (m_file.status(st, error) && st.type == files::FileType::Regular && st.size < wanted)
        wanted = static_cast<std::size_t>(st.size) + 1;
    m_capacity = wanted < 1 ? 1 : wanted;
    m_buffer.reset(new char[m_capacity]);
}

FieldReader::~FieldReader() {
    close();
}

void FieldReader::close() {
    m_file.close();
    m_eof = true;
    m_pos = m_end = 0;
}

// True when a byte is there to read at m_pos; reads the next block when the current one is used up.
bool FieldReader::fill() {
    if (m_pos < m_end) return true;
    if (m_eof) return false;
    files::Error error;
    const std::ptrdiff_t n = m_file.read(m_buffer.get(), m_capacity, error);
    if (n < 0) throw AppError(err::DeviceIo, "Device I/O error: reading " + m_path + ": " + error.reason);
    m_pos = 0;
    m_end = static_cast<std::size_t>(n);
    m_offset += static_cast<std::uint64_t>(n);
    m_next_cr = m_next_lf = -1;
    if (n == 0) {
        m_eof = true;
        return false;
    }
    return true;
}

void FieldReader::seek(std::uint64_t offset) {
    if (!m_file.is_open())
        throw AppError(err::BadFileName, "Bad file name or number: " + m_path + " is closed");
    files::Error error;
    if (!m_file.seek(offset, error))
        throw AppError(err::DeviceIo, "Device I/O error: seeking in " + m_path + ": " + error.reason);
    m_offset = offset;
    m_pos = m_end = 0;
    m_eof = false;
    m_next_cr = m_next_lf = -1;
    m_line.clear();
}

int FieldReader::peek() {
    return fill() ? static_cast<unsigned char>(m_buffer[m_pos]) : -1;
}

bool FieldReader::at_end() {
    return !fill();
}

void FieldReader::consume_line_end() {
    int c = peek();
    if (c == '\r') {
        ++m_pos;
        if (peek() == '\n') ++m_pos;
    } else if (c == '\n') {
        ++m_pos;
    }
}

// The position of the first CR or LF at or after `from` in the block, m_end when there is none.
// The positions found are kept, so that a block is searched for each character once.
std::size_t FieldReader::line_end_from(std::size_t from) {
    const char* base = m_buffer.get();
    const auto at = static_cast<std::ptrdiff_t>(from);
    const auto search = [&](char c) {
        const void* hit = std::memchr(base + from, c, m_end - from);
        return hit ? static_cast<const char*>(hit) - base : static_cast<std::ptrdiff_t>(m_end);
    };
    if (m_next_cr < at) m_next_cr = search('\r');
    if (m_next_lf < at) m_next_lf = search('\n');
    return static_cast<std::size_t>(m_next_cr < m_next_lf ? m_next_cr : m_next_lf);
}

// The position of the first comma, CR or LF at or after `from` in the block, m_end when none.
std::size_t FieldReader::separator_from(std::size_t from) const {
    const char* p = m_buffer.get() + from;
    const char* end = m_buffer.get() + m_end;
    while (p != end && *p != ',' && *p != '\r' && *p != '\n')
        ++p;
    return static_cast<std::size_t>(p - m_buffer.get());
}

std::string FieldReader::read_field() {
    for (;;) {
        if (!fill()) throw AppError(err::InputPastEnd, "Input past end of file: " + m_path);
        char c = m_buffer[m_pos];
        if (c != ' ' && c != '\t') break;
        ++m_pos;
    }
    std::string field;
    if (m_buffer[m_pos] == '"') {
        ++m_pos;
        while (fill()) {
            const char* from = m_buffer.get() + m_pos;
            const void* quote = std::memchr(from, '"', m_end - m_pos);
            if (quote) {
                field.append(from, static_cast<const char*>(quote));
                m_pos = static_cast<std::size_t>(static_cast<const char*>(quote) - m_buffer.get()) + 1;
                break;
            }
            field.append(from, m_end - m_pos);
            m_pos = m_end;
        }
        // Anything between the closing quote and the next separator is dropped.
        while (fill()) {
            m_pos = separator_from(m_pos);
            if (m_pos < m_end) break;
        }
    } else {
        while (fill()) {
            std::size_t stop = separator_from(m_pos);
            field.append(m_buffer.get() + m_pos, stop - m_pos);
            m_pos = stop;
            if (stop < m_end) break;
        }
        while (!field.empty() && (field.back() == ' ' || field.back() == '\t'))
            field.pop_back();
    }
    if (peek() == ',')
        ++m_pos;
    else
        consume_line_end();
    return field;
}

std::string FieldReader::read_line() {
    std::string_view line;
    if (!next_line(line)) throw AppError(err::InputPastEnd, "Input past end of file: " + m_path);
    return std::string(line);
}

bool FieldReader::next_line(std::string_view& line) {
    if (!fill()) return false;
    std::size_t stop = line_end_from(m_pos);
    // The usual case: the line and its line end lie in the block, and the view points into it.
    if (stop < m_end && (m_buffer[stop] == '\n' || stop + 1 < m_end)) {
        line = std::string_view(m_buffer.get() + m_pos, stop - m_pos);
        m_pos = stop + 1;
        if (m_buffer[stop] == '\r' && m_buffer[m_pos] == '\n') ++m_pos;
        return true;
    }
    // The line or its line end goes on in the next block: it is gathered in m_line.
    m_line.assign(m_buffer.get() + m_pos, stop - m_pos);
    m_pos = stop;
    while (m_pos == m_end && fill()) {
        stop = line_end_from(m_pos);
        m_line.append(m_buffer.get() + m_pos, stop - m_pos);
        m_pos = stop;
    }
    consume_line_end();
    line = m_line;
    return true;
}

AtomicTextFile::AtomicTextFile(const std::string& path) : m_path(path) {
    files::Error error;
    // A new file gets the usual permissions of user files, not those of a temporary file.
    if (!m_file.create(path + ".tmp-", files::Permissions::Usual, error))
        throw open_error("cannot write", path, error);
    m_temp = m_file.path();
    m_buffer.reset(new char[kWriteBlockSize]);
}

AtomicTextFile::~AtomicTextFile() = default; // an uncommitted temporary file is removed

void AtomicTextFile::flush_buffer() {
    std::size_t used = m_used;
    m_used = 0;
    files::Error error;
    if (!m_file.write(m_buffer.get(), used, error))
        throw AppError(err::DeviceIo, "Device I/O error: writing " + m_path + ": " + error.reason);
}

void AtomicTextFile::write(std::string_view text) {
    if (!m_file.is_open())
        throw AppError(err::DeviceIo, "Device I/O error: writing " + m_path + ": already closed");
    if (text.size() > kWriteBlockSize - m_used) {
        flush_buffer();
        if (text.size() >= kWriteBlockSize) {
            files::Error error;
            if (!m_file.write(text, error))
                throw AppError(err::DeviceIo, "Device I/O error: writing " + m_path + ": " + error.reason);
            return;
        }
    }
    std::memcpy(m_buffer.get() + m_used, text.data(), text.size());
    m_used += text.size();
}

void AtomicTextFile::write_line(std::string_view line) {
    write(line);
    write("\r\n");
}

void AtomicTextFile::commit(Durability durability) {
    if (!m_file.is_open())
        throw AppError(err::DeviceIo, "Device I/O error: replacing " + m_path + ": already closed");
    files::Error error;
    const bool written = m_file.write(m_buffer.get(), m_used, error);
    m_used = 0;
    if (!written) m_file.discard();
    if (!written || !m_file.replace(m_path, durability, error))
        throw AppError(err::DeviceIo, "Device I/O error: replacing " + m_path + ": " + error.reason);
}

void sync_file_system(const std::string& directory) {
    files::Directory opened;
    files::Error error;
    if (!opened.open(directory, error)) throw open_error("cannot open", directory, error);
    if (!opened.sync_file_system(error))
        throw AppError(err::DeviceIo,
                       "Device I/O error: syncing the file system of " + directory + ": " + error.reason);
}

void append_line(const std::string& path, std::string_view line) {
    files::WriteFile file;
    files::Error error;
    if (!file.open_to_append(path, error)) throw open_error("cannot append to", path, error);
    // One write, as a buffered stream gives the line and its end to the system.
    std::string text;
    text.reserve(line.size() + 2);
    text.append(line).append("\r\n");
    bool ok = file.write(text, error);
    ok = file.close(error) && ok;
    if (!ok) throw AppError(err::DeviceIo, "Device I/O error: appending to " + path);
}

void touch_file(const std::string& path) {
    files::WriteFile file;
    files::Error error;
    if (!file.open_to_append(path, error)) throw open_error("cannot open", path, error);
}

void make_empty_file(const std::string& path) {
    files::WriteFile file;
    files::Error error;
    if (!file.open_empty(path, error)) throw open_error("cannot write", path, error);
}

void write_lines_atomically(const std::string& path, std::initializer_list<std::string_view> lines) {
    AtomicTextFile file(path);
    for (std::string_view line : lines)
        file.write_line(line);
    file.commit();
}

bool file_exists(const std::string& path) {
    return files::type_of(path) == files::FileType::Regular;
}

long long file_length(const std::string& path) {
    files::FileStatus status;
    files::Error error;
    if (!files::status(path, status, error) || status.type != files::FileType::Regular) return 0;
    return static_cast<long long>(status.size);
}

std::string read_whole_file(const std::string& path) {
    std::string content;
    files::Error error;
    if (!files::read_whole_file(path, content, error)) throw open_error("cannot read", path, error);
    return content;
}

std::string with_trailing_separator(const std::string& directory) {
    if (directory.empty() || directory.back() == kSep) return directory;
#ifdef _WIN32
    if (directory.back() == '/') return directory; // Windows takes either separator
#endif
    return directory + kSep;
}

} // namespace corvane
