// The program's one error type: a number and a description, numbered as the log lines expect.
#pragma once

#include <stdexcept>
#include <string>

namespace corvane {

namespace err {
constexpr int InvalidCall = 5;
constexpr int Overflow = 6;
constexpr int TypeMismatch = 13;
constexpr int BadFileName = 52;
constexpr int FileNotFound = 53;
constexpr int DeviceIo = 57;
constexpr int InputPastEnd = 62;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;
constexpr int RequestTimedOut = 35761;
constexpr int CannotConnect = 35754;
constexpr int HttpStatus = 35755;
constexpr int TransferFailed = 35756;
// A fetched file that is not what its name says (an error page, an empty or cut-off body).
constexpr int BadBody = 35757;
// A name that must not become part of a file name.
constexpr int RefusedName = 35758;
// A rebuilt data file that would end before the one it replaces.
constexpr int HistoryShortened = 35759;
} // namespace err

class AppError : public std::runtime_error {
public:
    AppError(int number, const std::string& description)
        : std::runtime_error(description), m_number(number), m_description(description) {}
    int number() const { return m_number; }
    const std::string& description() const { return m_description; }
    // For a failed fetch from the data server: the file asked for and the HTTP status it was answered
    // with (0 when no answer came).
    const std::string& remote_name() const { return m_remote_name; }
    long http_status() const { return m_http_status; }
    void set_retrieval(const std::string& remote_name, long http_status) {
        m_remote_name = remote_name;
        m_http_status = http_status;
    }
    // For an HTTP status: the seconds the server asked to wait before asking again (its Retry-After
    // header), or below 0 when it asked nothing.
    double retry_after_seconds() const { return m_retry_after_seconds; }
    void set_retry_after_seconds(double seconds) { m_retry_after_seconds = seconds; }
    // A body refused because its connection closed in the middle of it.
    bool cut() const { return m_cut; }
    void set_cut(bool cut) { m_cut = cut; }

private:
    int m_number;
    std::string m_description;
    std::string m_remote_name;
    long m_http_status = 0;
    double m_retry_after_seconds = -1;
    bool m_cut = false;
};

} // namespace corvane
