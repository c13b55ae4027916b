// Sequential text files: field and line reading, atomic replacement, appending.
#include "app/text_files.h"

#include "app/app_error.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace fs = std::filesystem;

namespace {
// Writes go out to the file in blocks of this size.
constexpr std::size_t kWriteBlockSize = 256 * 1024;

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
// The old contents of replaced files, let go on a thread of their own. Freeing a file's blocks can
// wait for the disk (a file system that discards freed blocks at once waits for every discard):
// the file replaced keeps an open descriptor through its rename, and its last close, which frees
// it, happens here while the caller goes on. At most kMostPending wait; beyond that the caller
// closes its own.
class ReplacedFiles {
  public:
    static ReplacedFiles& instance() {
        static ReplacedFiles files;
        return files;
    }
    void close_later(int fd) {
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.size() < kMostPending) {
                if (!m_worker.joinable()) m_worker = std::thread([this] { run(); });
                m_pending.push_back(fd);
                m_wake.notify_one();
                return;
            }
        }
        ::close(fd);
    }
    ~ReplacedFiles() {
        {
            std::lock_guard lock(m_mutex);
            m_ending = true;
            m_wake.notify_one();
        }
        if (m_worker.joinable()) m_worker.join();
    }

  private:
    static constexpr std::size_t kMostPending = 64;
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_ending || !m_pending.empty(); });
            if (m_pending.empty()) return;
            int fd = m_pending.front();
            m_pending.pop_front();
            lock.unlock();
            ::close(fd);
            lock.lock();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<int> m_pending;
    bool m_ending = false;
    std::thread m_worker;
};

} // namespace

FieldReader::FieldReader(const std::string& path, std::size_t block_size) : m_path(path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw AppError(err::PathFileAccess, "Path/File access error: " + path);
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) throw open_error("cannot read", path, errno);
    // A small file gets a buffer of its own size (one more byte sees its end in the same read).
    struct stat st {};
    std::size_t wanted = block_size;
    if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) < wanted)
        wanted = static_cast<std::size_t>(st.st_size) + 1;
    m_capacity = wanted < 1 ? 1 : wanted;
    m_buffer.reset(new char[m_capacity]);
}

FieldReader::~FieldReader() {
    close();
}

void FieldReader::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_eof = true;
    m_pos = m_end = 0;
}

// True when a byte is there to read at m_pos; reads the next block when the current one is used up.
bool FieldReader::fill() {
    if (m_pos < m_end) return true;
    if (m_eof) return false;
    ssize_t n;
    do {
        n = ::read(m_fd, m_buffer.get(), m_capacity);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        throw AppError(err::DeviceIo, "Device I/O error: reading " + m_path + ": " + std::strerror(errno));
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
    if (m_fd < 0) throw AppError(err::BadFileName, "Bad file name or number: " + m_path + " is closed");
    if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        throw AppError(err::DeviceIo, "Device I/O error: seeking in " + m_path + ": " + std::strerror(errno));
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
    std::string pattern = path + ".tmp-XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) throw open_error("cannot write", path, errno);
    m_temp = pattern;
    m_fd = fd;
    m_buffer.reset(new char[kWriteBlockSize]);
    // A new file gets the usual permissions of user files, not mkstemp's owner-only ones.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
}

AtomicTextFile::~AtomicTextFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temp.c_str());
    }
}

bool AtomicTextFile::write_out(const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(m_fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void AtomicTextFile::flush_buffer() {
    std::size_t used = m_used;
    m_used = 0;
    if (!write_out(m_buffer.get(), used))
        throw AppError(err::DeviceIo, "Device I/O error: writing " + m_path + ": " + std::strerror(errno));
}

void AtomicTextFile::write(std::string_view text) {
    if (m_fd < 0) throw AppError(err::DeviceIo, "Device I/O error: writing " + m_path + ": already closed");
    if (text.size() > kWriteBlockSize - m_used) {
        flush_buffer();
        if (text.size() >= kWriteBlockSize) {
            if (!write_out(text.data(), text.size()))
                throw AppError(err::DeviceIo,
                               "Device I/O error: writing " + m_path + ": " + std::strerror(errno));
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
    if (m_fd < 0) throw AppError(err::DeviceIo, "Device I/O error: replacing " + m_path + ": already closed");
    bool ok = write_out(m_buffer.get(), m_used);
    m_used = 0;
    if (ok && durability == Durability::Sync) ok = ::fsync(m_fd) == 0;
    int e = errno;
    bool closed = ::close(m_fd) == 0;
    if (ok && !closed) e = errno;
    ok = closed && ok;
    m_fd = -1;
    // A file replaced in a run is let go of on the side (the sync at the end of the period makes
    // the replacement durable, not the freeing of the old file).
    int replaced = ok && durability == Durability::Deferred ? ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (!ok || ::rename(m_temp.c_str(), m_path.c_str()) != 0) {
        if (ok) e = errno;
        if (replaced >= 0) ::close(replaced);
        ::unlink(m_temp.c_str());
        throw AppError(err::DeviceIo, "Device I/O error: replacing " + m_path + ": " + std::strerror(e));
    }
    if (replaced >= 0) ReplacedFiles::instance().close_later(replaced);
}

void sync_file_system(const std::string& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw open_error("cannot open", directory, errno);
    int rc = ::syncfs(fd);
    int e = errno;
    ::close(fd);
    if (rc != 0)
        throw AppError(err::DeviceIo,
                       "Device I/O error: syncing the file system of " + directory + ": " + std::strerror(e));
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
    for (std::string_view line : lines)
        file.write_line(line);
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
