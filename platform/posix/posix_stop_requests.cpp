// Stop requests on POSIX systems: SIGINT and SIGTERM blocked in every thread and taken by sigwait.
#include "platform/stop_requests.h"

#include <pthread.h>
#include <signal.h>

namespace corvane {

namespace {

sigset_t stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

StopRequests::StopRequests(std::function<void()> on_stop) {
    const sigset_t signals = stop_signals();
    // Threads started from now on inherit the blocked signals, so that only sigwait takes them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    m_waiter = std::thread([this, signals, on_stop = std::move(on_stop)] {
        int received = 0;
        sigwait(&signals, &received);
        if (!m_ending) on_stop();
    });
}

StopRequests::~StopRequests() {
    // Ended otherwise than by a signal: wake the waiter so that it can be joined.
    m_ending = true;
    pthread_kill(m_waiter.native_handle(), SIGTERM);
    m_waiter.join();
}

} // namespace corvane
