// HTTP GET with libcurl's multi interface: the transfers in flight share one connection pool (so
// that requests reuse kept-alive connections, or one HTTP/2 connection where the server offers it),
// Basic authentication, and the window's events processed while a request is waited for.
#pragma once

#include "platform/platform.h"

#include <map>
#include <memory>

namespace corvane {

class CurlHttpClient : public HttpClient {
  public:
    explicit CurlHttpClient(EventPump& events);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    TransferId begin(const HttpRequest& request, BodySink on_body) override;
    HttpResponse wait(TransferId id) override;
    void cancel(TransferId id) override;
    void cancel_all() override;
    void limit_first_byte_wait(double seconds) override;

    // New connections that the last waited-for request opened (0 when it reused one).
    long last_new_connections() const { return m_new_connections; }
    // Transfers begun and not yet waited for or cancelled.
    std::size_t transfers() const { return m_transfers.size(); }

    struct Transfer;

  private:
    void collect_finished();
    // Stops the transfers whose server has not begun to answer within their first-byte time.
    void stop_unanswered();
    EventPump& m_events;
    void* m_multi = nullptr;
    std::map<TransferId, std::unique_ptr<Transfer>> m_transfers;
    TransferId m_next_id = 1;
    long m_new_connections = 0;
};

} // namespace corvane
