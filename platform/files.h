// Files and directories as the program reaches them: files read in blocks or at offsets, new files
// written beside the files they replace and renamed over them, status, listings, locks between
// processes. Paths are UTF-8. One implementation per system, chosen at build time
// (platform/posix/posix_files.cpp). A call that fails returns false (or -1) and says why in an
// Error, which the caller turns into its own error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::files {

// Why a call failed: the kinds callers tell apart, and the system's own text for the cause.
struct Error {
    enum class Kind {
        Other,
        NotFound, // the file, or a directory on its path, does not exist
        Held,     // a lock another holder has
    };
    Kind kind = Kind::Other;
    std::string reason; // for example "No such file or directory"
};

// A time as files carry it: seconds since 1970-01-01 00:00 UTC and the nanoseconds after them.
struct FileTime {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0; // 0 to 999999999
    std::int64_t total_nanoseconds() const { return seconds * 1'000'000'000 + nanoseconds; }
    bool operator==(const FileTime&) const = default;
};

enum class FileType { Missing, Regular, Directory, Other };

struct FileStatus {
    FileType type = FileType::Missing;
    std::uint64_t size = 0;
    FileTime accessed, modified;
    FileTime changed; // the last change of the content or of the file's attributes
    // The file's identity on the system: the same pair for the same file as long as it exists.
    std::uint64_t device = 0, file_id = 0;
};

// The status of the file or directory at the path (symbolic links followed). False when there is
// none (kind NotFound) or its status cannot be had.
bool status(const std::string& path, FileStatus& status, Error& error);
// What is at the path; Missing also when its status cannot be had.
FileType type_of(const std::string& path);

// A file open for reading.
class ReadFile {
  public:
    ReadFile() = default;
    ~ReadFile() { close(); }
    ReadFile(ReadFile&& other) noexcept : m_handle(other.m_handle) { other.m_handle = kNone; }
    ReadFile& operator=(ReadFile&& other) noexcept;
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    // Opens the file (closing the one open before).
    bool open(const std::string& path, Error& error);
    bool is_open() const { return m_handle != kNone; }
    // Reads up to `size` bytes at the file position and moves it on past them: the count read, 0 at
    // the end of the file, -1 on failure.
    std::ptrdiff_t read(char* data, std::size_t size, Error& error);
    // Reads up to `size` bytes at the offset, leaving the file position: the count read, 0 at or
    // past the end of the file, -1 on failure. Several threads may read at once.
    std::ptrdiff_t read_at(std::uint64_t offset, char* data, std::size_t size, Error& error) const;
    // Appends everything from the file position to the end of the file.
    bool read_to_end(std::string& content, Error& error);
    bool seek(std::uint64_t offset, Error& error);
    bool status(FileStatus& status, Error& error) const;
    void close();

  private:
    friend class WriteFile;
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t m_handle = kNone; // the system's descriptor or handle
};

// The whole file as it stands.
bool read_whole_file(const std::string& path, std::string& content, Error& error);

// A file open for writing.
class WriteFile {
  public:
    WriteFile() = default;
    ~WriteFile();
    WriteFile(const WriteFile&) = delete;
    WriteFile& operator=(const WriteFile&) = delete;

    // Opens the file to write at its end; a missing one is made empty with the usual permissions.
    bool open_to_append(const std::string& path, Error& error);
    // Opens the file cut to length 0; a missing one is made with the usual permissions.
    bool open_empty(const std::string& path, Error& error);
    bool is_open() const { return m_handle != kNone; }
    // Writes all of the bytes; false when the system takes fewer.
    bool write(const char* data, std::size_t size, Error& error);
    bool write(std::string_view text, Error& error) { return write(text.data(), text.size(), error); }
    // Copies up to `length` bytes of `from`, starting at `offset` (moved on past them), to the file
    // position inside the system, without passing them through the program: the count copied, 0 at
    // the end of `from`, -1 when the system cannot (the caller then copies through a buffer).
    std::ptrdiff_t copy_from(const ReadFile& from, std::uint64_t& offset, std::size_t length, Error& error);
    // Flushes what was written to the disk.
    bool sync(Error& error);
    bool set_times(const FileTime& accessed, const FileTime& modified, Error& error);
    // Closes the file; false when the system reports a failure of what was written.
    bool close(Error& error);

  protected:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t m_handle = kNone;
};

// The permissions a new file gets.
enum class Permissions {
    Private,   // its owner's alone, as temporary files are made
    Usual,     // those the user's new files get
    Published, // readable by everyone, written by its owner only
};

// How a replacing file reaches the disk. Sync: it is flushed to the disk before it replaces the old
// one. Deferred: it replaces the old one at once and reaches the disk with the next sync of the
// file system (Directory::sync_file_system); the old content is let go of on the side.
enum class Durability { Sync, Deferred };

// A new file under a unique name beside the file it is to replace, and its replacement of that
// file. Until it replaces a file, the new file is removed when this object is discarded or ends.
class NewFile : public WriteFile {
  public:
    NewFile() = default;
    ~NewFile() { discard(); }

    // Makes a new file whose name is `prefix` followed by six letters or digits, and opens it for
    // writing. `prefix` is a path: the directory and the start of the name.
    bool create(const std::string& prefix, Permissions permissions, Error& error);
    // The new file's path.
    const std::string& path() const { return m_path; }
    // Gives the file the permissions of the file at `target`, or the usual ones when there is none.
    bool take_permissions_of(const std::string& target, Error& error);
    // Closes the file (when open) and renames it over the target, made durable as asked. On failure
    // the target stays as it was and the new file is removed.
    bool replace(const std::string& target, Durability durability, Error& error);
    // Closes the file (when open) and renames it over the target as it stands (the caller flushed
    // it when that was wanted). On failure the target stays as it was and the new file is removed.
    bool rename_over(const std::string& target, Error& error);
    // Closes and removes the new file, unless it replaced its target.
    void discard();

  private:
    std::string m_path; // empty once the file replaced its target or was removed
};

// Renames the file over the target (which is replaced whole, in one step).
bool rename_over(const std::string& from, const std::string& target, Error& error);
bool remove_file(const std::string& path, Error& error);
// Makes `new_path` a second name of the existing file (a hard link).
bool link_file(const std::string& existing, const std::string& new_path, Error& error);
// The absolute path of what is at the path, with every symbolic link resolved.
bool real_path(const std::string& path, std::string& resolved, Error& error);
// The names in the directory, without "." and "..", in the order the system gives them.
bool list_directory(const std::string& path, std::vector<std::string>& names, Error& error);

enum class LockMode { Exclusive, Shared };

// An open directory: its entries and its file system made durable, a lock between processes.
class Directory {
  public:
    Directory() = default;
    ~Directory() { close(); }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    bool open(const std::string& path, Error& error);
    bool is_open() const { return m_handle != kNone; }
    // Makes the directory's entries (names made, renamed or removed in it) durable.
    bool sync(Error& error);
    // Makes everything written to the file system that holds the directory durable.
    bool sync_file_system(Error& error);
    // An advisory lock on the directory between processes, held until it is closed (or its process
    // ends). Waits until the lock is had.
    bool lock(LockMode mode, Error& error);
    // Takes the lock when no other holder keeps it from being had; false with kind Held when one does.
    bool try_lock(LockMode mode, Error& error);
    void close();

  private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t m_handle = kNone;
};

// An advisory lock on a file between processes, held until it is released (or its process ends).
class FileLock {
  public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens the lock file; a missing one is made.
    bool open(const std::string& path, Error& error);
    bool is_open() const { return m_handle != kNone; }
    // Waits until the lock is had.
    bool lock(LockMode mode, Error& error);
    // Takes the lock when no other holder keeps it from being had; false with kind Held when one does.
    bool try_lock(LockMode mode, Error& error);
    // Gives the lock up and closes the file.
    void release();

  private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t m_handle = kNone;
};

} // namespace corvane::files
