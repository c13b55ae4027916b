// Runs the window's test classes in one application.
#include "tests/window/data_status_window_test.h"
#include "tests/window/help_window_test.h"
#include "tests/window/qt_platform_test.h"
#include "tests/window/usability_test.h"
#ifndef _WIN32
#include "tests/window/scheduled_runs_test.h"
#endif
#include "tests/window/window_test.h"

#include <QApplication>
#include <QTest>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failures = 0;
    {
        corvane::test::WindowTest window;
        failures += QTest::qExec(&window, argc, argv);
    }
    {
        corvane::test::HelpWindowTest help;
        failures += QTest::qExec(&help, argc, argv);
    }
    {
        corvane::test::DataStatusWindowTest status;
        failures += QTest::qExec(&status, argc, argv);
    }
    {
        corvane::test::UsabilityTest usability;
        failures += QTest::qExec(&usability, argc, argv);
    }
#ifndef _WIN32
    // Windows: skipped, see tests/CMakeLists.txt (systemd user timers and crontab).
    {
        corvane::test::ScheduledRunsTest scheduled;
        failures += QTest::qExec(&scheduled, argc, argv);
    }
#endif
    {
        corvane::test::QtPlatformTest platform;
        failures += QTest::qExec(&platform, argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
