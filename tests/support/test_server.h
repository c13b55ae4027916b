// A real HTTP data server on 127.0.0.1 for tests: serves files from memory under the data-set
// folders, checks Basic authentication, and can answer with an error status, stall or cut a body off.
#pragma once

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
    // ends the body by closing the connection, after cut_bytes bytes when that is not 0.
    enum class Behaviour { Normal, Status, Stall, CutOff, Unframed };
    struct Rule {
        Behaviour behaviour = Behaviour::Normal;
        int status = 200;
        double stall_seconds = 0;
        std::size_t cut_bytes = 0;
    };

    TestServer(std::string user = "subscriber", std::string password = "s3cret");
    ~TestServer();

    // The address to put into the IPAddress box, e.g. 127.0.0.1:40123.
    std::string address() const;
    int port() const { return m_port; }

    // Serves content at the path (for example "/corvanefiles/data/Update-Daily.csv").
    void put(const std::string& path, const std::string& content);
    void remove(const std::string& path);
    void set_rule(const std::string& path, Rule rule);
    // Paths requested so far, in order.
    std::vector<std::string> requests() const;
    // Authorization header values received, in order.
    std::vector<std::string> authorizations() const;
    std::size_t request_count(const std::string& path) const;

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
};

} // namespace corvane::test
