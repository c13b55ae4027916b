// Display probes: an X server asked through xcb (with the user's authority file, as Qt asks it), a
// Wayland socket through a plain connect, each in a child process given a deadline to answer.
#include "platform/posix/display_probe.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace corvane {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool starts_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// How long a display has to answer: a display that takes the connection and never answers (the hung
// server of a logged-out session, a forwarded display whose tunnel stalls) keeps a connection attempt
// waiting for ever, and a scheduled run must not wait with it.
constexpr int kDisplayAnswerMilliseconds = 2000;

// Runs the probe in a child process and takes its answer when it comes in time; a child that has not
// answered by then is ended and the display counts as not answering. The child does nothing but the
// probe and ends with _exit, so that nothing of the parent's state runs twice.
bool answers_in_time(bool (*probe)(const std::string&, const std::string&), const std::string& first,
                     const std::string& second) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) ::_exit(probe(first, second) ? 0 : 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDisplayAnswerMilliseconds);
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

bool x_display_answers_now(const std::string& display, const std::string& /*unused*/) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    // xcb_connect never returns null; a failed connection is an object in an error state.
    bool answers = connection && xcb_connection_has_error(connection) == 0;
    if (connection) xcb_disconnect(connection);
    return answers;
}

bool wayland_socket_accepts(const std::string& path, const std::string& /*unused*/) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answers;
}

} // namespace

bool x_display_answers(const std::string& display) {
    return !display.empty() && answers_in_time(&x_display_answers_now, display, {});
}

bool wayland_display_answers(const std::string& display, const std::string& runtime_directory) {
    if (display.empty()) return false;
    std::string path = display;
    if (path.front() != '/') {
        if (runtime_directory.empty()) return false;
        path = runtime_directory + "/" + display;
    }
    return answers_in_time(&wayland_socket_accepts, path, {});
}

std::string platform_for_displays(bool wayland_plugin_installed) {
    const std::string chosen = environment("QT_QPA_PLATFORM");
    const bool wants_x = chosen.empty() || starts_with(chosen, "xcb");
    const bool wants_wayland = chosen.empty() || starts_with(chosen, "wayland");
    if (!wants_x && !wants_wayland) return "";
    const bool x = x_display_answers(environment("DISPLAY"));
    const bool wayland = wayland_plugin_installed && wayland_display_answers(environment("WAYLAND_DISPLAY"),
                                                                             environment("XDG_RUNTIME_DIR"));
    if (chosen.empty()) {
        if (x && wayland) return "";
        if (x) return "xcb";
        if (wayland) return "wayland";
        return "offscreen";
    }
    if (wants_x) return x ? "" : (wayland ? "wayland" : "offscreen");
    return wayland ? "" : (x ? "xcb" : "offscreen");
}

} // namespace corvane
