// A real HTTP data server on 127.0.0.1 for tests.
#include "tests/support/test_server.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string_view>

namespace corvane::test {

namespace {

// The content in the zlib (deflate) or gzip format. Unfinished: every byte is given out, but the
// stream lacks its end, as a coded body cut off on its way.
std::string coded(std::string_view content, TestServer::Encoding encoding, bool finished) {
    // The zeroed struct leaves zlib's allocator hooks null, which makes zlib use its own
    // allocation.
    z_stream z{};
    // 15 is the largest window and gives the zlib wrapper; adding 16 asks zlib for a gzip header
    // and trailer instead, so Gzip passes 31.
    const int window_bits = encoding == TestServer::Encoding::Gzip ? 15 + 16 : 15;
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("test server: zlib set-up failed");
    // One deflate call has to take the whole input, so the buffer is sized for the worst case,
    // with 64 bytes over for what a sync flush adds beyond that bound.
    std::string out(deflateBound(&z, static_cast<uLong>(content.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    z.avail_in = static_cast<uInt>(content.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // Z_SYNC_FLUSH pushes out every byte given so far but writes no final block or checksum, so a
    // client can decode all of the content and still sees no end of stream.
    const int result = deflate(&z, finished ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(z.total_out);
    deflateEnd(&z);
    // Success differs by mode: a finished stream reports Z_STREAM_END, a flushed one Z_OK. zlib's
    // state has been released by now, so the throw leaks nothing.
    if (result != (finished ? Z_STREAM_END : Z_OK)) throw std::runtime_error("test server: zlib failed");
    return out;
}

// Tells whether the request's header names the coding the server is set to, by a plain substring
// search: "gzip, deflate" matches either one. With None nothing is accepted, so answers go out
// plain.
bool accepts(const std::string& accept_encoding, TestServer::Encoding encoding) {
    if (encoding == TestServer::Encoding::None) return false;
    return accept_encoding.find(encoding == TestServer::Encoding::Gzip ? "gzip" : "deflate") != std::string::npos;
}

// A body with its length announced, sent as it is (the server library codes no such body itself).
void answer_with(httplib::Response& response, std::string body) {
    if (body.empty()) {
        response.set_content("", "text/plain");
        return;
    }
    // Taken before the body is moved into the lambda: the order in which call arguments are
    // evaluated is not fixed, so reading the size inside the call could see an emptied string.
    const std::size_t size = body.size();
    response.set_content_provider(size, "text/plain",
                                  [body = std::move(body)](std::size_t offset, std::size_t length,
                                                           httplib::DataSink& sink) {
                                      sink.write(body.data() + offset, length);
                                      return true;
                                  });
}

} // namespace

// Registers one handler for every GET path, then binds and starts the listening thread. The
// handler runs on the server library's worker threads, several at once, so it touches the shared
// members only under m_mutex.
TestServer::TestServer(std::string user, std::string password)
    : m_user(std::move(user)), m_password(std::move(password)), m_server(std::make_unique<httplib::Server>()) {
    m_server->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        // Counts the requests being answered at one time while this one is.
        struct InFlight {
            TestServer& server;
            explicit InFlight(TestServer& s) : server(s) {
                std::lock_guard lock(server.m_mutex);
                if (++server.m_in_flight > server.m_most_at_once) server.m_most_at_once = server.m_in_flight;
            }
            // Runs when the handler returns. Bodies handed over as content providers are sent
            // after that, so their sending is not counted here; streams have a counter of their
            // own for this reason.
            ~InFlight() {
                std::lock_guard lock(server.m_mutex);
                --server.m_in_flight;
            }
        } in_flight(*this);
        // These four are filled under the lock and used after it is released, so sleeping or
        // coding in one answer does not hold up the others, and a later put or set_rule does not
        // alter an answer under way.
        Rule rule;
        std::string content;
        bool found = false;
        Encoding encoding = Encoding::None;
        {
            // Confined to the inner block: the mutex is not recursive, and in_flight's destructor
            // locks it again on every return.
            std::unique_lock lock(m_mutex);
            // Recorded before the silent check, so held requests appear in requests() but not in
            // answered().
            m_requests.push_back(request.path);
            if (m_silent) {
                // Held without an answer until the server ends.
                m_wake.wait(lock, [this] { return m_stopping; });
                return;
            }
            m_answered.push_back(request.path);
            // Set after this request has passed the check above, so it is still answered itself.
            // With "/b" as the last path and requests /a, /b, /c, the first two are answered and
            // /c is held.
            if (request.path == m_last_answered_path) m_silent = true;
            m_authorizations.push_back(request.get_header_value("Authorization"));
            m_accept_encodings.push_back(request.get_header_value("Accept-Encoding"));
            if (accepts(m_accept_encodings.back(), m_encoding)) encoding = m_encoding;
            // The rule is copied before its count is spent, as erase destroys the entry. With
            // times 2 the first request leaves 1, the second erases the rule and the third is
            // served normally; 0 is never counted down. A request refused below for its
            // credentials spends a turn too.
            if (auto r = m_rules.find(request.path); r != m_rules.end()) {
                rule = r->second;
                if (r->second.times == 1) m_rules.erase(r);
                else if (r->second.times > 1) --r->second.times;
            }
            // A missing file is only noted here, because Status and Stream answers need none; the
            // 404 comes after them.
            if (auto f = m_files.find(request.path); f != m_files.end()) {
                content = f->second;
                found = true;
            }
        }
        std::string expected = httplib::make_basic_authentication_header(m_user, m_password).second;
        if (request.get_header_value("Authorization") != expected) {
            response.status = 401;
            response.set_header("WWW-Authenticate", "Basic realm=\"corvanefiles\"");
            response.set_content("<html><body>401 Authorization Required</body></html>", "text/html");
            return;
        }
        if (rule.behaviour == Behaviour::Status) {
            response.status = rule.status;
            if (!rule.retry_after.empty()) response.set_header("Retry-After", rule.retry_after);
            response.set_content("<html><body>Error " + std::to_string(rule.status) + "</body></html>",
                                 "text/html");
            return;
        }
        if (rule.behaviour == Behaviour::Stream) {
            // The server library codes a chunked text answer itself for a request that accepts gzip;
            // an answer of another type goes as it is.
            const bool coded = encoding != Encoding::None;
            // Counted here because the library does the coding of a stream, out of this handler's
            // sight.
            if (coded) {
                std::lock_guard lock(m_mutex);
                ++m_coded_answers;
            }
            // Built from whole patterns up to at least 65536 bytes, so consecutive pieces join
            // without a break: a 3-byte pattern gives 65538. The pattern must not be empty, or the
            // loop would not end.
            std::string piece;
            while (piece.size() < (1u << 16))
                piece += rule.stream_pattern;
            // Counts the streams going out while this one does: the server library keeps the
            // provider until the answer is done with.
            struct Streaming {
                TestServer& server;
                explicit Streaming(TestServer& s) : server(s) {
                    std::lock_guard lock(server.m_mutex);
                    server.m_most_streams = std::max(server.m_most_streams, ++server.m_streams);
                }
                ~Streaming() {
                    std::lock_guard lock(server.m_mutex);
                    --server.m_streams;
                }
            };
            // Shared because the provider is stored as a copyable function: its copies hold one
            // Streaming between them, and the count drops when the last copy goes.
            auto streaming = std::make_shared<Streaming>(*this);
            response.set_chunked_content_provider(
                coded ? "text/plain" : "application/octet-stream",
                [this, streaming, piece, head = rule.stream_head, left = rule.stream_bytes,
                 pause = rule.stall_seconds](std::size_t, httplib::DataSink& sink) mutable {
                    // A stream held before its first byte stays open that long whatever the client
                    // does, so that streams begun together are seen going out together.
                    if (pause > 0) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(pause * 1000)));
                        pause = 0;
                    }
                    if (left == 0) {
                        sink.done();
                        return true;
                    }
                    // The head goes out first, once, and counts towards the total. With a 5-byte
                    // head, a 1-byte pattern and 70000 bytes in all, the writes are 5, 65536 and
                    // 4459 bytes, and the next call ends the stream.
                    const std::string& from = head.empty() ? piece : head;
                    const std::size_t n = std::min(left, from.size());
                    if (!sink.write(from.data(), n)) return false;
                    head.clear();
                    left -= n;
                    // Locked only after the write, so a slow client does not block the other
                    // requests; a failed write has already returned and adds nothing.
                    std::lock_guard lock(m_mutex);
                    m_streamed += n;
                    return true;
                });
            return;
        }
        if (rule.behaviour == Behaviour::Stall)
            std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(rule.stall_seconds * 1000)));
        if (!found) {
            response.status = 404;
            response.set_content("<html><body>404 Not Found</body></html>", "text/html");
            return;
        }
        if (encoding != Encoding::None) {
            // Only the first cut_bytes bytes are coded, and the stream is left open. Clearing
            // cut_bytes in this local copy keeps the Unframed branch below from cutting the coded
            // bytes a second time.
            if (rule.behaviour == Behaviour::Unframed && rule.cut_bytes > 0 && rule.cut_bytes < content.size()) {
                content = coded(std::string_view(content).substr(0, rule.cut_bytes), encoding, false);
                rule.cut_bytes = 0;
            } else {
                content = coded(content, encoding, true);
            }
            response.set_header("Content-Encoding", encoding == Encoding::Gzip ? "gzip" : "deflate");
            std::lock_guard lock(m_mutex);
            ++m_coded_answers;
        }
        if (rule.behaviour == Behaviour::CutOff) {
            // Announces the whole length, sends half of the body and drops the connection.
            std::size_t half = content.size() / 2;
            // The 10 extra bytes make even an empty file fall short of its announced length. For
            // 100 bytes, 110 are announced and 50 sent; the next call comes with offset 50 and
            // returns false, which drops the connection.
            response.set_content_provider(content.size() + 10, "text/plain",
                                          [content, half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              if (offset < half) {
                                                  sink.write(content.data() + offset, half - offset);
                                                  return true;
                                              }
                                              return false;
                                          });
            return;
        }
        if (rule.behaviour == Behaviour::Slow) {
            // The pause comes before every piece, the first included. Ten bytes with cut_bytes 4
            // go out as 4, 4 and 2, after three pauses.
            const std::size_t piece = rule.cut_bytes > 0 ? rule.cut_bytes : 1;
            const auto pause = std::chrono::duration<double>(rule.stall_seconds);
            response.set_content_provider(
                content.size(), "text/plain",
                [content, piece, pause](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(pause);
                    return sink.write(content.data() + offset, std::min(length, piece));
                });
            return;
        }
        if (rule.behaviour == Behaviour::Unframed) {
            if (rule.cut_bytes > 0 && rule.cut_bytes < content.size()) content.resize(rule.cut_bytes);
            // The body ends where the connection closes.
            response.set_header("Connection", "close");
            response.set_content_provider("text/plain", [content](std::size_t offset, httplib::DataSink& sink) {
                if (offset < content.size()) sink.write(content.data() + offset, content.size() - offset);
                sink.done();
                return true;
            });
            return;
        }
        answer_with(response, std::move(content));
    });
    // A body ended by the connection's close ends when the server gives the connection up.
    m_server->set_keep_alive_timeout(1);
    // Bound before the thread starts, so the port is known once the constructor returns and a
    // failure throws while there is no thread to join.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("test server: cannot bind to 127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Waits for the listening loop to report itself running, for about a second at most (500 times
    // 2 ms), and then goes on either way.
    for (int i = 0; i < 500 && !m_server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The order matters: held handlers must be woken before the join, since the listening thread ends
// only after its workers do. The join in turn must come before the members the handlers use are
// destroyed.
TestServer::~TestServer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string TestServer::address() const { return "127.0.0.1:" + std::to_string(m_port); }

void TestServer::put(const std::string& path, const std::string& content) {
    std::lock_guard lock(m_mutex);
    m_files[path] = content;
}

void TestServer::remove(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_files.erase(path);
}

// Replaces any rule already at the path, together with what was left of its count.
void TestServer::set_rule(const std::string& path, Rule rule) {
    std::lock_guard lock(m_mutex);
    m_rules[path] = rule;
}

std::vector<std::string> TestServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<std::string> TestServer::authorizations() const {
    std::lock_guard lock(m_mutex);
    return m_authorizations;
}

void TestServer::set_encoding(Encoding encoding) {
    std::lock_guard lock(m_mutex);
    m_encoding = encoding;
}

std::vector<std::string> TestServer::accepted_encodings() const {
    std::lock_guard lock(m_mutex);
    return m_accept_encodings;
}

// Held requests count as well, since they stay inside the handler while they wait.
std::size_t TestServer::most_at_once() const {
    std::lock_guard lock(m_mutex);
    return m_most_at_once;
}

void TestServer::stop_answering_after(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_last_answered_path = path;
}

std::vector<std::string> TestServer::answered() const {
    std::lock_guard lock(m_mutex);
    return m_answered;
}

std::size_t TestServer::most_streams_at_once() const {
    std::lock_guard lock(m_mutex);
    return m_most_streams;
}

std::size_t TestServer::streamed_bytes() const {
    std::lock_guard lock(m_mutex);
    return m_streamed;
}

std::size_t TestServer::coded_answers() const {
    std::lock_guard lock(m_mutex);
    return m_coded_answers;
}

// Counts held and refused requests too, as it reads the list of everything that came in.
std::size_t TestServer::request_count(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    std::size_t n = 0;
    for (const auto& p : m_requests) n += p == path;
    return n;
}

} // namespace corvane::test
