// Requests from outside to end the program (SIGINT and SIGTERM on POSIX systems), taken on a thread
// of their own instead of ending the process where it stands. One implementation per system,
// chosen at build time (platform/posix/posix_stop_requests.cpp).
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace corvane {

class StopRequests {
  public:
    // Calls on_stop on a thread of its own when the first request comes. Made before the program
    // starts its other threads, which then leave the requests to this one.
    explicit StopRequests(std::function<void()> on_stop);
    // Stops waiting; on_stop is not called any more.
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

  private:
    std::atomic<bool> m_ending{false};
    std::thread m_waiter;
};

} // namespace corvane
