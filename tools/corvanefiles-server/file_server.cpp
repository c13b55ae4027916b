// The data service over HTTP with streaming from disk and fault options.
#include "tools/corvanefiles-server/file_server.h"

#include "base/utf8_path.h"

#include "platform/files.h"
#include "platform/stop_requests.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace corvane::demo {

namespace {

std::mutex g_output_mutex;

void log_request(const httplib::Request& request, int status, std::size_t bytes) {
    std::lock_guard<std::mutex> lock(g_output_mutex);
    std::printf("%s %s %d %zu\n", request.method.c_str(), request.path.c_str(), status, bytes);
    std::fflush(stdout);
}

// Whether a fault's key names the request path: the whole path, or its last segments.
bool key_matches(const std::string& key, const std::string& path) {
    if (key == path) return true;
    return !key.empty() && key.front() != '/' && path.size() > key.size() &&
           path.compare(path.size() - key.size(), key.size(), key) == 0 &&
           path[path.size() - key.size() - 1] == '/';
}

template <class T> const T* rule_for(const std::map<std::string, T>& rules, const std::string& path) {
    for (const auto& [key, value] : rules)
        if (key_matches(key, path)) return &value;
    return nullptr;
}

struct OpenFile {
    files::ReadFile file;
    std::size_t size = 0;
};

bool send_from(const OpenFile& file, std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    char buffer[1 << 16];
    const std::size_t n = std::min(length, sizeof buffer);
    files::Error error;
    const std::ptrdiff_t got = file.file.read_at(offset, buffer, n, error);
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

// Writes the gzip coding of the file `in` to `out`, block by block.
bool write_gzip(files::ReadFile& in, files::WriteFile& out) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    static thread_local char input[1 << 16], output[1 << 16];
    bool ok = true;
    files::Error error;
    for (int flush = Z_NO_FLUSH; ok && flush != Z_FINISH;) {
        const std::ptrdiff_t got = in.read(input, sizeof input, error);
        if (got < 0) {
            ok = false;
            break;
        }
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(input);
        z.avail_in = static_cast<uInt>(got);
        do {
            z.next_out = reinterpret_cast<Bytef*>(output);
            z.avail_out = sizeof output;
            if (deflate(&z, flush) == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            const std::size_t have = sizeof output - z.avail_out;
            if (have > 0 && !out.write(output, have, error)) ok = false;
        } while (ok && z.avail_out == 0);
    }
    deflateEnd(&z);
    return ok;
}

} // namespace

bool accepts_gzip(const std::string& accept_encoding) {
    // A list of codings, each with an optional weight; a weight of 0 refuses the coding.
    std::size_t start = 0;
    while (start < accept_encoding.size()) {
        std::size_t end = accept_encoding.find(',', start);
        if (end == std::string::npos) end = accept_encoding.size();
        std::string item = accept_encoding.substr(start, end - start);
        start = end + 1;
        item.erase(std::remove(item.begin(), item.end(), ' '), item.end());
        for (char& c : item)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t semicolon = item.find(';');
        const std::string coding = item.substr(0, semicolon);
        if (coding != "gzip" && coding != "x-gzip") continue;
        if (semicolon == std::string::npos) return true;
        const std::string weight = item.substr(semicolon + 1);
        if (weight.rfind("q=", 0) != 0) return true;
        return std::strtod(weight.c_str() + 2, nullptr) > 0;
    }
    return false;
}

std::string gzip_copy_of(const std::string& real_root, const std::string& file) {
    if (file.size() <= real_root.size() || file.compare(0, real_root.size(), real_root) != 0) return {};
    files::FileStatus source;
    files::Error error;
    if (!files::status(file, source, error)) return {};
    const std::string copy = real_root + "/.gzip" + file.substr(real_root.size()) + ".gz";
    files::FileStatus existing;
    // The copy takes the file's modification time: a rewritten file gets a new copy.
    if (files::status(copy, existing, error) && existing.modified == source.modified) return copy;
    std::error_code ec;
    std::filesystem::create_directories(path_of(copy).parent_path(), ec);
    if (ec) return {};
    files::NewFile out; // removed unless it became the copy
    if (!out.create(copy + ".", files::Permissions::Private, error)) return {};
    files::ReadFile in;
    bool ok = in.open(file, error) && write_gzip(in, out);
    in.close();
    ok = ok && out.set_times(source.accessed, source.modified, error);
    // Requests for the same file may make their copies at the same time; each rename is whole.
    if (!ok || !out.rename_over(copy, error)) return {};
    return copy;
}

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
    std::string base, resolved;
    files::Error error;
    if (!files::real_path(root, base, error)) return {};
    if (!files::real_path(base + request_path, resolved, error)) return {};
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
    // A kept-alive connection holds its thread between requests: the pool serves more connections
    // than a client opens at once (up to 16 transfers of the program, the benchmarks' curl), so
    // that no connection waits unserved for another's idle time to run out.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Headers and body go out as separate writes; without this each answer would wait for the
    // client's delayed acknowledgement of the headers (some 40 ms per request).
    server.set_tcp_nodelay(true);
    // The silence after options.silent_after, and the end that releases the requests it holds.
    std::mutex silence_mutex;
    std::condition_variable silence_ends;
    bool silent = false;
    bool ending = false;
    std::string real_root;
    files::Error error;
    if (!files::real_path(options.root, real_root, error)) real_root.clear();
    server.Get(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
        const std::string& path = request.path;
        {
            std::unique_lock<std::mutex> lock(silence_mutex);
            if (silent) {
                silence_ends.wait(lock, [&] { return ending; });
                return;
            }
            if (!options.silent_after.empty() && key_matches(options.silent_after, path)) silent = true;
        }
        if (options.latency_seconds > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(options.latency_seconds));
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
        files::FileStatus st;
        files::Error error;
        if (!file_path.empty()) file->file.open(file_path, error);
        if (!file->file.is_open() || !file->file.status(st, error) || st.type != files::FileType::Regular) {
            const int status = file_path.empty() && path.find("..") != std::string::npos ? 403 : 404;
            answer_text(response, status, status_text(status));
            log_request(request, status, response.body.size());
            return;
        }
        file->size = static_cast<std::size_t>(st.size);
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
        if (accepts_gzip(request.get_header_value("Accept-Encoding"))) {
            const std::string copy = gzip_copy_of(real_root, file_path);
            auto coded = std::make_shared<OpenFile>();
            if (!copy.empty()) coded->file.open(copy, error);
            files::FileStatus coded_st;
            if (coded->file.is_open() && coded->file.status(coded_st, error) && coded_st.size > 0) {
                coded->size = static_cast<std::size_t>(coded_st.size);
                // Sent with its length as it is: the server library codes no such body again.
                response.set_header("Content-Encoding", "gzip");
                response.set_header("Vary", "Accept-Encoding");
                response.set_content_provider(
                    coded->size, "text/plain",
                    [coded](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                        return send_from(*coded, offset, length, sink);
                    });
                log_request(request, 200, coded->size);
                return;
            }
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
    StopRequests stop_requests([&] {
        {
            std::lock_guard<std::mutex> lock(silence_mutex);
            ending = true;
        }
        silence_ends.notify_all();
        server.stop();
    });
    {
        std::lock_guard<std::mutex> lock(g_output_mutex);
        std::printf("Listening on %s:%d\n", options.host.c_str(), bound);
        std::fflush(stdout);
    }
    server.listen_after_bind();
    return 0;
}

} // namespace corvane::demo
