// Standard error lines and the installation lock on Windows.
#include "platform/win32/win32_console.h"

#include "base/app_error.h"
#include "platform/win32/win32_text.h"

#include <windows.h>

#include <cstdio>
#include <mutex>

namespace corvane {

// Failures end the call silently, so the rest of a line that cannot be written is lost and the
// caller never learns of it.
void Win32Console::error_line(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // Text still buffered in the C stream goes out first, since the writes below bypass that
    // buffer and would overtake it.
    std::fflush(stderr);
    const HANDLE out = ::GetStdHandle(STD_ERROR_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return; // a program without standard error
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so a pipe or file falls through to the
    // byte branch.
    if (::GetConsoleMode(out, &mode)) {
        const std::wstring text = win32::wide(line) + L"\r\n";
        std::size_t at = 0;
        while (at < text.size()) {
            // A text of 20000 UTF-16 units goes out as 8192, 8192 and 3616.
            const DWORD chunk = text.size() - at > 8192 ? 8192 : static_cast<DWORD>(text.size() - at);
            DWORD wrote = 0;
            if (!::WriteConsoleW(out, text.data() + at, chunk, &wrote, nullptr) || wrote == 0) return;
            at += wrote;
        }
        return;
    }
    const std::string bytes = line + "\n";
    std::size_t at = 0;
    while (at < bytes.size()) {
        DWORD wrote = 0;
        if (!::WriteFile(out, bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &wrote, nullptr) || wrote == 0)
            return;
        at += wrote;
    }
}

Win32InstanceLock::~Win32InstanceLock() { release(); }

void Win32InstanceLock::release() {
    m_lock.release();
    m_held = false;
}

bool Win32InstanceLock::try_lock(const std::string& lock_file) {
    // While held, a further call succeeds without looking at lock_file, even if it names another
    // file.
    if (m_held) return true;
    files::Error error;
    if (!m_lock.open(lock_file, error))
        throw AppError(err::PathFileAccess, "Path/File access error: cannot open the lock file " + lock_file +
                                                ": " + error.reason);
    if (m_lock.try_lock(files::LockMode::Exclusive, error)) return m_held = true;
    // Closes the file so that a later try starts afresh; error keeps its reason for the lines
    // below.
    m_lock.release();
    if (error.kind == files::Error::Kind::Held) return false;
    throw AppError(err::PathFileAccess,
                   "Path/File access error: cannot lock " + lock_file + ": " + error.reason);
}

} // namespace corvane
