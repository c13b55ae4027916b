// Whole-file replacement for the generated data set.
#include "tools/corvanefiles-server/output_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::demo {

namespace {

std::runtime_error failure(const std::string& what, const std::string& path) {
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// A new temporary file beside the target, open for writing.
int make_temp(const std::string& path, std::string& temp) {
    temp = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) throw failure("cannot create a temporary file for", path);
    ::fchmod(fd, 0644);
    return fd;
}

void write_all(int fd, std::string_view content, const std::string& path) {
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw failure("cannot write", path);
        content.remove_prefix(static_cast<std::size_t>(n));
    }
}

void finish(int fd, const std::string& temp, const std::string& path) {
    if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw failure("cannot replace", path);
    }
}

} // namespace

void write_file_atomically(const std::string& path, std::string_view content) {
    std::string temp;
    int fd = make_temp(path, temp);
    try {
        write_all(fd, content, path);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    finish(fd, temp, path);
}

void append_atomically(const std::string& path, std::string_view text) {
    std::string temp;
    int fd = make_temp(path, temp);
    try {
        int in = ::open(path.c_str(), O_RDONLY);
        if (in < 0) throw failure("cannot read", path);
        struct stat st {};
        ::fstat(in, &st);
        off_t offset = 0;
        while (offset < st.st_size) {
            ssize_t n =
                ::copy_file_range(in, &offset, fd, nullptr, static_cast<std::size_t>(st.st_size - offset), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // File systems without copy_file_range: copy through a buffer.
                std::string buffer(1 << 20, '\0');
                ssize_t r;
                while ((r = ::pread(in, buffer.data(), buffer.size(), offset)) > 0) {
                    write_all(fd, std::string_view(buffer.data(), static_cast<std::size_t>(r)), path);
                    offset += r;
                }
                if (r < 0) {
                    ::close(in);
                    throw failure("cannot read", path);
                }
                break;
            }
        }
        ::close(in);
        write_all(fd, text, path);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    finish(fd, temp, path);
}

void link_atomically(const std::string& source, const std::string& target) {
    std::string temp = target + ".tmp-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) throw failure("cannot create a temporary file for", target);
    ::close(fd);
    ::unlink(temp.c_str());
    if (::link(source.c_str(), temp.c_str()) != 0) {
        std::error_code ec;
        std::filesystem::copy_file(source, temp, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) throw std::runtime_error("cannot copy " + source + " to " + target + ": " + ec.message());
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw failure("cannot replace", target);
    }
}

std::string read_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw failure("cannot read", path);
    std::string content;
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        content.append(buffer, n);
    std::fclose(f);
    return content;
}

} // namespace corvane::demo
