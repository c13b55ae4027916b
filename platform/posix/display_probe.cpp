// Display probes: an X server asked through xcb (with the user's authority file, as Qt asks it), a
// Wayland socket through a plain connect.
#include "platform/posix/display_probe.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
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

// A display on a host ("host:0", "localhost:10.0") is first asked for a TCP connection within a few
// seconds, so that a host that is gone cannot keep the start waiting for the system's long time-out.
bool host_display_reachable(const std::string& display) {
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos || colon == 0) return true;
    const std::string host = display.substr(0, colon);
    if (host == "unix" || host.front() == '/') return true;
    const int number = std::atoi(display.c_str() + colon + 1);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(6000 + number).c_str(), &hints, &found) != 0) return false;
    bool reachable = false;
    for (addrinfo* a = found; a && !reachable; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            reachable = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            reachable = ::poll(&p, 1, 3000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                        error == 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return reachable;
}

} // namespace

bool x_display_answers(const std::string& display) {
    if (display.empty() || !host_display_reachable(display)) return false;
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    // xcb_connect never returns null; a failed connection is an object in an error state.
    bool answers = connection && xcb_connection_has_error(connection) == 0;
    if (connection) xcb_disconnect(connection);
    return answers;
}

bool wayland_display_answers(const std::string& display, const std::string& runtime_directory) {
    if (display.empty()) return false;
    std::string path = display;
    if (path.front() != '/') {
        if (runtime_directory.empty()) return false;
        path = runtime_directory + "/" + display;
    }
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
