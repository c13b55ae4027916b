// What the Windows process code shares: text between UTF-8 and UTF-16, owned handles, job objects,
// and starting a program without a shell with exactly the standard handles it is given. Used only
// inside platform/win32.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::win32 {

// UTF-16 of the UTF-8 text; nothing when the text is not valid UTF-8.
std::optional<std::wstring> widen(std::string_view utf8);
// UTF-8 of the UTF-16 text (an unpaired surrogate becomes U+FFFD).
std::string narrow(std::wstring_view utf16);
// The system's text for an error code, without its line end.
std::string system_message(DWORD code);

// A handle closed when its owner ends.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void reset(HANDLE handle = nullptr);

  private:
    HANDLE m_handle = nullptr;
};

// A job object whose processes all end when its last handle is closed (this program's included,
// however it ends), and in which a process that crashes ends instead of waiting on an error box.
// An empty handle when the system gives none (the error in `error`).
Handle make_job(DWORD& error);
// The number of processes in the job that have not ended; -1 when it cannot be had.
long active_processes(HANDLE job);
// Ends every process of the job, then waits up to the time until none is left. False when some
// process was still there at the end.
bool end_job(HANDLE job, double seconds);

// An anonymous pipe; neither end is inheritable (spawn hands the child its own copies).
bool make_pipe(Handle& read_end, Handle& write_end, DWORD& error);
// The null device, for reading and writing.
Handle null_device();

struct SpawnRequest {
    std::wstring application;       // the program file's full path (nothing is searched)
    std::wstring command_line;      // windows_command_line of its words
    std::wstring working_directory; // empty: this program's current directory
    HANDLE input = nullptr;         // its standard handles, inherited as copies; may be null
    HANDLE output = nullptr;
    HANDLE errors = nullptr;
    HANDLE job = nullptr; // when set, the process is in the job before its first instruction runs
    bool hidden = true;   // no console window and no shown window for it
};
// Starts the program; only the three standard handles are inherited. The process handle, or an
// empty one with the system's error code.
Handle spawn(const SpawnRequest& request, DWORD& error);

// The program named by a command's first word: a name with a directory part as it stands (".exe"
// added when it has no extension), a bare name searched in the directories of PATH (never in the
// current directory), with ".exe" or ".com" added when it has no extension. Nothing when not found.
std::optional<std::wstring> find_program(const std::wstring& name);

} // namespace corvane::win32
