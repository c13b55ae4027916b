// Files and directories on POSIX systems: descriptors, rename(2), fsync(2), syncfs(2), flock(2).
#include "platform/files.h"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace corvane::files {

namespace {

// Wraps descriptors and path calls, turning failures into false or -1 with the system's reason in
// an Error. Since fail reads errno, it has to run before another system call can change it. New
// contents take a fixed path: NewFile creates a temporary file, it is written, and replace or
// rename_over moves it onto the target, so that readers see the old file or the new one; on
// failure the temporary file is discarded. A deferred replacement also hands the old file's
// descriptor to a worker thread shared by the whole process.
int fd_of(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// Fills in the error from the system's error number and returns false.
bool fail(Error& error, int number = errno) {
    error.kind = number == ENOENT ? Error::Kind::NotFound : Error::Kind::Other;
    error.reason = std::strerror(number);
    return false;
}

FileTime file_time(const timespec& t) {
    return FileTime{static_cast<std::int64_t>(t.tv_sec), static_cast<std::int32_t>(t.tv_nsec)};
}

timespec to_timespec(const FileTime& t) {
    timespec result{};
    result.tv_sec = static_cast<time_t>(t.seconds);
    result.tv_nsec = t.nanoseconds;
    return result;
}

FileStatus file_status(const struct stat& st) {
    FileStatus status;
    status.type = S_ISREG(st.st_mode)   ? FileType::Regular
                  : S_ISDIR(st.st_mode) ? FileType::Directory
                                        : FileType::Other;
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.accessed = file_time(st.st_atim);
    status.modified = file_time(st.st_mtim);
    status.changed = file_time(st.st_ctim);
    // Device and file number together identify a file: two paths with the same pair lead to the
    // same one.
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.file_id = static_cast<std::uint64_t>(st.st_ino);
    return status;
}

// The permissions the user's new files get: 0666 less the process's file mode mask.
mode_t usual_mode() {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
    // 0644, one of 077 gives 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool close_descriptor(std::intptr_t& handle, Error& error) {
    if (handle < 0) return true;
    const int fd = fd_of(handle);
    // Forgotten before the close, so that even a close that reports an error is not tried again on
    // a number that may since have been reused.
    handle = -1;
    return ::close(fd) == 0 || fail(error);
}

// Takes or waits for a whole-file lock, starting over when a signal interrupts it. The lock
// belongs to the open descriptor and goes when that is closed, which is how the callers release
// it.
bool flock_descriptor(std::intptr_t handle, LockMode mode, bool wait, Error& error) {
    int operation = mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH;
    if (!wait) operation |= LOCK_NB;
    for (;;) {
        if (::flock(fd_of(handle), operation) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            fail(error);
            // Replaces the kind fail has set, so callers can tell a lock held elsewhere from a
            // real failure.
            error.kind = Error::Kind::Held;
            return false;
        }
        return fail(error);
    }
}

// The old contents of replaced files, let go of on a thread of their own. Freeing a file's blocks can
// wait for the disk (a file system that discards freed blocks at once waits for every discard):
// the file replaced keeps an open descriptor through its rename, and its last close, which frees
// it, happens here while the caller goes on. At most kMostPending wait; beyond that the caller
// closes its own.
class ReplacedFiles {
  public:
    // Built at the first deferred replacement and destroyed at the normal end of the process,
    // which waits for the worker.
    static ReplacedFiles& instance() {
        static ReplacedFiles files;
        return files;
    }
    void close_later(ReadFile file) {
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.size() < kMostPending) {
                // The thread starts with the first file, so a process that defers nothing has
                // none. Checking under the mutex keeps two callers from both starting it.
                if (!m_worker.joinable()) m_worker = std::thread([this] { run(); });
                m_pending.push_back(std::move(file));
                m_wake.notify_one();
                return;
            }
        }
        // Reached only when the queue is full, after the mutex is released, so this slow close
        // does not hold up the worker or other callers.
        file.close();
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
            // Ending alone does not stop the loop: files still queued are closed first, and only
            // an empty queue lets the thread return.
            if (m_pending.empty()) return;
            ReadFile file = std::move(m_pending.front());
            m_pending.pop_front();
            // The mutex is free during the close, which may wait for the disk, so callers can keep
            // queuing.
            lock.unlock();
            file.close();
            lock.lock();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<ReadFile> m_pending;
    bool m_ending = false;
    std::thread m_worker;
};

} // namespace

bool status(const std::string& path, FileStatus& status, Error& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A failed call leaves no stale values behind, unlike ReadFile::status, which leaves its
        // argument untouched.
        status = FileStatus{};
        return fail(error);
    }
    status = file_status(st);
    return true;
}

FileType type_of(const std::string& path) {
    struct stat st {};
    // Any failure counts as Missing, not just an absent name. Links are followed, so a link to
    // nothing is Missing too.
    if (::stat(path.c_str(), &st) != 0) return FileType::Missing;
    return file_status(st).type;
}

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
    // Without this check, assigning a file to itself would close its own descriptor.
    if (this != &other) {
        close();
        m_handle = other.m_handle;
        other.m_handle = kNone;
    }
    return *this;
}

bool ReadFile::open(const std::string& path, Error& error) {
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(error);
    m_handle = fd;
    return true;
}

// Returns the bytes read, possibly fewer than asked for, 0 at the end of the file and -1 on
// failure.
std::ptrdiff_t ReadFile::read(char* data, std::size_t size, Error& error) {
    for (;;) {
        const ssize_t n = ::read(fd_of(m_handle), data, size);
        if (n >= 0) return n;
        if (errno != EINTR) {
            fail(error);
            return -1;
        }
    }
}

std::ptrdiff_t ReadFile::read_at(std::uint64_t offset, char* data, std::size_t size, Error& error) const {
    for (;;) {
        // pread leaves the file position alone, so calls to read and read_at can be mixed.
        const ssize_t n = ::pread(fd_of(m_handle), data, size, static_cast<off_t>(offset));
        if (n >= 0) return n;
        if (errno != EINTR) {
            fail(error);
            return -1;
        }
    }
}

// Appends to what content already holds; read_whole_file clears it first.
bool ReadFile::read_to_end(std::string& content, Error& error) {
    // A regular file is read in one block of its size; one more byte sees its end in the same read.
    struct stat st {};
    std::size_t block = 1 << 16;
    if (::fstat(fd_of(m_handle), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::size_t>(st.st_size) >= block)
        block = static_cast<std::size_t>(st.st_size) + 1;
    for (;;) {
        const std::size_t size = content.size();
        content.resize(size + block);
        const std::ptrdiff_t got = read(content.data() + size, block, error);
        // Cut back to the bytes that really arrived, before the result is judged, so a failure
        // still leaves the earlier data intact.
        content.resize(size + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got < 0) return false;
        // Only a read of 0 bytes ends the loop. A regular file of 100000 bytes gets a block of
        // 100001, is read in full, and then a 65536-byte read finds the end.
        if (got == 0) return true;
        block = 1 << 16;
    }
}

bool ReadFile::seek(std::uint64_t offset, Error& error) {
    return ::lseek(fd_of(m_handle), static_cast<off_t>(offset), SEEK_SET) >= 0 || fail(error);
}

bool ReadFile::status(FileStatus& status, Error& error) const {
    struct stat st {};
    if (::fstat(fd_of(m_handle), &st) != 0) return fail(error);
    status = file_status(st);
    return true;
}

void ReadFile::close() {
    if (m_handle != kNone) ::close(fd_of(m_handle));
    m_handle = kNone;
}

bool read_whole_file(const std::string& path, std::string& content, Error& error) {
    ReadFile file;
    content.clear();
    return file.open(path, error) && file.read_to_end(content, error);
}

WriteFile::~WriteFile() {
    Error ignored;
    close_descriptor(m_handle, ignored);
}

bool WriteFile::open_to_append(const std::string& path, Error& error) {
    Error ignored;
    close(ignored);
    // O_APPEND puts each write at the current end of the file, even when another process has made
    // it longer meanwhile.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return fail(error);
    m_handle = fd;
    return true;
}

bool WriteFile::open_empty(const std::string& path, Error& error) {
    Error ignored;
    close(ignored);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(error);
    m_handle = fd;
    return true;
}

// One call may take only part of the data, so the rest is offered again until nothing is left.
// After a failure, part of it may already be in the file.
bool WriteFile::write(const char* data, std::size_t size, Error& error) {
    while (size > 0) {
        const ssize_t n = ::write(fd_of(m_handle), data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(error);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::ptrdiff_t WriteFile::copy_from(const ReadFile& from, std::uint64_t& offset, std::size_t length,
                                    Error& error) {
    for (;;) {
        // The source is read at this offset without moving its own position, while the null
        // argument makes the target's position advance. The caller's offset changes only on
        // success; the count may be less than length, and 0 means the source has ended.
        off_t at = static_cast<off_t>(offset);
        const ssize_t n = ::copy_file_range(fd_of(from.m_handle), &at, fd_of(m_handle), nullptr, length, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail(error);
            return -1;
        }
        offset = static_cast<std::uint64_t>(at);
        return n;
    }
}

bool WriteFile::sync(Error& error) {
    return ::fsync(fd_of(m_handle)) == 0 || fail(error);
}

// Call this after the last write, since a later write sets the modification time anew.
bool WriteFile::set_times(const FileTime& accessed, const FileTime& modified, Error& error) {
    const timespec times[2] = {to_timespec(accessed), to_timespec(modified)};
    return ::futimens(fd_of(m_handle), times) == 0 || fail(error);
}

bool WriteFile::close(Error& error) {
    return close_descriptor(m_handle, error);
}

bool NewFile::create(const std::string& prefix, Permissions permissions, Error& error) {
    // Drops an earlier temporary file that was never moved into place.
    discard();
    // mkostemp overwrites the six X's in this string with the name it chose. The prefix must lie
    // on the target's file system, because rename cannot cross to another.
    std::string pattern = prefix + "XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return fail(error);
    m_handle = fd;
    m_path = std::move(pattern);
    // mkostemp makes the file its owner's alone; a failure to widen that leaves it so.
    if (permissions == Permissions::Usual)
        ::fchmod(fd, usual_mode());
    else if (permissions == Permissions::Published)
        ::fchmod(fd, 0644);
    return true;
}

bool NewFile::take_permissions_of(const std::string& target, Error& error) {
    struct stat old {};
    // Set-id and sticky bits are carried over with the permissions, so an old 0640 stays 0640. A
    // target that cannot be examined gives the mode of a new file.
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? old.st_mode & 07777 : usual_mode();
    return ::fchmod(fd_of(m_handle), mode) == 0 || fail(error);
}

bool NewFile::replace(const std::string& target, Durability durability, Error& error) {
    // The contents must reach the disk before the rename, or a crash could leave the target's name
    // on incomplete data. A file already closed is not synced here.
    bool ok = durability != Durability::Sync || !is_open() || sync(error);
    Error close_error;
    // Closed even when the sync failed, and checked because some file systems report a failed
    // write only now. The sync's error, being the first, is the one kept.
    const bool closed = close(close_error);
    if (ok && !closed) error = close_error;
    ok = ok && closed;
    // A file replaced in a run is let go of on the side (the sync at the end of the period makes
    // the replacement durable, not the freeing of the old file).
    ReadFile replaced;
    Error ignored;
    // Opened before the rename, as afterwards the name leads to the new file. A target that does
    // not exist yet simply leaves nothing to hand over.
    if (ok && durability == Durability::Deferred) replaced.open(target, ignored);
    if (!ok || ::rename(m_path.c_str(), target.c_str()) != 0) {
        // Read before the closes and the unlink below can overwrite errno.
        if (ok) fail(error);
        replaced.close();
        discard();
        return false;
    }
    // The temporary name is gone, so a later discard must not try to unlink it.
    m_path.clear();
    if (replaced.is_open()) ReplacedFiles::instance().close_later(std::move(replaced));
    return true;
}

// Moves the file into place like replace, but without a sync and without deferring the old file's
// release.
bool NewFile::rename_over(const std::string& target, Error& error) {
    const bool closed = close(error);
    if (!closed || ::rename(m_path.c_str(), target.c_str()) != 0) {
        if (closed) fail(error);
        discard();
        return false;
    }
    m_path.clear();
    return true;
}

void NewFile::discard() {
    Error ignored;
    close(ignored);
    // An empty path means that nothing was created or that the file was already moved into place.
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_path.clear();
}

bool rename_over(const std::string& from, const std::string& target, Error& error) {
    return ::rename(from.c_str(), target.c_str()) == 0 || fail(error);
}

bool remove_file(const std::string& path, Error& error) {
    return ::unlink(path.c_str()) == 0 || fail(error);
}

bool link_file(const std::string& existing, const std::string& new_path, Error& error) {
    return ::link(existing.c_str(), new_path.c_str()) == 0 || fail(error);
}

bool real_path(const std::string& path, std::string& resolved, Error& error) {
    // With a null buffer realpath allocates the result, which is freed below once copied. Every
    // part of the path must exist.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return fail(error);
    resolved = real;
    std::free(real);
    return true;
}

// Names come without their directory and in the order the system gives them, not sorted; hidden
// ones are included.
bool list_directory(const std::string& path, std::vector<std::string>& names, Error& error) {
    names.clear();
    DIR* listing = ::opendir(path.c_str());
    if (!listing) return fail(error);
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    return true;
}

bool Directory::open(const std::string& path, Error& error) {
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(error);
    m_handle = fd;
    return true;
}

bool Directory::sync(Error& error) {
    // Makes names created, renamed or removed in the directory durable, which syncing a file's
    // contents does not promise.
    return ::fsync(fd_of(m_handle)) == 0 || fail(error);
}

bool Directory::sync_file_system(Error& error) {
    // Flushes the whole file system holding this directory, so one call can cover many deferred
    // replacements.
    return ::syncfs(fd_of(m_handle)) == 0 || fail(error);
}

bool Directory::lock(LockMode mode, Error& error) {
    return flock_descriptor(m_handle, mode, true, error);
}

bool Directory::try_lock(LockMode mode, Error& error) {
    return flock_descriptor(m_handle, mode, false, error);
}

void Directory::close() {
    Error ignored;
    close_descriptor(m_handle, ignored);
}

// Creates the file if needed but takes no lock yet; that is left to lock, which waits, or
// try_lock, which does not. A lock held through an earlier open is given up first.
bool FileLock::open(const std::string& path, Error& error) {
    release();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A lock file the user may read but not write still takes a lock.
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(error);
    m_handle = fd;
    return true;
}

bool FileLock::lock(LockMode mode, Error& error) {
    return flock_descriptor(m_handle, mode, true, error);
}

bool FileLock::try_lock(LockMode mode, Error& error) {
    return flock_descriptor(m_handle, mode, false, error);
}

// Closing the descriptor drops the lock, while the file itself stays. Calling this with nothing
// open does no harm.
void FileLock::release() {
    Error ignored;
    close_descriptor(m_handle, ignored);
}

} // namespace corvane::files
