// HTTP GET with libcurl: one easy handle for the program's life (so that requests reuse the
// connection), Basic authentication, and the window's events processed while a request runs.
#pragma once

#include "platform/platform.h"

namespace corvane {

class CurlHttpClient : public HttpClient {
public:
    explicit CurlHttpClient(EventPump& events);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    HttpResponse get(const HttpRequest& request,
                     const std::function<void(const char* data, std::size_t size)>& on_body) override;

    // New connections that the last request opened (0 when it reused one).
    long last_new_connections() const { return m_new_connections; }

private:
    EventPump& m_events;
    void* m_easy = nullptr;
    void* m_multi = nullptr;
    long m_new_connections = 0;
};

} // namespace corvane
