// The Scheduled Runs page on the scripted platform, with the real command runner and stand-in
// systemctl and crontab programs on PATH that record how they were called.
#include "tests/window/scheduled_runs_test.h"

#include "app/qt/main_window.h"
#include "app/qt/model_list_widget.h"
#include "app/qt/model_tab_widget.h"
#include "history/run_history.h"
#include "platform/posix/posix_command_runner.h"
#include "schedules/schedule.h"
#include "tests/support/fixture.h"
#include "tests/window/user_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace corvane::test {

namespace {

namespace fs = std::filesystem;

// The page's scheduler as it is on Linux: systemd timers and crontab lines.
Scheduler& timers(const std::unique_ptr<Schedules>& schedules) {
    // The cast to a reference throws std::bad_cast if the form's schedules are not a Scheduler, so
    // a wrong platform object stops the test here rather than at a later call.
    return dynamic_cast<Scheduler&>(*schedules);
}

// Stand-in outside programs in a directory put first on PATH, and a private XDG_CONFIG_HOME:
// systemctl records its calls, keeps which timers are enabled and reports their state, or answers
// as it does without a user manager while ROOT/no-manager exists; crontab keeps the table in a file.
struct StandIns {
    // root must end in a slash, because each path is made by appending a bare name to it. It is
    // declared before directory since members are initialised in order of declaration and
    // directory is built from root.
    std::string root, directory;
    std::string saved_path, saved_config;
    explicit StandIns(const std::string& root_directory) : root(root_directory), directory(root + "bin") {
        fs::create_directories(directory);
        const std::string units = root + "config/systemd/user/";
        // The scheduler calls "--user VERB OPTION TIMER", so $2 is the verb and $4 the timer;
        // daemon-reload matches no case and just succeeds. Each call is logged before the
        // no-manager check, so refused calls are recorded too. For show, sed strips the key and
        // the days from the unit file: "OnCalendar=Mon,Tue,Thu..Sat 18:30" leaves 18:30, which
        // printf puts behind a fixed date as "Mon 2031-12-22 18:30:00 UTC".
        write_raw(directory + "/systemctl",
                  "#!/bin/sh\necho \"$*\" >> '" + root +
                      "systemctl.calls'\n"
                      "if [ -e '" +
                      root +
                      "no-manager' ]; then\n"
                      "  echo 'Failed to connect to bus: No medium found' >&2; exit 1\nfi\n"
                      "case $2 in\n"
                      "enable) touch '" +
                      root +
                      "enabled-'\"$4\" ;;\n"
                      "disable) rm -f '" +
                      root +
                      "enabled-'\"$4\" ;;\n"
                      "show)\n"
                      "  if [ -e '" +
                      root +
                      "enabled-'\"$4\" ]; then\n"
                      "    at=$(sed -n 's/^OnCalendar=[^ ]* //p' '" +
                      units +
                      "'\"$4\")\n"
                      "    printf 'UnitFileState=enabled\\nActiveState=active\\nNextElapseUSecRealtime=Mon "
                      "2031-12-22 %s:00 UTC\\n' \"$at\"\n"
                      "  else printf "
                      "'UnitFileState=disabled\\nActiveState=inactive\\nNextElapseUSecRealtime=\\n'; fi ;;\n"
                      "esac\nexit 0\n");
        // "-l" prints the table or, while there is none, fails with a message and status 1; "-"
        // replaces the whole table with standard input. Other arguments fail, so an unexpected way
        // of calling crontab does not pass unnoticed.
        write_raw(directory + "/crontab",
                  "#!/bin/sh\ncase $1 in\n"
                  "-l) [ -f '" +
                      root +
                      "crontab.table' ] || { echo 'no crontab for tester' >&2; exit 1; }\n"
                      "    cat '" +
                      root +
                      "crontab.table' ;;\n"
                      "-) cat > '" +
                      root +
                      "crontab.table' ;;\n"
                      "*) exit 1 ;;\nesac\n");
        // The scripts need the execute bit, or the search along PATH would not run them.
        for (const char* name : {"/systemctl", "/crontab"})
            fs::permissions(directory + name, fs::perms::owner_all, fs::perm_options::replace);
        // The old values are copied into strings before the first setenv, which may invalidate
        // what getenv returned. The old PATH also stays behind the new directory, because the
        // scripts themselves need touch, rm, sed and cat from it.
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        saved_config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        ::setenv("PATH", (directory + ":" + saved_path).c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "config").c_str(), 1);
    }
    // The environment belongs to the whole process, and other test classes run after this one, so
    // both variables are put back even when a test function returns early from a failed check.
    ~StandIns() {
        ::setenv("PATH", saved_path.c_str(), 1);
        // An empty saved value stands for a variable that was not set; one that was set but empty
        // is unset afterwards as well, which the XDG rules treat alike.
        if (saved_config.empty())
            ::unsetenv("XDG_CONFIG_HOME");
        else
            ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    }
    // The switch is a file that the systemctl script looks for at each call, so it takes effect
    // from the next call on. Units and enabled markers made earlier stay where they are.
    void user_manager_answers(bool answers) {
        if (answers)
            fs::remove(root + "no-manager");
        else
            write_raw(root + "no-manager", "");
    }
    std::string calls() const {
        return fs::exists(root + "systemctl.calls") ? read_file(root + "systemctl.calls") : "";
    }
};

// A loaded form with its window open on the Scheduled Runs page, and helpers that work it with
// mouse and keys. The window is declared last, so it is destroyed first, while the form it shows
// still exists.
struct ShownPage {
    FormFixture fixture;
    Form1& form;
    PosixCommandRunner commands;
    std::unique_ptr<MainWindow> window;

    // The command runner and the launcher path are set before the form loads, and the window is
    // built only on a loaded form. Problems are thrown, because a failed QVERIFY would only return
    // from here and let the test go on with a half-made page.
    ShownPage() : form(*fixture.form) {
        fixture.tp.platform.commands = &commands;
        form.LauncherPath = fixture.install.program_dir() + "corvanesync-run";
        if (fixture.load_and_report_end()) throw std::runtime_error("an interactive start ended the program");
        window = std::make_unique<MainWindow>(form);
        window->show();
        // The helpers look widgets up by their place on the screen, which works only once the
        // window is really shown.
        if (!QTest::qWaitForWindowExposed(window.get())) throw std::runtime_error("window not exposed");
        // Only widgets of the current tab are visible and can be found under the mouse, so the
        // page is chosen before anything is clicked.
        window->tabs()->setCurrentIndex(kScheduledRunsPage);
        form.ShowScheduledRuns();
    }
    // qobject_cast gives null both for a missing widget and for one of another class, so a single
    // check covers a wrong name and a wrong type.
    template <class W> W* widget(const std::string& name) {
        auto* w = qobject_cast<W*>(window->widget(name));
        if (!w) throw std::runtime_error("no widget of the expected kind for " + name);
        return w;
    }
    // Clicks what a user would hit at the widget's visible centre.
    void click(QWidget* target) {
        // The centre is turned into screen coordinates and the topmost widget there takes the
        // click, in its own coordinates. Something lying over the target would therefore receive
        // the click, as it would from a user, and the test would see no effect.
        QPoint centre = target->mapToGlobal(target->rect().center());
        QWidget* hit = QApplication::widgetAt(centre);
        if (!hit) throw std::runtime_error("nothing visible at " + target->objectName().toStdString());
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFromGlobal(centre));
    }
    // Keys into the time field as a user types a time: a click on its hour, the hour selected with
    // the keys, and the time typed over it.
    void type_time(const QString& hh_mm) {
        auto* field = widget<QTimeEdit>("ScheduleTime");
        // A sixth of the width from the left lands on the hour: in a field 120 pixels wide the
        // click is at x = 20. An empty answer means the field itself took the click; otherwise it
        // names what covers it.
        const QString cover = click_where_seen(field, QPoint(field->width() / 6, field->height() / 2));
        if (!cover.isEmpty()) throw std::runtime_error("the time field lies under " + cover.toStdString());
        QWidget* focused = QApplication::focusWidget();
        if (!focused) throw std::runtime_error("no focus after a click on the time field");
        // Home goes to the start of the text and two steps right with Shift select the two hour
        // digits, so typing "06:00" replaces the hour first and then runs on into the minutes.
        // Without the selection the digits would be typed into the old time.
        QTest::keyClick(focused, Qt::Key_Home);
        QTest::keyClick(focused, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(focused, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClicks(focused, hh_mm);
    }
    // Clicks the day boxes, Monday first, whose state differs from the pattern ("1111100": weekdays).
    void tick_days(const char* pattern) {
        static const char* const kDays[] = {"ScheduleMonday",   "ScheduleTuesday", "ScheduleWednesday",
                                            "ScheduleThursday", "ScheduleFriday",  "ScheduleSaturday",
                                            "ScheduleSunday"};
        // The pattern needs seven characters, in the order of the names above.
        for (int day = 0; day < 7; ++day) {
            auto* box = widget<QCheckBox>(kDays[day]);
            // A click toggles a box, so those already right are left alone. Going from "1111100"
            // to "1101110" clicks only Wednesday and Saturday.
            if (box->isChecked() == (pattern[day] == '1')) continue;
            const QString cover = click_where_seen(box);
            if (!cover.isEmpty())
                throw std::runtime_error(std::string(kDays[day]) + " lies under " + cover.toStdString());
        }
    }
    // Reads the boxes back in the order tick_days uses, Monday first, so the two patterns can be
    // compared directly; both name lists must keep that order.
    QString ticked_days() {
        QString pattern;
        for (const char* name : {"ScheduleMonday", "ScheduleTuesday", "ScheduleWednesday", "ScheduleThursday",
                                 "ScheduleFriday", "ScheduleSaturday", "ScheduleSunday"})
            pattern += widget<QCheckBox>(name)->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
        return pattern;
    }
    // Rows count from 0 while lists count from 1, so row 2 of ScheduleList is list 3. The row must
    // exist, since its item is used unchecked.
    void click_item(const std::string& list_name, int row, bool twice = false) {
        auto* list = widget<ModelListWidget>(list_name);
        // The item's rectangle is in coordinates of the viewport, so the clicks go to the viewport
        // and not to the list widget around it.
        QPoint at = list->visualItemRect(list->item(row)).center();
        // A double click begins with a click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
};

} // namespace

// Follows one timer through its life: added for list 3, read back from the unit files, shown again
// when chosen, found stopped, and removed. In between, list 5 shows that a schedule without days
// is refused.
void ScheduledRunsTest::schedule_added_and_removed_from_the_page() {
    ShownPage w;
    StandIns stand_ins(w.fixture.install.root());
    // The window was started for this installation by the variable: its schedules carry it.
    const std::string home = w.fixture.install.root().substr(0, w.fixture.install.root().size() - 1);
    // This must be set before Add is clicked, because the service file written then is checked for
    // this variable.
    w.form.InstallationEnvironment = {{"CORVANESYNC_HOME", home}};
    w.form.ShowScheduledRuns();
    auto* schedules = w.widget<ModelListWidget>("ScheduleList");
    QCOMPARE(schedules->count(), 7);
    // Each list by the caption of its button, with its number.
    QCOMPARE(schedules->item(2)->text(), QStringLiteral("List 3: not scheduled"));
    QCOMPARE(schedules->item(5)->text(), QStringLiteral("All Daily (list 6): not scheduled"));
    QCOMPARE(schedules->item(6)->text(), QStringLiteral("All Periods (list 7): not scheduled"));
    // A new schedule starts on the weekdays.
    QCOMPARE(w.ticked_days(), QStringLiteral("1111100"));

    // The time is typed away from its starting value and back again, so that the 18:30 checked
    // later was really typed and is not just the value the field began with.
    QCOMPARE(w.form.ScheduleTime.text(), std::string("18:30"));
    w.click_item("ScheduleList", 2);
    w.type_time(QStringLiteral("06:00"));
    QCOMPARE(w.form.ScheduleTime.text(), std::string("06:00"));
    w.type_time(QStringLiteral("18:30"));
    QCOMPARE(w.form.ScheduleTime.text(), std::string("18:30"));
    QCOMPARE(w.widget<QTimeEdit>("ScheduleTime")->time(), QTime(18, 30));
    w.tick_days("1101110"); // Wednesday off, Saturday on
    QCOMPARE(w.ticked_days(), QStringLiteral("1101110"));
    w.click(w.widget<QPushButton>("ScheduleAdd"));
    const std::string units = w.fixture.install.root() + "config/systemd/user/";
    const std::string timer = timers(w.form.InstallationScheduler()).timer_name(3);
    const std::string service = read_file(units + timers(w.form.InstallationScheduler()).service_name(3));
    // The match spans two lines on purpose: the variable stands directly before the command, and
    // the command gets the list number as its only argument.
    QVERIFY2(service.find("\nEnvironment=\"CORVANESYNC_HOME=" + home + "\"\nExecStart=\"" +
                          w.form.LauncherPath + "\" 3\n") != std::string::npos,
             service.c_str());
    QVERIFY2(service.rfind("# corvanesync-schedule: list 3 of \"" + home + "\"\n", 0) == 0, service.c_str());
    // Three or more days in a row are written as a range and two are listed: "1101110" becomes
    // Mon,Tue,Thu..Sat.
    QVERIFY2(read_file(units + timer).find("\nOnCalendar=Mon,Tue,Thu..Sat 18:30\n") != std::string::npos,
             read_file(units + timer).c_str());
    // The exact comparison below also shows that listing the page while nothing was scheduled made
    // no systemctl call, since the log began before that listing.
    const std::string show =
        "--user show --property=UnitFileState,ActiveState,NextElapseUSecRealtime " + timer + "\n";
    // Enabled, read back, and read again for the list.
    QCOMPARE(stand_ins.calls(), "--user daemon-reload\n--user enable --now " + timer + "\n" + show + show);
    QCOMPARE(schedules->item(2)->text(),
             QStringLiteral("List 3: Mon,Tue,Thu..Sat 18:30 - systemd timer, next run Mon 2031-12-22 18:30"));
    QVERIFY(w.widget<QLabel>("ScheduleMessage")
                ->text()
                .contains(QStringLiteral("next run Mon 2031-12-22 18:30")));

    // The time field takes no time outside the day: of 25:00 it keeps 02:00, and so does the model.
    w.click_item("ScheduleList", 4);
    // Checked before and after typing, because the Add that follows acts on the selected row:
    // losing the selection would test another list or none.
    QVERIFY(w.form.ScheduleList.selected(4));
    w.type_time(QStringLiteral("25:00"));
    QVERIFY(w.form.ScheduleList.selected(4));
    QCOMPARE(w.form.ScheduleTime.text(), std::string("02:00"));
    // No day ticked: told, nothing written.
    w.tick_days("0000000");
    const std::size_t boxes_before = w.fixture.tp.dialogs.boxes.size();
    w.click(w.widget<QPushButton>("ScheduleAdd"));
    QVERIFY(!fs::exists(units + timers(w.form.InstallationScheduler()).timer_name(5)));
    QCOMPARE(w.fixture.tp.dialogs.boxes.size(), boxes_before + 1);
    QCOMPARE(w.fixture.tp.dialogs.boxes.back().text,
             std::string("Please tick the days on which List 5 is to run."));
    QCOMPARE(schedules->item(4)->text(), QStringLiteral("List 5: not scheduled"));

    // Choosing a scheduled list shows its time and days again.
    w.click_item("ScheduleList", 2);
    // The fields still held 02:00 and no days from list 5, so these values can only come from the
    // stored schedule of list 3.
    QCOMPARE(w.widget<QTimeEdit>("ScheduleTime")->time(), QTime(18, 30));
    QCOMPARE(w.ticked_days(), QStringLiteral("1101110"));

    // A timer the user stopped by hand: the page says it is not active.
    fs::remove(w.fixture.install.root() + "enabled-" + timer);
    w.click(w.widget<QPushButton>("RefreshScheduledRuns"));
    QCOMPARE(
        schedules->item(2)->text(),
        QStringLiteral("List 3: Mon,Tue,Thu..Sat 18:30 - systemd timer, not active (systemctl: disabled, "
                       "inactive)"));

    w.click_item("ScheduleList", 2);
    w.click(w.widget<QPushButton>("ScheduleRemove"));
    QVERIFY(!fs::exists(units + timers(w.form.InstallationScheduler()).service_name(3)));
    QVERIFY(!fs::exists(units + timer));
    QCOMPARE(schedules->item(2)->text(), QStringLiteral("List 3: not scheduled"));
}

// First a timer that exists when the user manager goes away, then a new one that cannot be made:
// the crontab offer is declined once and accepted once, with the same list, time and days.
void ScheduledRunsTest::without_a_user_manager_the_page_offers_the_crontab() {
    ShownPage w;
    StandIns stand_ins(w.fixture.install.root());
    const std::string units = w.fixture.install.root() + "config/systemd/user/";
    auto* schedules = w.widget<ModelListWidget>("ScheduleList");
    auto* with_cron = w.widget<QCheckBox>("ScheduleWithCron");
    auto* message = w.widget<QLabel>("ScheduleMessage");

    // A timer made while the user manager answered; then the manager is gone (a session without a
    // login): the page shows that its state is not known, and no next run.
    w.click_item("ScheduleList", 1);
    w.type_time(QStringLiteral("07:00"));
    w.tick_days("0000011");
    w.click(w.widget<QPushButton>("ScheduleAdd"));
    QVERIFY2(schedules->item(1)->text().endsWith(QStringLiteral("next run Mon 2031-12-22 07:00")),
             qPrintable(schedules->item(1)->text()));
    stand_ins.user_manager_answers(false);
    w.click(w.widget<QPushButton>("RefreshScheduledRuns"));
    // Days and time can still be shown because the unit files are there; only what systemctl would
    // report is missing.
    QCOMPARE(schedules->item(1)->text(),
             QStringLiteral("List 2: Sat,Sun 07:00 - systemd timer, state not known: "
                            "no systemd user manager answers"));

    // A new timer cannot be made: the page says why in plain words and offers a crontab line.
    QVERIFY(!with_cron->isChecked());
    w.click_item("ScheduleList", 2);
    w.type_time(QStringLiteral("18:30"));
    w.tick_days("1111100");
    // The answer is queued before the click, since the box is asked and answered while the click
    // is being handled.
    w.fixture.tp.dialogs.answers.push_back(Answer::No);
    std::size_t before = w.fixture.tp.dialogs.boxes.size();
    w.click(w.widget<QPushButton>("ScheduleAdd"));
    QCOMPARE(w.fixture.tp.dialogs.boxes.size(), before + 1);
    // This refers into the vector of recorded boxes, so it may be used only until the next box is
    // added.
    const RecordedBox& offer = w.fixture.tp.dialogs.boxes.back();
    QCOMPARE(offer.buttons, Buttons::YesNo);
    QVERIFY2(offer.text.find("logged-in session") != std::string::npos, offer.text.c_str());
    QVERIFY2(offer.text.find("loginctl enable-linger") != std::string::npos, offer.text.c_str());
    QVERIFY2(offer.text.find("Schedule List 3 with a crontab line instead?") != std::string::npos,
             offer.text.c_str());
    // The text systemctl itself printed must not reach the user.
    QVERIFY(offer.text.find("Failed to connect to bus") == std::string::npos);
    QVERIFY2(message->text().contains(QStringLiteral("loginctl enable-linger")), qPrintable(message->text()));
    // Declined: nothing scheduled, nothing left behind, no next run shown.
    QCOMPARE(schedules->item(2)->text(), QStringLiteral("List 3: not scheduled"));
    // Neither unit file may remain after a refusal, or the list would later show as scheduled.
    QVERIFY(!fs::exists(units + timers(w.form.InstallationScheduler()).timer_name(3)));
    QVERIFY(!fs::exists(units + timers(w.form.InstallationScheduler()).service_name(3)));
    QVERIFY(!fs::exists(w.fixture.install.root() + "crontab.table"));

    // Taken: the list runs from a crontab line, and the page shows that form.
    w.fixture.tp.dialogs.answers.push_back(Answer::Yes);
    before = w.fixture.tp.dialogs.boxes.size();
    w.click(w.widget<QPushButton>("ScheduleAdd"));
    QCOMPARE(w.fixture.tp.dialogs.boxes.size(), before + 1); // the offer, and no failure after it
    QVERIFY(with_cron->isChecked());
    const std::string table = read_file(w.fixture.install.root() + "crontab.table");
    // A crontab line begins with minute and hour, so 18:30 is "30 18", and the weekdays are 1 to
    // 5. Finding it at position 0 also shows that nothing was put before it in the new table.
    QVERIFY2(table.rfind("30 18 * * 1,2,3,4,5 '" + w.form.LauncherPath + "' 3 >>", 0) == 0, table.c_str());
    QVERIFY2(schedules->item(2)->text().startsWith(
                 QStringLiteral("List 3: Mon..Fri 18:30 - crontab line, next run ")),
             qPrintable(schedules->item(2)->text()));
    QVERIFY2(message->text().contains(QStringLiteral("(crontab); next run")), qPrintable(message->text()));
    // A timer left beside the crontab line would run the list twice.
    QVERIFY(!fs::exists(units + timers(w.form.InstallationScheduler()).timer_name(3)));
}

void ScheduledRunsTest::history_latest_first_failures_red_double_click_shows_lines() {
    ShownPage w;
    // The records are added oldest first, and the counts agree with their summary lines: 4 updated
    // and 0 failed, then 3 updated and 1 failed.
    RunRecord clean{"2026-12-17T18:30:02+01:00", 2, "Download List 2", "Daily", 4, 0, 3.5, 0};
    RunRecord failed{"2026-12-18T18:30:01+01:00", 2, "Download List 2", "Daily", 3, 1, 4.0, 1};
    add_run_record(w.form.RunHistoryPath(), w.form.RunHistoryDirectory(), clean,
                   {"CorvaneSync: Download List 2 (Daily): 4 files updated, 0 failed"});
    add_run_record(
        w.form.RunHistoryPath(), w.form.RunHistoryDirectory(), failed,
        {"CorvaneSync: Download List 2 (Daily): 3 files updated, 1 failed", "Daily - BBB.csv - status 500"});
    w.click(w.widget<QPushButton>("RefreshScheduledRuns"));
    auto* history = w.widget<ModelListWidget>("RunHistoryList");
    QCOMPARE(history->count(), 2);
    QVERIFY(history->item(0)->text().startsWith(QStringLiteral("2026-12-18T18:30:01+01:00")));
    QCOMPARE(history->item(0)->foreground().color(), QColor(192, 0, 0));
    QVERIFY(history->item(1)->foreground().color() != QColor(192, 0, 0));

    const std::size_t before = w.fixture.tp.dialogs.boxes.size();
    // The box shows the lines kept for that run, joined by carriage returns, which is how the
    // program breaks lines in its messages.
    w.click_item("RunHistoryList", 0, true);
    QCOMPARE(w.fixture.tp.dialogs.boxes.size(), before + 1);
    QCOMPARE(
        w.fixture.tp.dialogs.boxes.back().text,
        std::string(
            "CorvaneSync: Download List 2 (Daily): 3 files updated, 1 failed\rDaily - BBB.csv - status 500"));

    w.click(w.widget<QPushButton>("OpenLogFile"));
    // The scripted platform only records the path it was asked to open.
    QCOMPARE(w.fixture.tp.urls.opened_paths.back(), w.form.LogFilePath());
}

// Three outcomes are checked: all files updated, some failed, and a run that never started. Each
// case gives the record and its lines, the end of the row's text, and the text of the box.
void ScheduledRunsTest::history_says_each_run_in_plain_words() {
    ShownPage w;
    struct Case {
        RunRecord record;
        std::vector<std::string> lines;
        QString item;    // after the start, list and periods
        std::string details; // the double-click's box
    };
    const std::string summary = "CorvaneSync: Download List 1 (Daily): 0 files updated, 2 failed";
    const std::string reason = "2 issues were not found on the data server (HTTP 404): AAA, BBB.";
    const std::string refused = "CorvaneSync: another CorvaneSync program is running on this installation (/x); "
                                "list 1 was not run";
    // In the second case the box stops before kLogLinesHeading, so the raw error lines after it
    // are not shown. In the third the row takes its reason from the last line, without the leading
    // "CorvaneSync: ".
    const Case cases[] = {
        {{"2026-12-16T18:30:00+01:00", 1, "Download List 1", "Daily", 4, 0, 2.0, 0},
         {"CorvaneSync: Download List 1 (Daily): 4 files updated, 0 failed"},
         QStringLiteral("all files updated (4 files updated)"),
         "CorvaneSync: Download List 1 (Daily): 4 files updated, 0 failed"},
        {{"2026-12-17T18:30:00+01:00", 1, "Download List 1", "Daily", 0, 2, 2.0, Form1::kExitFilesFailed},
         {summary, reason, kLogLinesHeading, "Daily - DownLoadButton_Click Error Number 35755 - AAA.csv",
          "Daily - DownLoadButton_Click Error Number 35755 - BBB.csv"},
         QStringLiteral("finished with 2 failures, 0 files updated"),
         summary + "\r" + reason},
        {{"2026-12-18T18:30:00+01:00", 1, "Download List 1", "", 0, 0, 0.1, Form1::kExitInstallationInUse},
         {"CorvaneSync: Download List 1 (no period): the download did not start; nothing was updated", refused},
         QStringLiteral("could not start: another CorvaneSync program is running on this installation (/x); list 1 "
                        "was not run"),
         "CorvaneSync: Download List 1 (no period): the download did not start; nothing was updated\r" + refused},
    };
    for (const Case& c : cases)
        add_run_record(w.form.RunHistoryPath(), w.form.RunHistoryDirectory(), c.record, c.lines);
    w.click(w.widget<QPushButton>("RefreshScheduledRuns"));
    auto* history = w.widget<ModelListWidget>("RunHistoryList");
    QCOMPARE(history->count(), 3);
    for (int i = 0; i < 3; ++i) {
        // Row 0 is cases[2], row 1 is cases[1] and row 2 is cases[0].
        const Case& c = cases[2 - i]; // latest first
        const QString text = history->item(i)->text();
        QVERIFY2(text.endsWith(QStringLiteral("): ") + c.item), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("status")), qPrintable(text));
        const std::size_t before = w.fixture.tp.dialogs.boxes.size();
        w.click_item("RunHistoryList", i, true);
        QCOMPARE(w.fixture.tp.dialogs.boxes.size(), before + 1);
        QCOMPARE(w.fixture.tp.dialogs.boxes.back().text, c.details);
    }
    // The log's lines stay in the run's file.
    const std::vector<std::string> kept =
        read_failure_lines(w.form.RunHistoryDirectory(), cases[1].record.start);
    // All five lines are still there, the heading and the two raw error lines included; they are
    // looked up by the start time of the run.
    QCOMPARE(kept, cases[1].lines);
}

void ScheduledRunsTest::refused_launcher_is_offered_to_the_open_window() {
    ShownPage w;
    // A launcher's start while the window holds the installation: refused, recorded, requested.
    write_raw(w.fixture.install.program_dir() + "RunListNum.txt", "2\r\n");
    {
        // The second program gets a platform of its own, so its boxes and exit status do not mix
        // with the window's, but it works on the same program directory and so meets the
        // installation already in use.
        TestPlatform tp;
        Form1 refused(tp.platform, w.fixture.install.program_dir());
        bool ended = false;
        try {
            refused.Form_Load();
        } catch (const ProgramEnded&) {
            // Form_Load leaves by this exception when the program ends, so reaching the line after
            // the call would mean that the start was not refused.
            ended = true;
        }
        QVERIFY(ended);
        QCOMPARE(tp.ending.last_status, Form1::kExitInstallationInUse);
    }
    std::vector<RunRecord> records = read_run_history(w.form.RunHistoryPath());
    QCOMPARE(records.size(), std::size_t(1));
    QCOMPARE(records[0].status, Form1::kExitInstallationInUse);
    QCOMPARE(records[0].list, 2);
    QVERIFY(fs::exists(w.form.UntoldFailurePath()));

    // The window notices the request by itself and offers the run; Yes runs the list.
    w.fixture.tp.dialogs.answers.push_back(Answer::Yes);
    const std::size_t before = w.fixture.tp.dialogs.boxes.size();
    // The macro keeps handling events while it waits, up to six seconds, which lets the open
    // window find the request without any click.
    QTRY_VERIFY_WITH_TIMEOUT(w.fixture.tp.dialogs.boxes.size() > before, 6000);
    // Taken by index and not with back(), because the run started by Yes may add boxes after the
    // offer.
    const RecordedBox& offer = w.fixture.tp.dialogs.boxes[before];
    QCOMPARE(offer.title, std::string("CorvaneSync Scheduled Run"));
    QVERIFY(offer.text.find("List 2") != std::string::npos);
    QCOMPARE(offer.buttons, Buttons::YesNo);
    // Both files are gone once the offer was answered, so the same refused start is not offered
    // again.
    QVERIFY(!fs::exists(w.form.RunRequestPath()));
    QVERIFY(!fs::exists(w.form.UntoldFailurePath()));
    QCOMPARE(w.form.ListNumber, std::string("2"));
    // The run went through the download button: without a login it could not start, and says so.
    records = read_run_history(w.form.RunHistoryPath());
    // The history file keeps the oldest run first, unlike the page: records[0] is the refused
    // start and records[1] the run begun from the offer.
    QCOMPARE(records.size(), std::size_t(2));
    QCOMPARE(records[1].list, 2);
    // The page shows both runs although Refresh was not clicked.
    QCOMPARE(w.widget<ModelListWidget>("RunHistoryList")->count(), 2);
}

} // namespace corvane::test
