// The data service over HTTP with streaming from disk and fault options.
#include "tools/corvanefiles-server/file_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace corvane::demo {

namespace {

std::mutex g_output_mutex;

void log_request(const httplib::Request& request, int status, std::size_t bytes) {
    std::lock_guard<std::mutex> lock(g_output_mutex);
    std::printf("%s %s %d %zu\n", request.method.c_str(), request.path.c_str(), status, bytes);
    std::fflush(stdout);
}

template <class T> const T* rule_for(const std::map<std::string, T>& rules, const std::string& path) {
    for (const auto& [key, value] : rules) {
        if (key == path) return &value;
        if (!key.empty() && key.front() != '/' && path.size() > key.size() &&
            path.compare(path.size() - key.size(), key.size(), key) == 0 &&
            path[path.size() - key.size() - 1] == '/')
            return &value;
    }
    return nullptr;
}

struct OpenFile {
    int fd = -1;
    std::size_t size = 0;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

bool send_from(const OpenFile& file, std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    char buffer[1 << 16];
    const std::size_t n = std::min(length, sizeof buffer);
    const ssize_t got = ::pread(file.fd, buffer, n, static_cast<off_t>(offset));
    if (got <= 0) return false;
    return sink.write(buffer, static_cast<std::size_t>(got));
}

void answer_text(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text, "text/plain");
}

const char* status_text(int status) {
    switch (status) {
    case 401:
        return "401 Authorization Required\n";
    case 403:
        return "403 Forbidden\n";
    case 404:
        return "404 Not Found\n";
    case 500:
        return "500 Internal Server Error\n";
    default:
        return "Error\n";
    }
}

} // namespace

std::string file_for_request(const std::string& root, const std::string& request_path) {
    if (request_path.empty() || request_path.front() != '/') return {};
    if (request_path.find('\\') != std::string::npos || request_path.find('\0') != std::string::npos)
        return {};
    // Every segment must be a plain name: no "..", no ".", no hidden files (the state file).
    std::size_t start = 1;
    while (start <= request_path.size()) {
        std::size_t end = request_path.find('/', start);
        if (end == std::string::npos) end = request_path.size();
        if (end == start || request_path[start] == '.') return {};
        start = end + 1;
    }
    char* real_root = ::realpath(root.c_str(), nullptr);
    if (!real_root) return {};
    const std::string base = real_root;
    std::free(real_root);
    char* real = ::realpath((base + request_path).c_str(), nullptr);
    if (!real) return {};
    std::string resolved = real;
    std::free(real);
    // A symbolic link may not lead out of the root either.
    if (resolved.size() <= base.size() || resolved.compare(0, base.size(), base) != 0 ||
        resolved[base.size()] != '/')
        return {};
    return resolved;
}

int serve_files(const ServeOptions& options, const std::string& user, const std::string& password) {
    const std::string expected = httplib::make_basic_authentication_header(user, password).second;
    httplib::Server server;
    server.set_keep_alive_max_count(100000);
    // Headers and body go out as separate writes; without this each answer would wait for the
    // client's delayed acknowledgement of the headers (some 40 ms per request).
    server.set_tcp_nodelay(true);
    server.Get(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
        const std::string& path = request.path;
        if (request.get_header_value("Authorization") != expected) {
            response.set_header("WWW-Authenticate", "Basic realm=\"corvanefiles\"");
            answer_text(response, 401, status_text(401));
            log_request(request, 401, response.body.size());
            return;
        }
        if (const double* seconds = rule_for(options.stall, path))
            std::this_thread::sleep_for(std::chrono::duration<double>(*seconds));
        if (const int* status = rule_for(options.status, path)) {
            if (*status == 401) response.set_header("WWW-Authenticate", "Basic realm=\"corvanefiles\"");
            answer_text(response, *status, status_text(*status));
            log_request(request, *status, response.body.size());
            return;
        }
        const std::string file_path = file_for_request(options.root, path);
        auto file = std::make_shared<OpenFile>();
        struct stat st {};
        if (!file_path.empty()) file->fd = ::open(file_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file->fd < 0 || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            const int status = file_path.empty() && path.find("..") != std::string::npos ? 403 : 404;
            answer_text(response, status, status_text(status));
            log_request(request, status, response.body.size());
            return;
        }
        file->size = static_cast<std::size_t>(st.st_size);
        response.status = 200;
        if (const std::size_t* cut = rule_for(options.cut, path)) {
            // No length: the body ends where the connection closes, so a cut body looks whole.
            const std::size_t limit = std::min(*cut, file->size);
            response.set_header("Connection", "close");
            response.set_content_provider("text/plain",
                                          [file, limit](std::size_t offset, httplib::DataSink& sink) {
                                              // A failed provider makes the server close the
                                              // connection at once; sink.done() would keep it
                                              // open until the keep-alive time-out.
                                              if (offset >= limit) return false;
                                              return send_from(*file, offset, limit - offset, sink);
                                          });
            log_request(request, 200, limit);
            return;
        }
        if (const std::size_t* rate = rule_for(options.trickle, path)) {
            // A tenth of the rate every tenth of a second.
            const std::size_t piece = std::max<std::size_t>(1, *rate / 10);
            response.set_content_provider(
                file->size, "text/plain",
                [file, piece](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    return send_from(*file, offset, std::min(length, piece), sink);
                });
            log_request(request, 200, file->size);
            return;
        }
        response.set_content_provider(
            file->size, "text/plain",
            [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return send_from(*file, offset, length, sink);
            });
        log_request(request, 200, file->size);
    });

    const int bound = options.port ? (server.bind_to_port(options.host, options.port) ? options.port : -1)
                                   : server.bind_to_any_port(options.host);
    if (bound <= 0) {
        std::fprintf(stderr, "corvanefiles-server: cannot listen on %s:%d\n", options.host.c_str(),
                     options.port);
        return 1;
    }
    // SIGINT and SIGTERM end the server through a thread that waits for them, outside any handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread waiter([&] {
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    });
    {
        std::lock_guard<std::mutex> lock(g_output_mutex);
        std::printf("Listening on %s:%d\n", options.host.c_str(), bound);
        std::fflush(stdout);
    }
    server.listen_after_bind();
    // Ended otherwise than by a signal: wake the waiter so that it can be joined.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}

} // namespace corvane::demo
