// The reasons of a run's failures in plain words.
#include "records/failure_reasons.h"

#include "base/number_text.h"

#include <algorithm>

namespace corvane {

namespace {

// A linear search keeps the names in the order of their first failure, and a name that fails twice
// is held once, so the counts lines() prints are counts of different names.
void add_once(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// The names, at most a dozen of them, then how many more there are.
std::string name_list(const std::vector<std::string>& names) {
    // With 15 names the text shows the first 12 and ends in " and 3 more"; with exactly 12 nothing
    // is added.
    constexpr std::size_t kShown = 12;
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kShown; ++i)
        text += (i ? ", " : "") + names[i];
    if (names.size() > kShown) text += " and " + std::to_string(names.size() - kShown) + " more";
    return text;
}

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

void FailureReasons::note(const AppError& error, const std::string& subject, bool is_issue) {
    const std::string name = subject.empty() ? error.remote_name() : subject;
    switch (error.number()) {
    case err::HttpStatus: {
        long status = error.http_status();
        // No name is kept for a refused login, only the status noted last, so many refusals give
        // one line.
        if (status == 401 || status == 403) {
            m_login_refused = true;
            m_login_status = status;
        } else if (status == 404) {
            add_once(is_issue ? m_missing_issues : m_missing_files, name);
        } else {
            // The list for a status comes into being with its first name, so the map holds no
            // empty lists and empty() need only test the map.
            add_once(m_other_status[status], name);
        }
        break;
    }
    case err::CannotConnect:
        m_unreachable = true;
        break;
    case err::RequestTimedOut:
        m_timed_out = true;
        break;
    case err::TransferFailed:
    case err::BadBody:
        // The test is on the error's remote name, not on the subject: a damaged transfer without a
        // remote name is not listed even when a subject was given.
        if (!error.remote_name().empty()) add_once(m_damaged, name);
        break;
    default:
        break;
    }
}

// m_login_status is left out because it holds 401 from the start and means something only once
// m_login_refused is set.
bool FailureReasons::empty() const {
    return !m_login_refused && !m_unreachable && !m_timed_out && m_missing_issues.empty() &&
           m_missing_files.empty() && m_damaged.empty() && m_other_status.empty();
}

std::vector<std::string> FailureReasons::lines(const std::string& server) const {
    std::vector<std::string> lines;
    if (m_login_refused)
        lines.push_back("The data server refused the login (HTTP " + std::to_string(m_login_status) +
                        "). Check the user name and password on General Settings.");
    if (m_unreachable)
        lines.push_back(server.empty() ? "No data server address is set: enter it in the URL box on General Settings."
                                       : "The data server could not be reached at " + server + ".");
    if (m_timed_out) lines.push_back("The data server at " + server + " did not answer in time.");
    if (!m_missing_issues.empty()) {
        std::size_t n = m_missing_issues.size();
        lines.push_back(counted(n, "issue was", "issues were") +
                        " not found on the data server (HTTP 404): " + name_list(m_missing_issues) + ".");
    }
    if (!m_missing_files.empty())
        lines.push_back("The data server does not have " + name_list(m_missing_files) + " (HTTP 404).");
    // The map is ordered by status, so 500 gets its line before 503.
    for (const auto& [status, names] : m_other_status)
        lines.push_back("The data server answered HTTP " + std::to_string(status) + " for " +
                        name_list(names) + ".");
    if (!m_damaged.empty())
        lines.push_back(counted(m_damaged.size(), "file", "files") +
                        " arrived cut off or damaged from the data " + "server and " +
                        (m_damaged.size() == 1 ? "was" : "were") + " not used: " + name_list(m_damaged) +
                        ".");
    return lines;
}

std::string server_host_and_port(const std::string& address) {
    std::string text = trim(address);
    std::string lower = to_lower(text);
    // Matching the lowered copy drops a scheme typed in capitals too. At most one of the two can
    // match, as they differ in the fifth character, so text is cut once at most.
    for (const char* scheme : {"http://", "https://"})
        if (lower.rfind(scheme, 0) == 0) text = text.substr(std::string(scheme).size());
    // The path has to go before the "@" is looked for, or an "@" inside the path would be taken
    // for the end of the user information.
    text = text.substr(0, text.find_first_of("/\\"));
    // Any user information before the host is not shown.
    std::size_t at = text.rfind('@');
    if (at != std::string::npos) text = text.substr(at + 1);
    // An empty address stays empty instead of becoming ":80"; lines() words an empty server as no
    // address set.
    if (text.find(':') == std::string::npos && !text.empty()) text += ":80";
    return text;
}

} // namespace corvane
