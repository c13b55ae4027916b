// Sequential text files: field and line reading, atomic replacement, appending.
#include "app/text_files.h"

#include "app/app_error.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace fs = std::filesystem;

namespace {
AppError open_error(const std::string& what, const std::string& path, int error_number) {
    if (error_number == ENOENT) {
        fs::path parent = fs::path(path).parent_path();
        std::error_code ec;
        if (!parent.empty() && !fs::is_directory(parent, ec))
            return AppError(err::PathNotFound, "Path not found: " + path);
        return AppError(err::FileNotFound, "File not found: " + path);
    }
    return AppError(err::PathFileAccess,
                    "Path/File access error: " + what + " " + path + ": " + std::strerror(error_number));
}
} // namespace

FieldReader::FieldReader(const std::string& path) : m_path(path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw AppError(err::PathFileAccess, "Path/File access error: " + path);
    m_in.open(path, std::ios::binary);
    if (!m_in) throw open_error("cannot read", path, errno);
}

int FieldReader::peek() { return m_in.peek(); }

bool FieldReader::at_end() { return peek() == std::char_traits<char>::eof(); }

void FieldReader::consume_line_end() {
    int c = peek();
    if (c == '\r') {
        m_in.get();
        if (peek() == '\n') m_in.get();
    } else if (c == '\n') {
        m_in.get();
    }
}

std::string FieldReader::read_field() {
    constexpr int eof = std::char_traits<char>::eof();
    while (peek() == ' ' || peek() == '\t') m_in.get();
    if (peek() == eof) throw AppError(err::InputPastEnd, "Input past end of file: " + m_path);
    std::string field;
    if (peek() == '"') {
        m_in.get();
        for (int c = m_in.get(); c != eof && c != '"'; c = m_in.get()) field += static_cast<char>(c);
        // Anything between the closing quote and the next separator is dropped.
        while (peek() != eof && peek() != ',' && peek() != '\r' && peek() != '\n') m_in.get();
    } else {
        while (peek() != eof && peek() != ',' && peek() != '\r' && peek() != '\n')
            field += static_cast<char>(m_in.get());
        while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.pop_back();
    }
    if (peek() == ',') {
        m_in.get();
    } else {
        consume_line_end();
    }
    return field;
}

std::string FieldReader::read_line() {
    constexpr int eof = std::char_traits<char>::eof();
    if (peek() == eof) throw AppError(err::InputPastEnd, "Input past end of file: " + m_path);
    std::string line;
    while (peek() != eof && peek() != '\r' && peek() != '\n') line += static_cast<char>(m_in.get());
    consume_line_end();
    return line;
}

AtomicTextFile::AtomicTextFile(const std::string& path) : m_path(path) {
    std::string pattern = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw open_error("cannot write", path, errno);
    m_temp = pattern;
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        int e = errno;
        ::close(fd);
        ::unlink(m_temp.c_str());
        throw open_error("cannot write", path, e);
    }
    // A new file gets the usual permissions of user files, not mkstemp's owner-only ones.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
}

AtomicTextFile::~AtomicTextFile() {
    if (m_file) {
        std::fclose(m_file);
        ::unlink(m_temp.c_str());
    }
}

void AtomicTextFile::write(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size())
        throw AppError(err::DeviceIo, "Device I/O error: writing " + m_path + ": " + std::strerror(errno));
}

void AtomicTextFile::write_line(std::string_view line) {
    write(line);
    write("\r\n");
}

void AtomicTextFile::commit() {
    bool ok = std::fflush(m_file) == 0 && ::fsync(::fileno(m_file)) == 0;
    int e = errno;
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    if (!ok || ::rename(m_temp.c_str(), m_path.c_str()) != 0) {
        if (ok) e = errno;
        ::unlink(m_temp.c_str());
        throw AppError(err::DeviceIo, "Device I/O error: replacing " + m_path + ": " + std::strerror(e));
    }
}

void append_line(const std::string& path, std::string_view line) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) throw open_error("cannot append to", path, errno);
    bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fwrite("\r\n", 1, 2, f) == 2;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) throw AppError(err::DeviceIo, "Device I/O error: appending to " + path);
}

void touch_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) throw open_error("cannot open", path, errno);
    std::fclose(f);
}

void make_empty_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw open_error("cannot write", path, errno);
    std::fclose(f);
}

void write_lines_atomically(const std::string& path, std::initializer_list<std::string_view> lines) {
    AtomicTextFile file(path);
    for (std::string_view line : lines) file.write_line(line);
    file.commit();
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

long long file_length(const std::string& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<long long>(size);
}

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw open_error("cannot read", path, errno);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string with_trailing_separator(const std::string& directory) {
    if (directory.empty() || directory.back() == kSep) return directory;
    return directory + kSep;
}

} // namespace corvane
