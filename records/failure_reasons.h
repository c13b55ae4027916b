// Why the files of a run could not be updated, gathered by kind as the failures are logged, and the
// plain-word lines that tell the user (completion pop-up, captions, the unattended summary).
#pragma once

#include "base/app_error.h"

#include <map>
#include <string>
#include <vector>

namespace corvane {

class FailureReasons {
  public:
    // One failure: the error it raised and what failed with it (an issue's symbol, or the name of a
    // file that belongs to no issue). Errors that came from no fetch are not reasons of this kind.
    void note(const AppError& error, const std::string& subject, bool is_issue);
    void clear() { *this = FailureReasons{}; }
    bool empty() const;
    // The reason lines, most telling first; server is the data server's address as host:port.
    std::vector<std::string> lines(const std::string& server) const;

  private:
    bool m_login_refused = false;
    long m_login_status = 401;
    bool m_unreachable = false;
    bool m_timed_out = false;
    std::vector<std::string> m_missing_issues;
    std::vector<std::string> m_missing_files;
    std::vector<std::string> m_damaged;
    std::map<long, std::vector<std::string>> m_other_status;
};

// The host and port of a server address as typed ("127.0.0.1:8765", "http://data.example/x"): the
// scheme and any path dropped, port 80 added when none is given.
std::string server_host_and_port(const std::string& address);

} // namespace corvane
