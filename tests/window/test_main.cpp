// Runs the window's test classes in one application.
#include "tests/window/config_window_test.h"
#include "tests/window/data_status_window_test.h"
#include "tests/window/help_window_test.h"
#include "tests/window/qt_platform_test.h"
#include "tests/window/usability_test.h"
#ifndef _WIN32
#include "tests/window/scheduled_runs_test.h"
#endif
#include "tests/window/window_test.h"

#include <QApplication>
#include <QStringList>
#include <QTest>

#include <cstdlib>

namespace {

// Runs one test class. With CORVANE_QTTEST_OUTPUT_DIR set, each class writes its report to a file
// of its own there (scripts/windows-test.sh reads them: under wine QtTest's standard output does
// not reach a pipe).
int run(QObject& tests, int argc, char** argv) {
    const char* directory = std::getenv("CORVANE_QTTEST_OUTPUT_DIR");
    if (!directory || !*directory) return QTest::qExec(&tests, argc, argv);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    arguments << QStringLiteral("-o")
              << QString::fromLocal8Bit(directory) + QLatin1Char('/') +
                     QString::fromLatin1(tests.metaObject()->className())
                         .replace(QStringLiteral("::"), QStringLiteral("-")) +
                     QStringLiteral(".txt,txt");
    return QTest::qExec(&tests, arguments);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failures = 0;
    {
        corvane::test::WindowTest window;
        failures += run(window, argc, argv);
    }
    {
        corvane::test::HelpWindowTest help;
        failures += run(help, argc, argv);
    }
    {
        corvane::test::DataStatusWindowTest status;
        failures += run(status, argc, argv);
    }
    {
        corvane::test::ConfigWindowTest config;
        failures += run(config, argc, argv);
    }
    {
        corvane::test::UsabilityTest usability;
        failures += run(usability, argc, argv);
    }
#ifndef _WIN32
    // Windows: skipped, see tests/CMakeLists.txt (systemd user timers and crontab).
    {
        corvane::test::ScheduledRunsTest scheduled;
        failures += run(scheduled, argc, argv);
    }
#endif
    {
        corvane::test::QtPlatformTest platform;
        failures += run(platform, argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
