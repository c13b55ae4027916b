// The real Qt platform implementations: message boxes, the event pump, the clock and the formats.
#include "tests/window/qt_platform_test.h"

#include "form/form1.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_event_pump.h"
#include "platform/qt/qt_regional_formats.h"
#include "platform/qt/system_clock.h"
#include "tests/support/scripted_platform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace corvane::test {

namespace {

// Drives the Qt-backed dialogs, event pump, clock and formats for real and compares what they show
// or return with fixed expectations. The message box call blocks until its box closes, so those
// tests first arm a polling timer, which copies the box into a SeenBox and then presses a button
// or key to let the call return. The pause tests hand the real pump and clock to a Form1 whose
// other services come from TestPlatform, and measure the time that passes. The remaining tests
// call one object directly and need no helper.
struct SeenBox {
    QString text, title;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Stays false until a box was really on screen, so an answer given without showing one fails
    // the test.
    bool seen = false;
};

// Waits for the modal box, records it and lets `answer` act on it.
void answer_box(SeenBox& seen, std::function<void(QMessageBox*)> answer) {
    // On the heap because this function returns before the box opens; the timer has to live on
    // into the modal loop that the caller starts next.
    auto* poll = new QTimer;
    poll->setInterval(10);
    // The answer is copied into the lambda, but `seen` is held by reference and must outlive the
    // box.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Ticks that come before the box is up do nothing, and the next one tries again 10 ms
        // later.
        if (!box || !box->isVisible()) return;
        seen.seen = true;
        seen.text = box->text();
        seen.title = box->windowTitle();
        seen.buttons = box->standardButtons();
        seen.icon = box->icon();
        // Stopped before answering, so that no later tick answers twice. The timer is still
        // emitting its signal here, so it may only be deleted later, from the event loop.
        poll->stop();
        poll->deleteLater();
        answer(box);
    });
    poll->start();
}

// `button()` returns null for a button the box doesn't have, so `which` must be among those shown.
void press(QMessageBox* box, QMessageBox::StandardButton which) { box->button(which)->click(); }

} // namespace

void QtPlatformTest::message_box_shows_text_title_buttons_and_icon_and_returns_the_answer() {
    QtDialogs dialogs;
    struct Case {
        Buttons buttons;
        Icon icon;
        QMessageBox::StandardButton pressed;
        Answer expected;
        QMessageBox::StandardButtons shown;
        QMessageBox::Icon shown_icon;
    };
    // The first two rows differ only in the button pressed, which proves that the answer follows
    // the click and not the set of buttons.
    const Case cases[] = {
        {Buttons::YesNoCancel, Icon::Question, QMessageBox::No, Answer::No,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question},
        {Buttons::YesNoCancel, Icon::Question, QMessageBox::Cancel, Answer::Cancel,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question},
        {Buttons::YesNo, Icon::Exclamation, QMessageBox::Yes, Answer::Yes, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::Warning},
        {Buttons::OK, Icon::Critical, QMessageBox::Ok, Answer::OK, QMessageBox::Ok, QMessageBox::Critical},
        {Buttons::OK, Icon::Information, QMessageBox::Ok, Answer::OK, QMessageBox::Ok, QMessageBox::Information},
        {Buttons::OK, Icon::None, QMessageBox::Ok, Answer::OK, QMessageBox::Ok, QMessageBox::NoIcon},
    };
    for (const Case& c : cases) {
        SeenBox seen;
        // Must be armed before the call below, which doesn't return while the box is open.
        answer_box(seen, [&c](QMessageBox* box) { press(box, c.pressed); });
        // The lone \r has to arrive as \n, and <1> has to come through unescaped.
        Answer answer = dialogs.message_box("Download complete.\rElapsed <1> minute", "CorvaneSync", c.buttons, c.icon);
        QVERIFY(seen.seen);
        QCOMPARE(answer, c.expected);
        QCOMPARE(seen.text, QStringLiteral("Download complete.\nElapsed <1> minute"));
        QCOMPARE(seen.title, QStringLiteral("CorvaneSync"));
        QCOMPARE(seen.buttons, c.shown);
        QCOMPARE(seen.icon, c.shown_icon);
    }
}

void QtPlatformTest::message_box_closed_without_a_button_answers_like_its_escape() {
    QtDialogs dialogs;
    struct Case {
        Buttons buttons;
        Answer expected;
    };
    // Escape picks Cancel where there is one, No in a Yes/No box, and OK where it is the only
    // button.
    for (const Case& c : {Case{Buttons::YesNoCancel, Answer::Cancel}, Case{Buttons::YesNo, Answer::No},
                          Case{Buttons::OK, Answer::OK}}) {
        SeenBox seen;
        answer_box(seen, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        QCOMPARE(dialogs.message_box("Save CorvaneSync settings before closing?", "Save Dialog", c.buttons,
                                     Icon::Question),
                 c.expected);
        QVERIFY(seen.seen);
    }
}

void QtPlatformTest::line_breaks_of_the_program_become_qt_line_breaks() {
    struct Case {
        const char* text;
        const char* shown;
    };
    // A plain swap of each \r for \n would turn "a\r\nb" into two breaks; the pair must give one,
    // while "\r\r" must keep both.
    const Case cases[] = {{"a\rb", "a\nb"}, {"a\r\nb", "a\nb"}, {"a\r\rb", "a\n\nb"}, {"a\nb", "a\nb"},
                          {"end\r", "end\n"}, {"", ""},         {"plain", "plain"}};
    for (const Case& c : cases) QCOMPARE(with_qt_line_breaks(c.text), std::string(c.shown));
}

void QtPlatformTest::event_pump_waits_the_time_asked_and_handles_events_meanwhile() {
    QtEventPump pump;
    bool fired = false;
    // Due at 50 ms, well inside the 250 ms wait, so it can only have fired if the pump handles
    // events while it waits.
    QTimer::singleShot(50, qApp, [&] { fired = true; });
    QElapsedTimer elapsed;
    elapsed.start();
    pump.process_for(0.25);
    QVERIFY(elapsed.elapsed() >= 250);
    // The upper bound is loose to allow for a busy machine; the lower one is exact.
    QVERIFY(elapsed.elapsed() < 2000);
    QVERIFY(fired);

    bool posted = false;
    QTimer::singleShot(0, qApp, [&] { posted = true; });
    // Even a wait of zero must handle the events that are already due.
    pump.process_for(0);
    QVERIFY(posted);
}

namespace {

// The CPU time the process has used. (std::clock counts the time since the start on Windows.)
double process_cpu_seconds() {
#ifdef _WIN32
    FILETIME created, ended, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
    auto seconds = [](const FILETIME& t) {
        // A FILETIME counts units of 100 ns in two 32-bit halves. With a high half of 0 and a low
        // half of 2,500,000 this gives 0.25 s.
        return double((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    // Kernel time is included, so a wait that spins on system calls shows up too.
    return seconds(kernel) + seconds(user);
#else
    return double(std::clock()) / CLOCKS_PER_SEC;
#endif
}

} // namespace

void QtPlatformTest::pause_seconds_with_the_real_pump_and_clock() {
    TestPlatform tp;
    QtEventPump pump;
    SystemClock clock;
    Platform platform{tp.dialogs, pump, clock, tp.formats, tp.secrets, tp.http, tp.processes, tp.urls, tp.ending, tp.console, tp.lock};
    Form1 form(platform, "/nonexistent/Feedlet");
    // A wait keeps no core busy: the process's CPU time stays far below the time waited.
    const double cpu_before = process_cpu_seconds();
    QElapsedTimer elapsed;
    elapsed.start();
    form.PauseSeconds(0.3);
    QVERIFY(elapsed.elapsed() >= 300);
    double cpu_seconds = process_cpu_seconds() - cpu_before;
    // Half of the time waited: a loop spinning for the whole 0.3 s would use about 0.3 s of CPU
    // and fail.
    QVERIFY2(cpu_seconds < 0.15, qPrintable(QString::number(cpu_seconds)));
}

void QtPlatformTest::short_pauses_last_the_time_asked_within_a_fraction_of_a_millisecond() {
    TestPlatform tp;
    QtEventPump pump;
    SystemClock clock;
    Platform platform{tp.dialogs, pump, clock, tp.formats, tp.secrets, tp.http, tp.processes, tp.urls, tp.ending, tp.console, tp.lock};
    Form1 form(platform, "/nonexistent/Feedlet");
    // The run's pause before each issue: never shorter than asked, and on average less than
    // 0.4 ms longer (a wait rounded up to whole milliseconds would last 3 ms).
    constexpr int kPauses = 200;
    // `shortest` starts at a full second, far above the 2.5 ms asked, so that the first pause
    // replaces it.
    double shortest = 1, total = 0;
    for (int i = 0; i < kPauses; ++i) {
        double start = clock.monotonic_seconds();
        form.PauseSeconds(0.0025);
        double lasted = clock.monotonic_seconds() - start;
        shortest = std::min(shortest, lasted);
        total += lasted;
    }
    double average_ms = total / kPauses * 1000;
    qInfo("PauseSeconds(0.0025): average %.3f ms, shortest %.3f ms", average_ms, shortest * 1000);
    QVERIFY2(shortest >= 0.0025, qPrintable(QString::number(shortest * 1000)));
    // The upper limit applies to the average, so one late wake-up doesn't fail the test: a single
    // pause of 20 ms adds only about 0.09 ms over 200 pauses.
    QVERIFY2(average_ms < 2.9, qPrintable(QString::number(average_ms)));
    // Events still run during such a wait.
    bool fired = false;
    QTimer::singleShot(0, qApp, [&] { fired = true; });
    form.PauseSeconds(0.0025);
    QVERIFY(fired);
}

void QtPlatformTest::regional_formats_in_the_c_locale() {
    // The test runs with LC_ALL=C, whose formats are English.
    QtRegionalFormats formats;
    DateTime t;
    t.year = 2024, t.month = 3, t.day = 9, t.hour = 21, t.minute = 5, t.second = 7;
    QCOMPARE(formats.time_of_day(t), std::string("9:05:07 PM"));
    // Hours 0 and 12 both read as 12 and differ only in AM and PM.
    t.hour = 0;
    QCOMPARE(formats.time_of_day(t), std::string("12:05:07 AM"));
    t.hour = 12;
    QCOMPARE(formats.time_of_day(t), std::string("12:05:07 PM"));
    // The expected date comes from Qt's own system locale; the check after it keeps two empty
    // strings from passing as equal.
    QCOMPARE(formats.short_date(t), QLocale::system().toString(QDate(2024, 3, 9), QLocale::ShortFormat).toStdString());
    QVERIFY(!formats.short_date(t).empty());
    struct Case {
        double value;
        const char* text;
    };
    // 999.999 rounds up to a fourth digit before the point, so rounding has to come before the
    // thousands are grouped.
    const Case cases[] = {{1234567.891, "1,234,567.89"}, {0.5, "0.50"}, {-1234.5, "-1,234.50"}, {999.999, "1,000.00"},
                          {0, "0.00"}};
    for (const Case& c : cases) QCOMPARE(formats.fixed_two_decimals(c.value), std::string(c.text));
}

void QtPlatformTest::system_clock_agrees_with_itself() {
    SystemClock clock;
    double a = clock.monotonic_seconds();
    QTest::qWait(20);
    double b = clock.monotonic_seconds();
    // Asks for less than the 20 ms waited, which leaves room for coarse timers.
    QVERIFY(b - a >= 0.015);
    DateTime now = clock.now();
    double since_midnight = clock.seconds_since_midnight();
    // For 21:05:07 this is 75600 + 300 + 7 = 75907.
    double from_now = now.hour * 3600.0 + now.minute * 60.0 + now.second;
    // The two readings are a moment apart (or straddle midnight).
    QVERIFY(std::abs(since_midnight - from_now) < 2.0 || since_midnight < 2.0);
    // 86400 itself is excluded, since that moment is already 0 of the next day.
    QVERIFY(since_midnight >= 0 && since_midnight < 86400);
    QVERIFY(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
}

} // namespace corvane::test
