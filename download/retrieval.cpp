// Fetching one file from the data server into the Base directory.
#include "form/form1.h"

#include "base/number_text.h"
#include "base/utf8_path.h"
#include "download/body_check.h"
#include "download/transfers_ahead.h"

#include <cctype>
#include <filesystem>

namespace corvane {

namespace {

// The remote name as URL path segments: a backslash counts as a slash, empty segments are
// dropped, and every character outside the unreserved set is percent-encoded.
std::string encoded_remote_path(const std::string& remote_name) {
    static const char* hex = "0123456789ABCDEF";
    std::string path, segment;
    auto flush = [&] {
        if (segment.empty()) return;
        if (!path.empty()) path += '/';
        path += segment;
        segment.clear();
    };
    for (unsigned char c : remote_name) {
        if (c == '/' || c == '\\') {
            flush();
        } else if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            segment += static_cast<char>(c);
        } else {
            segment += '%';
            segment += hex[c >> 4];
            segment += hex[c & 15];
        }
    }
    flush();
    return path;
}

// Whether a failed fetch may succeed when asked again.
bool may_pass(const AppError& e) {
    switch (e.number()) {
    case err::RequestTimedOut:
    case err::CannotConnect:
    case err::TransferFailed:
        return true;
    case err::HttpStatus:
        return e.http_status() >= 500 || e.http_status() == 408 || e.http_status() == 429;
    case err::BadBody:
        return e.cut();
    default:
        return false;
    }
}

// Whether a failed fetch had no answer of the server at all.
bool had_no_answer(const AppError& e) {
    return e.number() == err::RequestTimedOut || e.number() == err::CannotConnect;
}

// Whether the server answered the failed fetch (with a status or a body).
bool was_answered(const AppError& e) {
    return e.number() == err::HttpStatus || e.number() == err::BadBody;
}

// The pause a server asked for with its answer (a 429 or a 503 with Retry-After), else below 0.
double asked_pause(const AppError& e) {
    if (e.number() != err::HttpStatus || (e.http_status() != 429 && e.http_status() != 503)) return -1;
    return e.retry_after_seconds();
}

AppError unusable_body(const std::string& remote_name, const std::string& reason, bool cut) {
    AppError refused(err::BadBody, "The data server sent an unusable " + remote_name + ": " + reason);
    refused.set_cut(cut);
    return refused;
}

} // namespace

std::optional<HttpRequest> Form1::DataServerRequest(const std::string& remote_name) {
    // Without a server address the path would start with the data set's folder: nothing to ask.
    if (DownloadURLPath.empty() || DownloadURLPath.front() == '/') return std::nullopt;
    HttpRequest request;
    std::string base_url = DownloadURLPath;
    std::string lower = to_lower(base_url);
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) base_url = "http://" + base_url;
    if (!base_url.empty() && base_url.back() != '/') base_url += '/';
    request.url = base_url + encoded_remote_path(remote_name);
    request.user = UserName.text();
    request.password = Password.text();
    request.timeout_seconds = RequestTimeoutSeconds;
    if (ServerSilent) request.first_byte_seconds = SilentServerFirstByteSeconds;
    return request;
}

Form1::ServerWait::ServerWait(Form1& form, const std::string& what)
    : m_form(form), m_outermost(form.WaitingFor.empty()) {
    if (!m_outermost) return;
    m_form.WaitingFor = what;
    if (m_form.on_waiting_change) m_form.on_waiting_change();
}

Form1::ServerWait::~ServerWait() {
    if (!m_outermost) return;
    m_form.WaitingFor.clear();
    try {
        if (m_form.on_waiting_change) m_form.on_waiting_change();
    } catch (...) {
        // Showing that the wait is over cannot undo the request's outcome.
    }
}

void Form1::ClickButton(Button& button) {
    const bool exit_button = button.name().rfind("Exit", 0) == 0;
    if (WaitingFor.empty() || exit_button || !button.enabled()) {
        button.click();
        return;
    }
    for (Button* waiting : ClicksWaiting)
        if (waiting == &button) return;
    WriteLog("ClickButton " + button.name() + " waits for " + WaitingFor, PeriodName);
    ClicksWaiting.push_back(&button);
}

void Form1::RunWaitingClicks() {
    while (WaitingFor.empty() && !ClicksWaiting.empty()) {
        Button* button = ClicksWaiting.front();
        ClicksWaiting.erase(ClicksWaiting.begin());
        try {
            button->click();
        } catch (const AppError& e) {
            ReportActionError(button->name() + "_Click", e.number(), e.description());
        } catch (const std::exception& e) {
            ReportActionError(button->name() + "_Click", 0, e.what());
        }
    }
}

 void Form1::RetrieveDataFile(const std::string& remote_name, const std::string& local_name) {
     WriteLog("RetrieveDataFile", PeriodName);
    // Outside a run the user is working the window: it shows what it waits for.
    std::optional<ServerWait> wait;
    if (!RunInProgress) wait.emplace(*this, remote_name + " from the data server");
    GetFileCount = to_int16(GetFileCount + 1);

    std::optional<HttpRequest> request = DataServerRequest(remote_name);
    if (!request)
        throw AppError(err::CannotConnect, "Unable to connect to the data server: no server address is set");

    std::string base_directory = PathToDataFiles.text() + "Base";
    std::error_code ec;
    std::filesystem::create_directories(path_of(base_directory), ec);
    std::string stored_name = local_name;
    for (char& c : stored_name)
        if (c == '\\') c = kSep;
    std::string local_path = base_directory + kSep + stored_name;
    CheckedBaseFiles.erase(local_path);

    // A failure that may pass (no connection, a time-out, a cut body, the server's own error) is
    // tried again, as many times as the Retries box says, after a short pause; the last failure is
    // the call's. A refused login, a missing file or a body that is not the file asked for is final.
    // Once a fetch has used up its retries on such a failure, the server is taken to be away: the
    // next files are asked for once each, until one arrives, so that a run against a server that is
    // down takes no longer than without retries. When the last failure had no answer at all (a
    // time-out, no connection), the next requests, those begun ahead included, wait only a few
    // seconds for the server's first answer byte, until it answers again (an answer begun ahead that
    // came before the silence does not count): a server that has stopped answering costs each
    // further file seconds, not the whole time-out. A server that asks to be asked again later (429
    // or 503 with Retry-After) is given the pause it asks for, up to a minute; a longer one is not
    // waited for, and the failure stands.
    const int retries = ServerAway ? 0 : RetryCount();
    for (int attempt = 0;; ++attempt) {
        try {
            FetchOnce(*request, remote_name, stored_name, local_path, attempt == 0);
            ServerAway = false;
            if (LastFetchAnsweredAt >= ServerSilentSince) ServerSilent = false;
            return;
        } catch (const AppError& e) {
            if (was_answered(e) && LastFetchAnsweredAt >= ServerSilentSince) ServerSilent = false;
            if (!may_pass(e)) throw;
            if (attempt >= retries) {
                if (retries > 0) {
                    ServerAway = true;
                    WriteLog("RetrieveDataFile - every retry failed; the next files are asked for once until one "
                             "arrives",
                             PeriodName);
                }
                if (had_no_answer(e) && !ServerSilent) {
                    ServerSilent = true;
                    ServerSilentSince = std::chrono::steady_clock::now();
                    // The requests begun ahead meanwhile were sent with the whole time-out.
                    platform.http.limit_first_byte_wait(SilentServerFirstByteSeconds);
                    WriteLog("RetrieveDataFile - the data server did not answer; the next requests wait" +
                                 NumberText(SilentServerFirstByteSeconds) +
                                 " seconds for its answer until it answers again",
                             PeriodName);
                }
                throw;
            }
            const double asked = asked_pause(e);
            if (asked > kLongestAskedPauseSeconds) {
                WriteLog("RetrieveDataFile - " + remote_name +
                             " - the data server asks to be asked again in" + NumberText(asked) +
                             " seconds (Retry-After), more than a minute: not retried",
                         PeriodName);
                throw;
            }
            WriteLog(
                "RetrieveDataFile retry " + std::to_string(attempt + 1) + " of " + std::to_string(retries) +
                    " - " + remote_name + " - " + e.description() +
                    (asked >= 0 ? " - after the" + NumberText(asked) + " seconds the server asks for" : ""),
                PeriodName);
            PauseSeconds(asked >= 0 ? asked : RetryPauseSeconds);
        }
    }
}

int Form1::RetryCount() const {
    double number = leading_number(RetryNumber.text());
    if (!(number >= 1)) return 0;
    return number > kMostRetries ? kMostRetries : static_cast<int>(number);
}

void Form1::FetchOnce(const HttpRequest& request, const std::string& remote_name, const std::string& stored_name,
                      const std::string& local_path, bool may_take_ahead) {
    // The body goes into a temporary file beside the stored one, converted and checked while it
    // streams; it replaces the stored file only when complete and what it claims to be. A fetch
    // begun ahead has been doing that already: it is waited for here, in its turn.
    std::unique_ptr<TransfersAhead::Fetch> fetch =
        TransfersInFlight && may_take_ahead ? TransfersInFlight->take(request.url, local_path) : nullptr;
    if (!fetch) {
        fetch = std::make_unique<TransfersAhead::Fetch>();
        fetch->file = std::make_unique<AtomicTextFile>(local_path);
        fetch->check = std::make_unique<BodyCheck>(body_kind_of(stored_name));
        TransfersAhead::Fetch* sink = fetch.get();
        fetch->id = platform.http.begin(
            request, [sink](const char* data, std::size_t size) { sink->file->write(sink->check->add(data, size)); });
    }
    AtomicTextFile& file = *fetch->file;
    BodyCheck& check = *fetch->check;
    HttpResponse response;
    LastFetchAnsweredAt = {};
    try {
        try {
            response = platform.http.wait(fetch->id);
            LastFetchFramed = response.framed;
            LastFetchAnsweredAt = response.answered_at;
        } catch (const BodyRefused& refused) {
            // The body check stopped the transfer at what is not the file asked for; nothing more of
            // it was written.
            platform.http.cancel(fetch->id);
            throw unusable_body(remote_name, refused.what(), false);
        } catch (...) {
            // A failed wait has ended the transfer; one that did not start its wait is stopped here.
            platform.http.cancel(fetch->id);
            throw;
        }
        if (response.status < 200 || response.status > 299) {
            AppError status(err::HttpStatus, "The data server answered HTTP status " +
                                                 std::to_string(response.status) + " for " + remote_name);
            if (response.retry_after_seconds) status.set_retry_after_seconds(*response.retry_after_seconds);
            throw status;
        }
        BodyCheck::Verdict verdict = check.finish(response.framed);
        if (!verdict.accepted) throw unusable_body(remote_name, verdict.reason, verdict.cut);
        file.write(verdict.tail);
    } catch (AppError& e) {
        // What was asked for and how the server answered, for the reasons the user is given.
        if (e.remote_name().empty()) e.set_retrieval(remote_name, response.status);
        throw;
    }
    // A Base copy can be fetched again: the sync at the end of the period makes it durable.
    file.commit(Durability::Deferred);
    if (body_kind_of(stored_name) == BodyKind::DataFile) CheckedBaseFiles.insert(local_path);
}

} // namespace corvane
