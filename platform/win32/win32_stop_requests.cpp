// Stop requests on Windows: the console's Ctrl+C, Ctrl+Break, close and shut-down events, taken by a
// console control handler and handed to a waiting thread.
#include "platform/stop_requests.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>

namespace corvane {

namespace {

std::mutex g_mutex;
std::condition_variable g_wake;
bool g_requested = false;

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
        std::lock_guard lock(g_mutex);
        g_requested = true;
        g_wake.notify_all();
        return TRUE;
    }
    default:
        return FALSE;
    }
}

} // namespace

StopRequests::StopRequests(std::function<void()> on_stop) {
    {
        std::lock_guard lock(g_mutex);
        g_requested = false;
    }
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
    m_waiter = std::thread([this, on_stop = std::move(on_stop)] {
        std::unique_lock lock(g_mutex);
        g_wake.wait(lock, [this] { return g_requested || m_ending; });
        const bool requested = g_requested && !m_ending;
        lock.unlock();
        if (requested) on_stop();
    });
}

StopRequests::~StopRequests() {
    ::SetConsoleCtrlHandler(on_console_event, FALSE);
    {
        std::lock_guard lock(g_mutex);
        m_ending = true;
        g_wake.notify_all();
    }
    m_waiter.join();
}

} // namespace corvane
