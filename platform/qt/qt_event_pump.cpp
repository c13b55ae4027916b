// The window's event processing for the program's waits.
#include "platform/qt/qt_event_pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cmath>

namespace corvane {

void QtEventPump::process_pending() { QCoreApplication::processEvents(); }

void QtEventPump::process_for(double seconds) {
    if (!(seconds > 0)) {
        process_pending();
        return;
    }
    // Rounded up, so that the wait never ends before the time asked for.
    double ms = std::ceil(seconds * 1000.0);
    int interval = ms > 1e9 ? 1000000000 : static_cast<int>(ms);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(interval);
    loop.exec();
}

} // namespace corvane
