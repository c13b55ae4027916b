// A real HTTP data server on 127.0.0.1 for tests: serves files from memory under the data-set
// folders, checks Basic authentication, and can answer with an error status, stall, cut a body off,
// send it slowly, stream an endless one, or stop answering altogether.
// Like a data server with compression switched on, it answers with a gzip coded body when the
// request accepts one (set_encoding chooses deflate or no coding instead).
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace corvane::test {

class TestServer {
public:
    // CutOff announces the length and drops the connection half way; Unframed sends no length and
    // ends the body by closing the connection, after cut_bytes bytes when that is not 0. A coded
    // body is cut where it holds the first cut_bytes bytes of the file: its stream stays unfinished.
    // Stream sends stream_head, then stream_pattern over and over, stream_bytes bytes in all, chunked
    // (it needs no file at the path), gzip coded by the server library when the coding is not None
    // and the request accepts gzip, after a pause of stall_seconds when that is not 0. Slow announces the length and sends the body in pieces of
    // cut_bytes bytes, stall_seconds apart.
    enum class Behaviour { Normal, Status, Stall, CutOff, Unframed, Stream, Slow };
    struct Rule {
        Behaviour behaviour = Behaviour::Normal;
        int status = 200;
        double stall_seconds = 0;
        std::size_t cut_bytes = 0;
        // The requests the rule answers before the path is served normally; 0: all of them.
        std::size_t times = 0;
        // Sent as the Retry-After header of a Status answer when not empty.
        std::string retry_after = {};
        std::size_t stream_bytes = 0;
        std::string stream_head = {};
        std::string stream_pattern = std::string(1, '\0');
    };

    enum class Encoding { None, Gzip, Deflate };

    TestServer(std::string user = "subscriber", std::string password = "s3cret");
    ~TestServer();

    // The address to put into the IPAddress box, e.g. 127.0.0.1:40123.
    std::string address() const;
    int port() const { return m_port; }

    // Serves content at the path (for example "/corvanefiles/data/Update-Daily.csv").
    void put(const std::string& path, const std::string& content);
    void remove(const std::string& path);
    void set_rule(const std::string& path, Rule rule);
    // The coding of the answers to requests that accept it (Gzip unless set).
    void set_encoding(Encoding encoding);
    // Paths requested so far, in order.
    std::vector<std::string> requests() const;
    // Authorization header values received, in order.
    std::vector<std::string> authorizations() const;
    std::size_t request_count(const std::string& path) const;
    // Accept-Encoding header values received, in order, and how many answers went out coded.
    std::vector<std::string> accepted_encodings() const;
    std::size_t coded_answers() const;
    // The most requests that were being answered at one time.
    std::size_t most_at_once() const;
    // The bytes the Stream answers have handed to the connection so far, before any coding.
    std::size_t streamed_bytes() const;
    // The most Stream answers that were going out at one time (from their request to the end of
    // their connection's part in them).
    std::size_t most_streams_at_once() const;
    // Once the request for the path has come, the server answers it and nothing more: every later
    // request is held without a byte of answer (its connection stays open) until the server ends.
    void stop_answering_after(const std::string& path);
    // The paths of the requests answered (not held), in the order they came.
    std::vector<std::string> answered() const;

private:
    std::string m_user, m_password;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
    std::map<std::string, Rule> m_rules;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_authorizations;
    std::vector<std::string> m_accept_encodings;
    Encoding m_encoding = Encoding::Gzip;
    std::size_t m_coded_answers = 0;
    std::size_t m_in_flight = 0;
    std::size_t m_most_at_once = 0;
    std::size_t m_streamed = 0;
    std::size_t m_streams = 0;
    std::size_t m_most_streams = 0;
    std::string m_last_answered_path;
    bool m_silent = false;
    bool m_stopping = false;
    std::condition_variable m_wake;
    std::vector<std::string> m_answered;
};

} // namespace corvane::test
