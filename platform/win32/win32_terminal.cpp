// Secrets typed at the console with its echo off (console modes), or piped into standard input.
#include "platform/terminal.h"
#include "platform/win32/win32_text.h"

#include <windows.h>

namespace corvane {

namespace {

// Reads one line as a secret, either from the console with its echo off or byte by byte from
// standard input; both ways end in one helper that strips a carriage return and picks the outcome.
// The console path saves handle and mode in these globals before it turns the echo off, because
// the control handler receives only an event code and must find them here. Whichever of reader and
// handler clears the flag first puts the saved mode back.
HANDLE g_console_input = INVALID_HANDLE_VALUE;
DWORD g_saved_mode = 0;
volatile LONG g_echo_off = 0;

// Ctrl+C or a closed console while the echo is off: the echo comes back before the program ends.
BOOL WINAPI restore_echo(DWORD) {
    // The handler runs on a thread of its own; reading and clearing the flag in one step lets just
    // one side restore the mode.
    if (InterlockedExchange(&g_echo_off, 0)) ::SetConsoleMode(g_console_input, g_saved_mode);
    return FALSE; // the next handler (the default one) ends the program
}

void write_error(const std::string& text) {
    HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // This succeeds only for a console, which takes UTF-16; a redirected error stream gets the
    // UTF-8 bytes unchanged.
    if (::GetConsoleMode(error, &mode)) {
        const std::wstring wide_text = win32::wide(text);
        DWORD written = 0;
        ::WriteConsoleW(error, wide_text.data(), static_cast<DWORD>(wide_text.size()), &written, nullptr);
    } else {
        DWORD written = 0;
        ::WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

// Zeroing comes before clear(), which sets the size to 0 and would leave nothing to overwrite.
void wipe(std::string& text) {
    ::SecureZeroMemory(text.data(), text.size());
    text.clear();
}

void wipe(std::wstring& text) {
    ::SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
    text.clear();
}

SecretLine finished(std::string text, bool any, bool too_long) {
    SecretLine line;
    // Input is cut at the line feed, so a CR LF ending leaves its CR here: "abc\r" becomes "abc",
    // and a lone "\r" counts as Empty.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (too_long) {
        wipe(text);
        line.outcome = SecretInput::TooLong;
    } else {
        line.outcome = !any || text.empty() ? SecretInput::Empty : SecretInput::Read;
        line.text = std::move(text);
    }
    return line;
}

} // namespace

bool input_is_terminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

SecretLine read_terminal_secret(const std::string& prompt, std::size_t limit) {
    g_console_input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!::GetConsoleMode(g_console_input, &g_saved_mode)) return {};
    ::SetConsoleCtrlHandler(restore_echo, TRUE);
    // Line input makes a read wait for Enter, and processed input keeps Ctrl+C a signal for the
    // handler instead of a typed character.
    const DWORD quiet = (g_saved_mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT;
    SecretLine line;
    if (::SetConsoleMode(g_console_input, quiet)) {
        InterlockedExchange(&g_echo_off, 1);
        write_error(prompt);
        std::wstring typed;
        bool too_long = false, failed = false, any = false;
        for (;;) {
            wchar_t buffer[256];
            DWORD got = 0;
            if (!::ReadConsoleW(g_console_input, buffer, 256, &got, nullptr)) {
                failed = true;
                break;
            }
            if (got == 0) break;
            any = true;
            std::wstring_view piece(buffer, got);
            const std::size_t end = piece.find(L'\n');
            // A piece that does not fit is dropped, but reading goes on to the line feed so the
            // rest of the line is not left for the next read.
            if (typed.size() + piece.size() > limit + 2)
                too_long = true;
            else
                typed.append(piece.substr(0, end == std::wstring_view::npos ? piece.size() : end));
            ::SecureZeroMemory(buffer, sizeof buffer);
            if (end != std::wstring_view::npos) break;
        }
        if (InterlockedExchange(&g_echo_off, 0)) ::SetConsoleMode(g_console_input, g_saved_mode);
        write_error("\n");
        if (!failed) {
            std::string text = win32::utf8(typed);
            const bool longer = too_long || text.size() > limit;
            line = finished(std::move(text), any, longer);
        }
        wipe(typed);
    }
    ::SetConsoleCtrlHandler(restore_echo, FALSE);
    return line;
}

SecretLine read_input_secret(std::size_t limit) {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    std::string text;
    bool too_long = false, any = false;
    for (;;) {
        // Single-byte reads leave whatever follows the line feed in the pipe for later readers.
        char c = 0;
        DWORD got = 0;
        if (!::ReadFile(input, &c, 1, &got, nullptr)) {
            // A pipe whose writer has gone ends the input.
            if (::GetLastError() == ERROR_BROKEN_PIPE) break;
            wipe(text);
            return {};
        }
        if (got == 0 || c == '\n') break;
        any = true;
        if (text.size() >= limit) {
            too_long = true;
            continue;
        }
        text += c;
    }
    return finished(std::move(text), any, too_long);
}

} // namespace corvane
