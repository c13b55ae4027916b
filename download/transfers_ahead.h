// Fetches of Base copies begun before their turn: while one issue is merged, the requests of the
// next ones are already under way. Each body streams into its own temporary file and is checked as
// it arrives; the fetch in its turn picks it up, waits for its end and judges it as it would judge
// a fetch of its own, so that everything the user sees keeps the order of a run without them.
#pragma once

#include "files/text_files.h"
#include "download/body_check.h"
#include "platform/platform.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <set>
#include <string>

namespace corvane {

class TransfersAhead {
  public:
    struct Fetch {
        std::string url;
        std::string path; // the stored file it replaces
        std::unique_ptr<AtomicTextFile> file;
        std::unique_ptr<BodyCheck> check;
        HttpClient::TransferId id = 0;
        bool for_next_pass = false; // the next period's update file
    };

    // limit: the transfers at most in flight at once, counting the one waited for.
    TransfersAhead(HttpClient& http, std::size_t limit) : m_http(http), m_limit(limit) {}
    ~TransfersAhead() { cancel_all(); }
    TransfersAhead(const TransfersAhead&) = delete;
    TransfersAhead& operator=(const TransfersAhead&) = delete;

    bool has_room() const { return m_fetches.size() < m_limit; }
    std::size_t size() const { return m_fetches.size(); }
    // Starts the request; its body goes into a temporary file beside path. A temporary file that
    // cannot be made raises AppError (the fetch in its turn then meets the same failure).
    void begin(const HttpRequest& request, const std::string& path, BodyKind kind,
               bool for_next_pass = false);
    // The fetch begun for this address and stored file, or nothing. The fetches begun before it
    // are past their turn and are cancelled.
    std::unique_ptr<Fetch> take(const std::string& url, const std::string& path);
    void cancel_all();
    // Cancels the fetches of the pass that ends (what is left of them was not needed after all)
    // and ends its look-ahead; the next period's update file goes on.
    void end_pass();

    // The second reader of the period's list, a few issues ahead of the run's own, and the Base
    // copies it has passed (a file named twice is fetched ahead only once: its second fetch
    // depends on the first).
    std::unique_ptr<FieldReader> list;
    std::set<std::string> passed;

  private:
    HttpClient& m_http;
    std::size_t m_limit;
    std::deque<std::unique_ptr<Fetch>> m_fetches;
};

} // namespace corvane
