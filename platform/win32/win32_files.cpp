// Files and directories on Windows: handles opened with CreateFileW, replacement with MoveFileExW,
// FlushFileBuffers, LockFileEx. Paths are UTF-8 in the program and UTF-16 at every call.
//
// Directory durability: Windows has no call that makes a directory's entries durable, and needs
// none. NTFS journals every change of a directory, and MoveFileExW with MOVEFILE_WRITE_THROUGH
// returns only when the rename has reached the disk; Directory::sync has nothing left to do.
#include "platform/files.h"

#include "platform/win32/win32_text.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace corvane::files {

namespace {

using win32::wide;

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t value_of(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool not_found(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME ||
           code == ERROR_BAD_NETPATH || code == ERROR_INVALID_DRIVE;
}

// Fills in the error from the system's error code and returns false.
bool fail(Error& error, DWORD code = ::GetLastError()) {
    error.kind = not_found(code) ? Error::Kind::NotFound : Error::Kind::Other;
    error.reason = win32::error_text(code);
    return false;
}

// Windows counts 100-nanosecond steps from 1601-01-01; files.h seconds from 1970-01-01.
constexpr std::int64_t kEpochSteps = 116444736000000000LL;

FileTime file_time(std::int64_t steps) {
    const std::int64_t since = steps - kEpochSteps;
    std::int64_t seconds = since / 10'000'000;
    std::int64_t rest = since % 10'000'000;
    if (rest < 0) {
        rest += 10'000'000;
        seconds -= 1;
    }
    return FileTime{seconds, static_cast<std::int32_t>(rest * 100)};
}

FileTime file_time(const FILETIME& t) {
    return file_time(static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime));
}

FILETIME to_filetime(const FileTime& t) {
    const std::uint64_t steps =
        static_cast<std::uint64_t>(t.seconds * 10'000'000 + t.nanoseconds / 100 + kEpochSteps);
    FILETIME result;
    result.dwLowDateTime = static_cast<DWORD>(steps & 0xFFFFFFFFu);
    result.dwHighDateTime = static_cast<DWORD>(steps >> 32);
    return result;
}

bool handle_status(HANDLE handle, FileStatus& status, Error& error) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return fail(error);
    status = FileStatus{};
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        status.type = FileType::Directory;
    else
        status.type = ::GetFileType(handle) == FILE_TYPE_DISK ? FileType::Regular : FileType::Other;
    status.size = status.type == FileType::Directory
                      ? 0
                      : (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    status.accessed = file_time(info.ftLastAccessTime);
    status.modified = file_time(info.ftLastWriteTime);
    status.changed = status.modified;
    // The change time of the content or the attributes, where the file system keeps one.
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) && basic.ChangeTime.QuadPart > 0)
        status.changed = file_time(basic.ChangeTime.QuadPart);
    status.device = info.dwVolumeSerialNumber;
    status.file_id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// A handle for the status of the file or directory at the path (links followed).
HANDLE open_for_status(const std::string& path) {
    return ::CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool close_handle(std::intptr_t& handle, Error& error) {
    if (handle == -1) return true;
    const HANDLE h = handle_of(handle);
    handle = -1;
    return ::CloseHandle(h) || fail(error);
}

// Another program (a charting program reading the data files, a virus scanner) may hold the target
// open without letting it be replaced; it usually lets go within moments.
bool held_by_another_program(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

// The rename of FILE_RENAME_INFO with its flags (FileRenameInfoEx, Windows 10 and later).
struct RenameInfo {
    DWORD flags;
    HANDLE root_directory;
    DWORD name_bytes;
    WCHAR name[1];
};
constexpr DWORD kReplaceIfExists = 0x1, kPosixSemantics = 0x2;
constexpr int kFileRenameInfoEx = 22; // FILE_INFO_BY_HANDLE_CLASS

bool unsupported(DWORD code) {
    return code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION ||
           code == ERROR_CALL_NOT_IMPLEMENTED;
}

// Renames the file over the destination with POSIX semantics: the name is the new file's at once,
// and a reader that holds the old file open (with FILE_SHARE_DELETE, as ReadFile opens files) keeps
// reading the old content. With write_through the rename is on the disk when this returns.
bool rename_posix(const std::wstring& source, const std::wstring& destination, bool write_through, DWORD& code) {
    const HANDLE h = ::CreateFileW(source.c_str(), DELETE | (write_through ? GENERIC_WRITE : 0), kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        code = ::GetLastError();
        return false;
    }
    const std::size_t name_bytes = destination.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(RenameInfo) + name_bytes);
    auto* info = reinterpret_cast<RenameInfo*>(buffer.data());
    info->flags = kReplaceIfExists | kPosixSemantics;
    info->root_directory = nullptr;
    info->name_bytes = static_cast<DWORD>(name_bytes);
    std::memcpy(info->name, destination.data(), name_bytes);
    bool ok = ::SetFileInformationByHandle(h, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileRenameInfoEx), info,
                                           static_cast<DWORD>(buffer.size()));
    code = ok ? ERROR_SUCCESS : ::GetLastError();
    if (ok && write_through && !::FlushFileBuffers(h)) {
        code = ::GetLastError();
        ok = false;
    }
    ::CloseHandle(h);
    return ok;
}

// Renames the file over the target: with POSIX semantics where the system has them, else with
// MoveFileExW (MOVEFILE_REPLACE_EXISTING, and MOVEFILE_WRITE_THROUGH when asked); tried again for
// a short while when another program holds the target.
bool move_over(const std::string& from, const std::string& target, bool write_through, Error& error) {
    const std::wstring source = wide(from), destination = wide(target);
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (write_through ? MOVEFILE_WRITE_THROUGH : 0);
    static std::atomic<bool> posix_renames{true};
    constexpr int kTries = 7; // about 1.3 s in all
    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10 << attempt));
        if (posix_renames) {
            if (rename_posix(source, destination, write_through, code)) return true;
            if (unsupported(code)) posix_renames = false;
        }
        if (!posix_renames) {
            if (::MoveFileExW(source.c_str(), destination.c_str(), flags)) return true;
            code = ::GetLastError();
        }
        if (!held_by_another_program(code)) break;
        // A directory in the target's place is no holder that will let go.
        const DWORD attributes = ::GetFileAttributesW(destination.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
    }
    fail(error, code);
    if (held_by_another_program(code))
        error.reason = "the file " + target + " could not be replaced; another program may hold it open (" +
                       error.reason + ")";
    return false;
}

// Byte-range locks stand for the whole-file locks: one byte far past any content, so that the
// lock keeps nobody from reading or writing the file itself.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

bool lock_handle(HANDLE handle, LockMode mode, bool wait, Error& error) {
    DWORD flags = mode == LockMode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (!wait) flags |= LOCKFILE_FAIL_IMMEDIATELY;
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (::LockFileEx(handle, flags, 0, 1, 0, &at)) return true;
    const DWORD code = ::GetLastError();
    fail(error, code);
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) error.kind = Error::Kind::Held;
    return false;
}

HANDLE open_lock_file(const std::wstring& path) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    // A lock file the user may read but not write still takes a lock.
    if (h == INVALID_HANDLE_VALUE)
        h = ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    return h;
}

// A directory handle takes no byte-range lock: a directory's lock is taken on a file of its own in
// the user's temporary directory, named after the directory's identity (volume and file index), so
// that every name of the directory reaches the same lock and the directory itself stays as it is.
// The lock files of the open directories, by directory handle.
std::mutex g_directory_locks_mutex;
std::map<std::intptr_t, HANDLE> g_directory_locks;

bool directory_lock_file(HANDLE directory, HANDLE& lock, Error& error) {
    {
        std::lock_guard guard(g_directory_locks_mutex);
        auto found = g_directory_locks.find(value_of(directory));
        if (found != g_directory_locks.end()) {
            lock = found->second;
            return true;
        }
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(directory, &info)) return fail(error);
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) return fail(error);
    std::wstring folder = std::wstring(temp, length) + L"CorvaneSync-locks";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    wchar_t name[64];
    ::swprintf(name, 64, L"\\%08lx-%08lx%08lx.lock", static_cast<unsigned long>(info.dwVolumeSerialNumber),
               static_cast<unsigned long>(info.nFileIndexHigh), static_cast<unsigned long>(info.nFileIndexLow));
    lock = open_lock_file(folder + name);
    if (lock == INVALID_HANDLE_VALUE) return fail(error);
    std::lock_guard guard(g_directory_locks_mutex);
    g_directory_locks[value_of(directory)] = lock;
    return true;
}

void close_directory_lock(std::intptr_t directory) {
    std::lock_guard guard(g_directory_locks_mutex);
    auto found = g_directory_locks.find(directory);
    if (found == g_directory_locks.end()) return;
    ::CloseHandle(found->second);
    g_directory_locks.erase(found);
}

// The files replaced without a flush since the last sync of their file system: Windows lets only an
// administrator flush a whole volume, so the sync flushes these one by one.
std::mutex g_deferred_mutex;
std::vector<std::wstring> g_deferred;
constexpr std::size_t kMostDeferred = 1 << 16;

void flush_path(const std::wstring& path) {
    const HANDLE h =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return; // gone or replaced again since; nothing of it is left to flush
    ::FlushFileBuffers(h);
    ::CloseHandle(h);
}

void remember_deferred(const std::string& target) {
    std::wstring path = wide(target);
    {
        std::lock_guard guard(g_deferred_mutex);
        if (g_deferred.size() < kMostDeferred) {
            g_deferred.push_back(std::move(path));
            return;
        }
    }
    flush_path(path);
}

// Six letters or digits for a new file's name.
std::string random_letters() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}() ^
                                     static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32 ^
                                     static_cast<std::uint64_t>(::GetTickCount64())};
    std::lock_guard guard(mutex);
    std::string letters(6, '\0');
    for (char& c : letters) c = kLetters[generator() % (sizeof kLetters - 1)];
    return letters;
}

// Positioned reads on a handle opened for ordinary reads move its file position; a read at an offset
// puts it back, and positioned reads take turns so that each puts back the position it found.
std::mutex g_positioned_reads;

} // namespace

bool status(const std::string& path, FileStatus& status, Error& error) {
    const HANDLE h = open_for_status(path);
    if (h == INVALID_HANDLE_VALUE) {
        status = FileStatus{};
        return fail(error);
    }
    const bool ok = handle_status(h, status, error);
    ::CloseHandle(h);
    if (!ok) status = FileStatus{};
    return ok;
}

FileType type_of(const std::string& path) {
    FileStatus st;
    Error ignored;
    return status(path, st, ignored) ? st.type : FileType::Missing;
}

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
    if (this != &other) {
        close();
        m_handle = other.m_handle;
        other.m_handle = kNone;
    }
    return *this;
}

bool ReadFile::open(const std::string& path, Error& error) {
    close();
    // Readers let the file be replaced or removed under them, as on POSIX systems.
    const HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(error);
    m_handle = value_of(h);
    return true;
}

std::ptrdiff_t ReadFile::read(char* data, std::size_t size, Error& error) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!::ReadFile(handle_of(m_handle), data, chunk, &got, nullptr)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return 0;
        fail(error, code);
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t ReadFile::read_at(std::uint64_t offset, char* data, std::size_t size, Error& error) const {
    const HANDLE h = handle_of(m_handle);
    std::lock_guard guard(g_positioned_reads);
    LARGE_INTEGER zero{}, position{};
    if (!::SetFilePointerEx(h, zero, &position, FILE_CURRENT)) {
        fail(error);
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    const bool ok = ::ReadFile(h, data, chunk, &got, &at);
    const DWORD code = ok ? ERROR_SUCCESS : ::GetLastError();
    ::SetFilePointerEx(h, position, nullptr, FILE_BEGIN);
    if (!ok) {
        if (code == ERROR_HANDLE_EOF) return 0;
        fail(error, code);
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

bool ReadFile::read_to_end(std::string& content, Error& error) {
    // A regular file is read in one block of its size; one more byte sees its end in the same read.
    std::size_t block = 1 << 16;
    LARGE_INTEGER size{};
    if (::GetFileType(handle_of(m_handle)) == FILE_TYPE_DISK && ::GetFileSizeEx(handle_of(m_handle), &size) &&
        static_cast<std::size_t>(size.QuadPart) >= block)
        block = static_cast<std::size_t>(size.QuadPart) + 1;
    for (;;) {
        const std::size_t had = content.size();
        content.resize(had + block);
        const std::ptrdiff_t got = read(content.data() + had, block, error);
        content.resize(had + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got < 0) return false;
        if (got == 0) return true;
        block = 1 << 16;
    }
}

bool ReadFile::seek(std::uint64_t offset, Error& error) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(handle_of(m_handle), to, nullptr, FILE_BEGIN) || fail(error);
}

bool ReadFile::status(FileStatus& status, Error& error) const {
    return handle_status(handle_of(m_handle), status, error);
}

void ReadFile::close() {
    if (m_handle != kNone) ::CloseHandle(handle_of(m_handle));
    m_handle = kNone;
}

bool read_whole_file(const std::string& path, std::string& content, Error& error) {
    ReadFile file;
    content.clear();
    return file.open(path, error) && file.read_to_end(content, error);
}

WriteFile::~WriteFile() {
    Error ignored;
    close_handle(m_handle, ignored);
}

bool WriteFile::open_to_append(const std::string& path, Error& error) {
    Error ignored;
    close(ignored);
    // Append access alone: every write lands at the end of the file, whoever else writes there.
    const HANDLE h = ::CreateFileW(wide(path).c_str(), FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                                   kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(error);
    m_handle = value_of(h);
    return true;
}

bool WriteFile::open_empty(const std::string& path, Error& error) {
    Error ignored;
    close(ignored);
    const HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(error);
    m_handle = value_of(h);
    return true;
}

bool WriteFile::write(const char* data, std::size_t size, Error& error) {
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD wrote = 0;
        if (!::WriteFile(handle_of(m_handle), data, chunk, &wrote, nullptr)) return fail(error);
        if (wrote == 0) return fail(error, ERROR_WRITE_FAULT);
        data += wrote;
        size -= wrote;
    }
    return true;
}

std::ptrdiff_t WriteFile::copy_from(const ReadFile&, std::uint64_t&, std::size_t, Error& error) {
    // Windows copies whole files only (CopyFileExW); a part of one goes through the caller's buffer.
    error.kind = Error::Kind::Other;
    error.reason = "the system copies no part of a file by itself";
    return -1;
}

bool WriteFile::sync(Error& error) {
    return ::FlushFileBuffers(handle_of(m_handle)) || fail(error);
}

bool WriteFile::set_times(const FileTime& accessed, const FileTime& modified, Error& error) {
    const FILETIME a = to_filetime(accessed), m = to_filetime(modified);
    return ::SetFileTime(handle_of(m_handle), nullptr, &a, &m) || fail(error);
}

bool WriteFile::close(Error& error) {
    return close_handle(m_handle, error);
}

bool NewFile::create(const std::string& prefix, Permissions, Error& error) {
    // The new file gets the permissions its directory passes on to new files, the user's own in the
    // user's folders; Windows has no separate mode for temporary or published files.
    discard();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix + random_letters();
        const HANDLE h = ::CreateFileW(wide(candidate).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                       nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            m_handle = value_of(h);
            m_path = std::move(candidate);
            return true;
        }
        const DWORD code = ::GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return fail(error, code);
    }
    return fail(error, ERROR_FILE_EXISTS);
}

bool NewFile::take_permissions_of(const std::string&, Error&) {
    // A file renamed into place keeps the permissions it was made with, which it has from the
    // directory that holds the target as well: nothing to take over.
    return true;
}

bool NewFile::replace(const std::string& target, Durability durability, Error& error) {
    bool ok = durability != Durability::Sync || !is_open() || sync(error);
    Error close_error;
    const bool closed = close(close_error);
    if (ok && !closed) error = close_error;
    ok = ok && closed;
    if (!ok || !move_over(m_path, target, durability == Durability::Sync, error)) {
        discard();
        return false;
    }
    m_path.clear();
    if (durability == Durability::Deferred) remember_deferred(target);
    return true;
}

bool NewFile::rename_over(const std::string& target, Error& error) {
    const bool closed = close(error);
    if (!closed || !move_over(m_path, target, false, error)) {
        discard();
        return false;
    }
    m_path.clear();
    return true;
}

void NewFile::discard() {
    Error ignored;
    close(ignored);
    if (!m_path.empty()) ::DeleteFileW(wide(m_path).c_str());
    m_path.clear();
}

bool rename_over(const std::string& from, const std::string& target, Error& error) {
    return move_over(from, target, false, error);
}

bool remove_file(const std::string& path, Error& error) {
    return ::DeleteFileW(wide(path).c_str()) || fail(error);
}

bool link_file(const std::string& existing, const std::string& new_path, Error& error) {
    return ::CreateHardLinkW(wide(new_path).c_str(), wide(existing).c_str(), nullptr) || fail(error);
}

bool real_path(const std::string& path, std::string& resolved, Error& error) {
    const HANDLE h = open_for_status(path);
    if (h == INVALID_HANDLE_VALUE) return fail(error);
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    if (length >= name.size()) {
        name.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    }
    const DWORD code = ::GetLastError();
    ::CloseHandle(h);
    if (length == 0 || length >= name.size()) return fail(error, code);
    name.resize(length);
    // The system's form \\?\C:\... or \\?\UNC\server\share\... as the user writes it.
    if (name.rfind(L"\\\\?\\UNC\\", 0) == 0)
        name = L"\\\\" + name.substr(8);
    else if (name.rfind(L"\\\\?\\", 0) == 0)
        name = name.substr(4);
    resolved = win32::utf8(name);
    return true;
}

bool list_directory(const std::string& path, std::vector<std::string>& names, Error& error) {
    names.clear();
    FileStatus st;
    if (!status(path, st, error)) return false;
    if (st.type != FileType::Directory) return fail(error, ERROR_DIRECTORY);
    std::wstring pattern = wide(path);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry;
    const HANDLE listing = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                              nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (listing == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        return code == ERROR_FILE_NOT_FOUND || fail(error, code); // an empty drive root
    }
    do {
        const std::wstring_view name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        names.push_back(win32::utf8(name));
    } while (::FindNextFileW(listing, &entry));
    const DWORD code = ::GetLastError();
    ::FindClose(listing);
    return code == ERROR_NO_MORE_FILES || fail(error, code);
}

bool Directory::open(const std::string& path, Error& error) {
    close();
    const HANDLE h = ::CreateFileW(wide(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(error);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(h);
        return fail(error, ERROR_DIRECTORY);
    }
    m_handle = value_of(h);
    return true;
}

bool Directory::sync(Error&) {
    return true; // see the top of this file
}

bool Directory::sync_file_system(Error&) {
    std::vector<std::wstring> deferred;
    {
        std::lock_guard guard(g_deferred_mutex);
        deferred.swap(g_deferred);
    }
    for (const std::wstring& path : deferred) flush_path(path);
    return true;
}

bool Directory::lock(LockMode mode, Error& error) {
    HANDLE lock = INVALID_HANDLE_VALUE;
    return directory_lock_file(handle_of(m_handle), lock, error) && lock_handle(lock, mode, true, error);
}

bool Directory::try_lock(LockMode mode, Error& error) {
    HANDLE lock = INVALID_HANDLE_VALUE;
    return directory_lock_file(handle_of(m_handle), lock, error) && lock_handle(lock, mode, false, error);
}

void Directory::close() {
    if (m_handle == kNone) return;
    close_directory_lock(m_handle);
    Error ignored;
    close_handle(m_handle, ignored);
}

bool FileLock::open(const std::string& path, Error& error) {
    release();
    const HANDLE h = open_lock_file(wide(path));
    if (h == INVALID_HANDLE_VALUE) return fail(error);
    m_handle = value_of(h);
    return true;
}

bool FileLock::lock(LockMode mode, Error& error) {
    return lock_handle(handle_of(m_handle), mode, true, error);
}

bool FileLock::try_lock(LockMode mode, Error& error) {
    return lock_handle(handle_of(m_handle), mode, false, error);
}

void FileLock::release() {
    Error ignored;
    close_handle(m_handle, ignored);
}

} // namespace corvane::files
