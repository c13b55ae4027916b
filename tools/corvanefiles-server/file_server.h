// The data service over HTTP: the files of a directory streamed from disk to clients that give
// the demo login, with faults that tests can ask for on chosen paths.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace corvane::demo {

struct ServeOptions {
    std::string root;
    std::string host = "127.0.0.1";
    int port = 0; // 0: a free port
    // Faults by path. A key that begins with "/" is a whole request path; any other key matches
    // every path that ends in "/" and the key (a file name in every data set).
    std::map<std::string, int> status;          // answer with this status instead
    std::map<std::string, double> stall;        // wait this many seconds before answering
    std::map<std::string, std::size_t> cut;     // no length, body cut after this many bytes, then close
    std::map<std::string, std::size_t> trickle; // send this many bytes per second
    // Every answer waits this long first: the round trip of a far server.
    double latency_seconds = 0;
    // Once a request for this path (a key as above) has come, the server answers it and then no
    // request at all: each later one is held without a byte of answer, its connection open, until
    // the server ends (a server that has stopped answering). Empty: none.
    std::string silent_after;
};

// The server-relative file for a request path, or empty when the path must not be served: one
// that leaves the root, holds a backslash, a NUL or a segment that begins with a dot.
std::string file_for_request(const std::string& root, const std::string& request_path);

// The gzip coded copy of a served file, made when missing or older than the file: root/.gzip/
// and the file's path under the root, with ".gz" added (out of reach of requests, as a dot
// segment is). Empty when it cannot be made.
std::string gzip_copy_of(const std::string& real_root, const std::string& file);

// Whether an Accept-Encoding header value accepts gzip.
bool accepts_gzip(const std::string& accept_encoding);

// Serves until SIGINT or SIGTERM. An answer from a file goes gzip coded to a request that accepts
// it, but the faults send the file as it is. Prints "Listening on HOST:PORT" once bound, then one line per
// request: method, path, status and body bytes as sent. Returns the process exit status.
int serve_files(const ServeOptions& options, const std::string& user, const std::string& password);

} // namespace corvane::demo
