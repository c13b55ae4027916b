// Secrets typed at a terminal with its echo off (termios), or piped into standard input.
#include "platform/terminal.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace corvane {

namespace {

// The terminal's state before the echo went off, put back by the handlers of the signals that end
// the program while a secret is typed.
struct termios g_saved_terminal;
volatile std::sig_atomic_t g_echo_off = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restore_echo_and_end(int signal_number) {
    if (g_echo_off) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_terminal);
    g_echo_off = 0;
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, "\n", 1);
    std::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Reads up to the line end: the line without it, or TooLong/Empty/Failed. Bytes past the limit are
// read to the line end and dropped, so that nothing of them is left for a later read.
SecretLine read_line(int fd, std::size_t limit) {
    SecretLine line;
    bool too_long = false;
    bool any = false;
    for (;;) {
        char c = 0;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0) {
            line.text.assign(line.text.size(), '\0');
            line.text.clear();
            line.outcome = SecretInput::Failed;
            return line;
        }
        if (n == 0 || c == '\n') break;
        any = true;
        if (line.text.size() >= limit) {
            too_long = true;
            continue;
        }
        line.text += c;
    }
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    if (too_long) {
        line.text.assign(line.text.size(), '\0');
        line.text.clear();
        line.outcome = SecretInput::TooLong;
    } else {
        line.outcome = !any || line.text.empty() ? SecretInput::Empty : SecretInput::Read;
    }
    return line;
}

} // namespace

bool input_is_terminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

SecretLine read_terminal_secret(const std::string& prompt, std::size_t limit) {
    struct termios settings;
    if (::tcgetattr(STDIN_FILENO, &settings) != 0) return {};
    g_saved_terminal = settings;
    struct sigaction handler;
    std::memset(&handler, 0, sizeof handler);
    handler.sa_handler = restore_echo_and_end;
    struct sigaction previous[std::size(kEndingSignals)];
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        ::sigaction(kEndingSignals[i], &handler, &previous[i]);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    settings.c_lflag |= ICANON;
    SecretLine line;
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &settings) == 0) {
        g_echo_off = 1;
        write_all(STDERR_FILENO, prompt);
        line = read_line(STDIN_FILENO, limit);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_terminal);
        g_echo_off = 0;
        write_all(STDERR_FILENO, "\n");
    }
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        ::sigaction(kEndingSignals[i], &previous[i], nullptr);
    return line;
}

SecretLine read_input_secret(std::size_t limit) {
    return read_line(STDIN_FILENO, limit);
}

} // namespace corvane
