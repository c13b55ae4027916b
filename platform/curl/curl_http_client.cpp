// HTTP GET with libcurl.
#include "platform/curl/curl_http_client.h"

#include "base/app_error.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <curl/curl.h>
#include <exception>
#include <string>
#include <string_view>

namespace corvane {

struct CurlHttpClient::Transfer {
    CURL* easy = nullptr;
    HttpClient::BodySink on_body;
    std::exception_ptr failure;
    // Whether the headers of the final response announce a length or chunked encoding.
    bool has_length = false;
    bool chunked = false;
    // The status of the response being received, from its status line (0 before one came).
    long status = 0;
    // The final response's Retry-After, in seconds from when it came; below 0 when it had none.
    double retry_after = -1;
    // Whether any of the server's answer has come, and when the request fails without one.
    bool answered = false;
    std::chrono::steady_clock::time_point answered_at;
    double first_byte_seconds = 0;
    std::chrono::steady_clock::time_point begun;
    std::chrono::steady_clock::time_point first_byte_deadline;
    // Stopped because no answer came in time.
    bool no_answer = false;
    bool done = false;
    CURLcode result = CURLE_OK;
};

namespace {

using Transfer = CurlHttpClient::Transfer;

void set_first_byte_wait(Transfer& transfer, double seconds) {
    transfer.first_byte_seconds = seconds > 0 ? seconds : 0;
    transfer.first_byte_deadline =
        transfer.begun + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(transfer.first_byte_seconds));
}

bool starts_with_letters(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// A Retry-After value: seconds, or an HTTP date; below 0 when it is neither.
double retry_after_seconds(std::string_view value) {
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
        value.remove_prefix(1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
        value.remove_suffix(1);
    if (value.empty()) return -1;
    const std::string text(value);
    bool digits = true;
    for (char c : text)
        digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits) return std::strtod(text.c_str(), nullptr);
    const std::time_t when = curl_getdate(text.c_str(), nullptr);
    if (when == -1) return -1;
    const double seconds = std::difftime(when, std::time(nullptr));
    return seconds > 0 ? seconds : 0;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    if (!transfer->answered) transfer->answered_at = std::chrono::steady_clock::now();
    transfer->answered = true;
    std::string_view line(data, size * count);
    if (starts_with_letters(line, "http/")) {
        // A new response (after an interim one): only its own headers count.
        transfer->has_length = false;
        transfer->chunked = false;
        transfer->retry_after = -1;
        const std::size_t space = line.find(' ');
        transfer->status = space == std::string_view::npos
                               ? 0
                               : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    } else if (starts_with_letters(line, "retry-after:")) {
        transfer->retry_after = retry_after_seconds(line.substr(12));
    } else if (starts_with_letters(line, "content-length:")) {
        transfer->has_length = true;
    } else if (starts_with_letters(line, "transfer-encoding:")) {
        std::string value(line.substr(18));
        for (char& c : value)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (value.find("chunked") != std::string::npos) transfer->chunked = true;
    }
    return size * count;
}

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    // The page a server sends with an error status is no content of the file asked for.
    if (transfer->status < 200 || transfer->status > 299) return size * count;
    try {
        transfer->on_body(data, size * count);
    } catch (...) {
        transfer->failure = std::current_exception();
        return 0; // stops the transfer
    }
    return size * count;
}

void check(CURLcode code, const char* what) {
    if (code != CURLE_OK)
        throw AppError(err::TransferFailed,
                       std::string("HTTP client set-up failed (") + what + "): " + curl_easy_strerror(code));
}

// Seconds as a log line shows them: 3, or 0.5.
std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

struct GlobalInit {
    GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

} // namespace

CurlHttpClient::CurlHttpClient(EventPump& events) : m_events(events) {
    static GlobalInit init;
    m_multi = curl_multi_init();
    if (!m_multi) throw AppError(err::TransferFailed, "HTTP client could not be created");
    // Several requests to one server share one HTTP/2 connection where it offers one.
    curl_multi_setopt(static_cast<CURLM*>(m_multi), CURLMOPT_PIPELINING,
                      static_cast<long>(CURLPIPE_MULTIPLEX));
}

CurlHttpClient::~CurlHttpClient() {
    cancel_all();
    curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

HttpClient::TransferId CurlHttpClient::begin(const HttpRequest& request, BodySink on_body) {
    auto transfer = std::make_unique<Transfer>();
    transfer->on_body = std::move(on_body);
    // The first-byte time runs from here, for a transfer begun ahead as for one waited for at once.
    transfer->begun = std::chrono::steady_clock::now();
    set_first_byte_wait(*transfer, request.first_byte_seconds);
    transfer->easy = curl_easy_init();
    if (!transfer->easy) throw AppError(err::TransferFailed, "HTTP client could not be created");
    CURL* easy = transfer->easy;
    struct Cleanup {
        CURL* easy;
        ~Cleanup() {
            if (easy) curl_easy_cleanup(easy);
        }
    } cleanup{easy};
    long timeout = request.timeout_seconds < 1 ? 1 : static_cast<long>(request.timeout_seconds);

    check(curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()), "address");
    check(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"), "protocols");
    check(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L), "method");
    check(curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)), "authentication");
    check(curl_easy_setopt(easy, CURLOPT_USERNAME, request.user.c_str()), "user name");
    check(curl_easy_setopt(easy, CURLOPT_PASSWORD, request.password.c_str()), "password");
    check(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_data), "body");
    check(curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get()), "body");
    check(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header), "headers");
    check(curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get()), "headers");
    check(curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get()), "transfer");
    // The data files are plain text: a compressed answer is a fraction of the bytes. libcurl decodes
    // it, so that the callers see the body as the server's file holds it.
    check(curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate"), "encoding");
    // A second request waits for a connection in use to come free, or for the HTTP/2 connection,
    // rather than opening one more.
    check(curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L), "connection");
    // The server must answer within the time-out, and a transfer slower than 1 KB/s for that long
    // (a stalled or trickling body) fails.
    check(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, timeout), "time-out");
    check(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1024L), "time-out");
    check(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, timeout), "time-out");
    check(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L), "signals");

    if (curl_multi_add_handle(static_cast<CURLM*>(m_multi), easy) != CURLM_OK)
        throw AppError(err::TransferFailed, "HTTP client set-up failed (transfer)");
    cleanup.easy = nullptr;
    TransferId id = m_next_id++;
    m_transfers.emplace(id, std::move(transfer));
    // Sends the request at once, so that it is on its way while the caller goes on.
    int running = 0;
    curl_multi_perform(static_cast<CURLM*>(m_multi), &running);
    collect_finished();
    return id;
}

void CurlHttpClient::collect_finished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(static_cast<CURLM*>(m_multi), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        void* owner = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
        auto* transfer = static_cast<Transfer*>(owner);
        transfer->result = message->data.result;
        transfer->done = true;
    }
}

void CurlHttpClient::stop_unanswered() {
    const auto now = std::chrono::steady_clock::now();
    for (auto& [id, transfer] : m_transfers) {
        if (transfer->done || transfer->answered || transfer->first_byte_seconds <= 0 ||
            now < transfer->first_byte_deadline)
            continue;
        // Its wait reports the time-out (a transfer begun ahead, when its turn comes).
        curl_multi_remove_handle(static_cast<CURLM*>(m_multi), transfer->easy);
        transfer->no_answer = true;
        transfer->done = true;
    }
}

void CurlHttpClient::limit_first_byte_wait(double seconds) {
    if (!(seconds > 0)) return;
    for (auto& [id, transfer] : m_transfers) {
        if (transfer->done || transfer->answered) continue;
        if (transfer->first_byte_seconds > 0 && transfer->first_byte_seconds <= seconds) continue;
        set_first_byte_wait(*transfer, seconds);
    }
    // Those past their new limit end at the next wait, which reports each in its turn.
}

void CurlHttpClient::cancel(TransferId id) {
    auto found = m_transfers.find(id);
    if (found == m_transfers.end()) return;
    curl_multi_remove_handle(static_cast<CURLM*>(m_multi), found->second->easy);
    curl_easy_cleanup(found->second->easy);
    m_transfers.erase(found);
}

void CurlHttpClient::cancel_all() {
    while (!m_transfers.empty())
        cancel(m_transfers.begin()->first);
}

HttpResponse CurlHttpClient::wait(TransferId id) {
    auto found = m_transfers.find(id);
    if (found == m_transfers.end()) throw AppError(err::TransferFailed, "Transfer failed: no such transfer");
    CURLM* multi = static_cast<CURLM*>(m_multi);
    Transfer* transfer = found->second.get();
    while (!transfer->done) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            transfer->result = CURLE_RECV_ERROR;
            break;
        }
        collect_finished();
        stop_unanswered();
        if (transfer->done) break;
        curl_multi_poll(multi, nullptr, 0, 50, nullptr);
        // Keeps the window painting and its buttons working while the request runs.
        m_events.process_pending();
        // An Exit from the window cancels everything before the program ends.
        found = m_transfers.find(id);
        if (found == m_transfers.end()) throw AppError(err::TransferFailed, "Transfer failed: cancelled");
    }
    CURL* easy = transfer->easy;
    std::unique_ptr<Transfer> owned = std::move(found->second);
    m_transfers.erase(found);
    curl_multi_remove_handle(multi, easy);
    struct Cleanup {
        CURL* easy;
        ~Cleanup() { curl_easy_cleanup(easy); }
    } cleanup{easy};

    long connects = 0;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
    m_new_connections = connects;

    CURLcode result = transfer->result;
    if (transfer->no_answer)
        throw AppError(err::RequestTimedOut,
                       "Request timed out: no answer came from the data server within " +
                           seconds_text(transfer->first_byte_seconds) + " seconds");
    if (transfer->failure) std::rethrow_exception(transfer->failure);
    switch (result) {
    case CURLE_OK:
        break;
    case CURLE_OPERATION_TIMEDOUT:
        throw AppError(err::RequestTimedOut, "Request timed out");
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
        throw AppError(err::CannotConnect,
                       std::string("Unable to connect to the data server: ") + curl_easy_strerror(result));
    default:
        throw AppError(err::TransferFailed, std::string("Transfer failed: ") + curl_easy_strerror(result));
    }
    HttpResponse response;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    response.framed = transfer->has_length || transfer->chunked;
    response.answered_at = transfer->answered_at;
    if (transfer->retry_after >= 0) response.retry_after_seconds = transfer->retry_after;
    return response;
}

} // namespace corvane
