// The window's event processing for the program's waits.
#include "platform/qt/qt_event_pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace corvane {

namespace {
// A timer of whole milliseconds may end late, by more when the machine is busy; it is given this
// much less than the wait.
constexpr double kTimerLateMs = 2.0;
// The rest of a wait goes in sleeps of at most kFinalStep; its last kFinalSpin are spent checking
// the clock between pending events, since a sleeping thread may wake late.
constexpr std::chrono::microseconds kFinalStep{100};
constexpr std::chrono::microseconds kFinalSpin{200};
} // namespace

void QtEventPump::process_pending() {
    QCoreApplication::processEvents();
}

void QtEventPump::process_for(double seconds) {
    if (!(seconds > 0)) {
        process_pending();
        return;
    }
    using Clock = std::chrono::steady_clock;
    const double capped = seconds > 1e6 ? 1e6 : seconds;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(capped));
    // The whole milliseconds that end before the deadline pass in a local event loop that a timer
    // ends, so the wait sleeps between events.
    const double ms = std::floor(capped * 1000.0 - kTimerLateMs);
    if (ms >= 1) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(ms > 1e9 ? 1000000000 : static_cast<int>(ms));
        loop.exec();
    }
    // The rest: pending events between short sleeps, until the deadline. The sleeps of this thread
    // end when asked, not up to the system's usual 50 microseconds later.
#ifdef __linux__
    static const bool precise_sleeps = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)precise_sleeps;
#endif
    // Events are processed while there is time for them: a round of events that took longer than
    // the rest of the wait is not started, so that it cannot make the wait end late.
    Clock::duration pump_time{0};
    for (;;) {
        Clock::time_point now = Clock::now();
        if (now >= deadline) return;
        if (deadline - now > pump_time) {
            process_pending();
            const Clock::time_point after = Clock::now();
            pump_time = after - now;
            now = after;
            if (now >= deadline) return;
        }
        const Clock::duration left = deadline - now;
        if (left > kFinalSpin) {
            const Clock::duration sleep = left - kFinalSpin;
            std::this_thread::sleep_for(sleep < kFinalStep ? sleep : Clock::duration(kFinalStep));
        }
    }
}

} // namespace corvane
