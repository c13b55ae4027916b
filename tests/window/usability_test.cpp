// The window as a new user works it: every control is reached with mouse events at the place where
// it is seen (the widget found there must be the control itself) and with keys to the focused one.
#include "tests/window/usability_test.h"

#include "app/qt/main_window.h"
#include "app/qt/model_tab_widget.h"
#include "tests/support/fixture.h"
#include "tests/support/test_server.h"
#include "tests/window/user_input.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace corvane::test {

namespace {

// The server comes first so that it outlives the window object's HTTP client.
struct ServerFirst {
    TestServer server;
};

struct UserWindow : ServerFirst {
    FormFixture fixture;
    Form1& form;
    std::unique_ptr<MainWindow> window;

    explicit UserWindow(const std::function<void(FormFixture&)>& before_load = {}) : form(*fixture.form) {
        if (before_load) before_load(fixture);
        if (fixture.load_and_report_end()) throw std::runtime_error("an interactive start ended the program");
        window = std::make_unique<MainWindow>(form);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) throw std::runtime_error("window not exposed");
        QApplication::setActiveWindow(window.get());
    }
    QWidget* widget(const std::string& name) const { return window->widget(name); }
    void show_page(int page) {
        window->tabs()->setCurrentIndex(page);
        QApplication::processEvents();
    }
    // Clicks into a box, selects what it holds and types over it; the box keeps the focus.
    void type_into(const std::string& name, const QString& text) {
        auto* edit = qobject_cast<QLineEdit*>(widget(name));
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
    }
    void leave_with_tab() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }
    std::vector<RecordedBox> take_boxes() {
        std::vector<RecordedBox> boxes = fixture.tp.dialogs.boxes;
        fixture.tp.dialogs.boxes.clear();
        return boxes;
    }
};

const char* const kVendors[] = {"VendoreSignal", "VendorYahoo", "VendorReuters", "VendorOther"};
const char* const kVendorCodes[] = {"eSignal", "Yahoo", "Reuters", "ORG"};

int vendors_on(const Form1& form) {
    return int(form.VendoreSignal.value()) + int(form.VendorYahoo.value()) + int(form.VendorReuters.value()) +
           int(form.VendorOther.value());
}
int radios_checked(const UserWindow& w) {
    int on = 0;
    for (const char* name : kVendors)
        on += qobject_cast<QRadioButton*>(w.widget(name))->isChecked() ? 1 : 0;
    return on;
}

QString boxes_shown(const UserWindow& w) {
    QStringList texts;
    for (const RecordedBox& box : w.fixture.tp.dialogs.boxes)
        texts << QString::fromStdString(box.text);
    return texts.join(QStringLiteral(" | "));
}

} // namespace

void UsabilityTest::every_input_of_every_page_takes_a_click_at_its_centre() {
    UserWindow w;
    w.form.ImplementSpecialFunctions.set_value(1);
    int walked = 0;
    QStringList covered;
    for (int page = 0; page < w.form.SSTab1.page_count(); ++page) {
        w.show_page(page);
        QCOMPARE(w.window->tabs()->currentIndex(), page);
        for (Control* control : w.form.all_controls()) {
            if (control->page() != page || !is_input(control->kind())) continue;
            QWidget* widget = w.widget(control->name());
            if (!widget->isVisible() || !widget->isEnabled()) continue;
            ++walked;
            for (QPoint point : {widget->rect().center(), aim_point(widget)}) {
                QString cover = covered_by(widget, point);
                if (!cover.isEmpty())
                    covered << QString::fromStdString(control->name()) + QStringLiteral(" under ") + cover;
            }
        }
    }
    QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QStringLiteral("; "))));
    QVERIFY2(walked > 100, qPrintable(QString::number(walked)));
}

void UsabilityTest::vendor_options_chosen_by_mouse_or_keys_are_exclusive_and_saved() {
    UserWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w.form.UserName.set_text("subscriber");
    w.form.Password.set_text("s3cret");
    w.show_page(3);
    QCOMPARE(click_where_seen(w.widget("DownloadList1")), QString());
    QCOMPARE(w.form.ListNumber, std::string("1"));
    // A list never saved (every list of a new installation) loads empty without a word.
    QVERIFY2(w.fixture.tp.dialogs.boxes.empty(), qPrintable(boxes_shown(w)));
    QCOMPARE(click_where_seen(w.widget("DailyInterval")), QString());
    QCOMPARE(w.form.DailyInterval.value(), 1);
    // With the list directory setting empty, the list files lie in the program directory.
    const std::string list_file = w.fixture.install.program_dir() + "Download1.csv";
    QCOMPARE(std::filesystem::absolute(w.form.ListFileName()).string(), list_file);

    for (int by_keys = 0; by_keys < 2; ++by_keys) {
        // Each option once, in an order that passes every other option on the way.
        for (int i : {3, 0, 2, 1, 3, 1, 0, 2}) {
            auto* option = qobject_cast<QRadioButton*>(w.widget(kVendors[i]));
            if (by_keys) {
                option->setFocus(Qt::TabFocusReason);
                QTRY_VERIFY(option->hasFocus());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            } else {
                // Anywhere on the option: its indicator and the middle of its caption.
                QCOMPARE(click_where_seen(option), QString());
                QCOMPARE(click_where_seen(option, QPoint(option->width() * 2 / 3, option->height() / 2)),
                         QString());
            }
            QVERIFY2(w.form.find_control(kVendors[i]) &&
                         static_cast<OptionButton*>(w.form.find_control(kVendors[i]))->value(),
                     kVendors[i]);
            QCOMPARE(vendors_on(w.form), 1);
            QVERIFY(option->isChecked());
            QCOMPARE(radios_checked(w), 1);

            QCOMPARE(click_where_seen(w.widget("SaveDownloadList")), QString());
            QVERIFY2(file_exists(list_file), qPrintable(boxes_shown(w)));
            QCOMPARE(read_lines(list_file).at(0), std::string(kVendorCodes[i]) + "," + kVendorCodes[i]);
            // Another list and back: the saved vendor alone is on again.
            QCOMPARE(click_where_seen(w.widget("DownloadList2")), QString());
            QCOMPARE(click_where_seen(w.widget("DownloadList1")), QString());
            QVERIFY(static_cast<OptionButton*>(w.form.find_control(kVendors[i]))->value());
            QCOMPARE(vendors_on(w.form), 1);
            QCOMPARE(radios_checked(w), 1);
        }
    }
    // A list file naming two vendors is no way round it either: the load leaves one on.
    write_file(list_file, {"ORG,ORG", "DailyInterval,1", "WeeklyInterval,0", "MonthlyInterval,0",
                           "QuarterlyInterval,0", "S&P 500,SPY"});
    w.form.VendoreSignal.set_value(true);
    QCOMPARE(click_where_seen(w.widget("DownloadList1")), QString());
    QVERIFY(w.form.VendorOther.value());
    QCOMPARE(vendors_on(w.form), 1);
    QCOMPARE(radios_checked(w), 1);
}

void UsabilityTest::first_run_fills_the_issues_without_a_restart_and_tests_the_login() {
    UserWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    const std::string master = "/corvanefiles/data/Masterfile2.csv";
    w.server.put(master, "SPDR S&P 500 (SPY),SPY\r\nInvesco QQQ (QQQ),QQQ\r\nDow (DIA),DIA\r\n");
    auto* available = qobject_cast<QListWidget*>(w.widget("List5"));
    QCOMPARE(available->count(), 0);
    QCOMPARE(w.server.request_count(master), std::size_t(0));

    // A new user types the login and the server's address; leaving the last box fetches the master file.
    w.show_page(2);
    w.type_into("UserName", QStringLiteral("subscriber"));
    w.leave_with_tab();
    QVERIFY(w.widget("Password")->hasFocus());
    QTest::keyClicks(w.widget("Password"), QStringLiteral("s3cret"));
    w.leave_with_tab();
    QCOMPARE(w.server.request_count(master), std::size_t(0));
    w.type_into("IPAddress", QString::fromStdString(w.server.address()));
    w.leave_with_tab();
    QCOMPARE(w.server.request_count(master), std::size_t(1));
    QCOMPARE(available->count(), 3);
    QCOMPARE(available->item(0)->text(), QStringLiteral("SPDR S&P 500 (SPY),SPY"));
    QVERIFY2(w.fixture.tp.dialogs.boxes.empty(), qPrintable(boxes_shown(w)));
    // With a local copy now, leaving a box again fetches nothing more.
    w.type_into("UserName", QStringLiteral("subscriber"));
    w.leave_with_tab();
    QCOMPARE(w.server.request_count(master), std::size_t(1));
    // Another data set without a local copy: its master file is fetched when its box is ticked.
    const std::string plus = "/corvanefiles/DataAll/Masterfile1.csv";
    w.server.put(plus,
                 "SPDR S&P 500 (SPY),SPY\r\nInvesco QQQ (QQQ),QQQ\r\nDow (DIA),DIA\r\nGold (GLD),GLD\r\n");
    QCOMPARE(click_where_seen(w.widget("PaidSubscriptionPlus")), QString());
    QCOMPARE(w.form.PaidSubscriptionPlus.value(), 1);
    QCOMPARE(w.server.request_count(plus), std::size_t(1));
    QCOMPARE(available->count(), 4);
    QCOMPARE(click_where_seen(w.widget("PaidSubscriptionPlus")), QString());
    QCOMPARE(w.form.PaidSubscriptionPlus.value(), 0);
    QCOMPARE(available->count(), 3);
    QCOMPARE(w.server.request_count(master), std::size_t(1));

    // The Test Login button says what the server answered, each time.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        QString expected;
        Icon icon;
    };
    const QString at = QString::fromStdString(w.server.address());
    const Case cases[] = {
        {"accepted", [] {},
         QStringLiteral(
             "The data server at %1 accepted the login. Its master file Masterfile2.csv lists 3 issues.")
             .arg(at),
         Icon::Information},
        {"wrong password", [&] { w.type_into("Password", QStringLiteral("wrong")); },
         QStringLiteral(
             "The data server refused the login (HTTP 401). Check the user name and password on General "
             "Settings."),
         Icon::Exclamation},
        {"no master file",
         [&] {
             w.type_into("Password", QStringLiteral("s3cret"));
             w.server.put(master, "<html><body>Maintenance</body></html>\r\n");
         },
         QStringLiteral(
             "The data server at %1 answered, but what it sent for Masterfile2.csv is not a master file.")
             .arg(at),
         Icon::Exclamation},
        {"server not reached", [&] { w.type_into("IPAddress", QStringLiteral("127.0.0.1:1")); },
         QStringLiteral("The data server could not be reached at 127.0.0.1:1."), Icon::Exclamation},
    };
    for (const Case& c : cases) {
        c.prepare();
        w.take_boxes();
        QCOMPARE(click_where_seen(w.widget("TestLogin")), QString());
        std::vector<RecordedBox> boxes = w.take_boxes();
        QVERIFY2(boxes.size() == 1, c.what);
        QCOMPARE(QString::fromStdString(boxes[0].text), c.expected);
        QVERIFY2(boxes[0].icon == c.icon, c.what);
        // A failed test keeps the issues of the last master file that was accepted.
        QCOMPARE(available->count(), 3);
    }
}

void UsabilityTest::full_lists_of_a_new_installation_load_at_the_first_click() {
    struct Case {
        const char* button;
        const char* list_name;
        bool all_periods;
    };
    const Case cases[] = {{"DownloadList7", "'All Periods'", true},
                          {"DownloadList6", "'All Daily' Periods", false}};
    for (const Case& c : cases) {
        // A new installation: a master file, no list file at all.
        UserWindow w([](FormFixture& f) {
            write_file(f.install.root() + "Masterfile2.csv",
                       {"SPDR S&P 500 (SPY),SPY", "Invesco QQQ (QQQ),QQQ"});
        });
        w.show_page(3);
        QCOMPARE(click_where_seen(w.widget(c.button)), QString());
        QVERIFY2(w.fixture.tp.dialogs.boxes.empty(), qPrintable(boxes_shown(w)));
        const std::string list_file = w.form.ListFileName();
        QVERIFY2(file_exists(list_file), list_file.c_str());
        const std::string flag = c.all_periods ? "1" : "0";
        QCOMPARE(read_lines(list_file),
                 (std::vector<std::string>{"eSignal,eSignal", "DailyInterval,1", "WeeklyInterval," + flag,
                                           "MonthlyInterval," + flag, "QuarterlyInterval," + flag,
                                           "SPDR S&P 500 (SPY),SPY", "Invesco QQQ (QQQ),QQQ"}));
        // The window shows the loaded list: its issues, its vendor, its fixed periods, its caption.
        auto* shown = qobject_cast<QListWidget*>(w.widget("List6"));
        QCOMPARE(shown->count(), 2);
        QCOMPARE(shown->item(1)->text(), QStringLiteral("Invesco QQQ (QQQ),QQQ"));
        QVERIFY(qobject_cast<QRadioButton*>(w.widget("VendoreSignal"))->isChecked());
        for (const char* period : {"WeeklyInterval", "QuarterlyInterval"}) {
            auto* box = qobject_cast<QCheckBox*>(w.widget(period));
            QCOMPARE(box->isChecked(), c.all_periods);
            QVERIFY(!box->isEnabled());
        }
        const int files = c.all_periods ? 8 : 2;
        QCOMPARE(
            qobject_cast<QPushButton*>(w.widget("DownLoadButton"))->text().remove(QLatin1Char('&')),
            QStringLiteral("Update %1 Datafile(s) On %2 Now").arg(files).arg(QLatin1String(c.list_name)));
    }
}

void UsabilityTest::test_login_clicked_while_the_master_file_is_fetched_gets_its_answer() {
    UserWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    const std::string master = "/corvanefiles/data/Masterfile2.csv";
    w.server.put(master, "SPDR S&P 500 (SPY),SPY\r\nInvesco QQQ (QQQ),QQQ\r\nDow (DIA),DIA\r\n");
    // A data server far away: every answer takes 400 ms.
    TestServer::Rule far;
    far.behaviour = TestServer::Behaviour::Stall;
    far.stall_seconds = 0.4;
    w.server.set_rule(master, far);
    // The waits for the server keep the window's events going, as the program's own pump does.
    QString title_meanwhile;
    bool busy_meanwhile = false;
    w.fixture.tp.events.on_events = [&] {
        if (!w.form.WaitingFor.empty()) {
            title_meanwhile = w.window->windowTitle();
            busy_meanwhile = QGuiApplication::overrideCursor() &&
                             QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
        }
        QApplication::processEvents();
    };

    w.show_page(2);
    w.type_into("UserName", QStringLiteral("subscriber"));
    w.leave_with_tab();
    QTest::keyClicks(w.widget("Password"), QStringLiteral("s3cret"));
    w.leave_with_tab();
    w.type_into("IPAddress", QString::fromStdString(w.server.address()));
    // The user leaves the address box by pressing Test Login; the button comes up 120 ms later,
    // while the master file fetch that leaving the box began is still waiting for the server.
    auto* test_login = w.widget("TestLogin");
    const QPoint at = aim_point(test_login);
    QTimer::singleShot(120, test_login, [&] { QTest::mouseRelease(test_login, Qt::LeftButton, {}, at); });
    QTest::mousePress(test_login, Qt::LeftButton, {}, at);
    QTRY_COMPARE_WITH_TIMEOUT(w.fixture.tp.dialogs.boxes.size(), std::size_t(1), 5000);
    w.fixture.tp.events.on_events = nullptr;

    QCOMPARE(QString::fromStdString(w.fixture.tp.dialogs.boxes[0].text),
             QStringLiteral(
                 "The data server at %1 accepted the login. Its master file Masterfile2.csv lists 3 issues.")
                 .arg(QString::fromStdString(w.server.address())));
    // The fetch on leaving the box, then the test the click asked for.
    QCOMPARE(w.server.request_count(master), std::size_t(2));
    // Meanwhile the pointer was busy and the title said what the window waited for; now neither.
    QVERIFY(busy_meanwhile);
    QCOMPARE(title_meanwhile, QString::fromStdString(w.form.Caption) +
                                  QStringLiteral(" - waiting for Masterfile2.csv from the data server"));
    QCOMPARE(w.window->windowTitle(), QString::fromStdString(w.form.Caption));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void UsabilityTest::retry_box_is_checked_once_when_it_is_left() {
    UserWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w.show_page(2);
    auto* retry = qobject_cast<QLineEdit*>(w.widget("RetryNumber"));
    // Emptying the box on the way to a new number, and Backspace in the empty box: no message yet.
    w.type_into("RetryNumber", QString());
    QTest::keyClick(retry, Qt::Key_Backspace);
    QCOMPARE(w.form.RetryNumber.text(), std::string());
    QVERIFY(w.fixture.tp.dialogs.boxes.empty());
    w.leave_with_tab();
    std::vector<RecordedBox> boxes = w.take_boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(
        boxes[0].text,
        std::string(
            "Please enter a whole numerical value.\nRetry number will now be reset to the default value."));
    QCOMPARE(w.form.RetryNumber.text(), std::string("3"));
    QCOMPARE(retry->text(), QStringLiteral("3"));
    // The help page names the value the box falls back to.
    QVERIFY(read_file(std::string(CORVANE_DOCS_DIR) + "/GeneralSettings.htm").find("reset to 3") !=
            std::string::npos);

    // A number above 0 passes; Enter checks as leaving does.
    for (const QString& typed : {QStringLiteral("0"), QStringLiteral("-2"), QStringLiteral("x")}) {
        w.type_into("RetryNumber", typed);
        QVERIFY(w.fixture.tp.dialogs.boxes.empty());
        QTest::keyClick(retry, Qt::Key_Return);
        QCOMPARE(w.take_boxes().size(), std::size_t(1));
        QCOMPARE(retry->text(), QStringLiteral("3"));
    }
    w.type_into("RetryNumber", QStringLiteral("5"));
    w.leave_with_tab();
    QVERIFY(w.fixture.tp.dialogs.boxes.empty());
    QCOMPARE(w.form.RetryNumber.text(), std::string("5"));

    // Left by a click on a button: the box is checked before the button's procedure runs.
    w.type_into("RetryNumber", QStringLiteral("x"));
    QCOMPARE(click_where_seen(w.widget("TestLogin")), QString());
    boxes = w.take_boxes();
    QVERIFY(boxes.size() >= 2);
    QCOMPARE(boxes[0].text.rfind("Please enter a whole numerical value.", 0), std::size_t(0));
    QCOMPARE(w.form.RetryNumber.text(), std::string("3"));
}

void UsabilityTest::help_pages_come_from_the_program_when_the_list_directory_has_none() {
    UserWindow w([](FormFixture& f) {
        std::filesystem::copy(CORVANE_DOCS_DIR, f.install.program_dir() + "Docs",
                              std::filesystem::copy_options::recursive);
    });
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    const std::string lists = w.fixture.install.path("MyLists/");
    std::filesystem::create_directories(lists);
    w.show_page(2);
    w.type_into("PathToLists", QString::fromStdString(lists));
    w.leave_with_tab();
    QCOMPARE(w.form.PathToLists.text(), lists);

    auto* pane = qobject_cast<QTextBrowser*>(w.widget("WebBrowser2"));
    w.show_page(1);
    QCOMPARE(click_where_seen(w.widget("GeneralSettings")), QString());
    QCOMPARE(pane->source().toLocalFile(),
             QDir::fromNativeSeparators(
                 QString::fromStdString(w.fixture.install.program_dir() + "Docs/GeneralSettings.htm")));
    QVERIFY(pane->toPlainText().contains(QStringLiteral("Log In Info")));
    QCOMPARE(click_where_seen(w.widget("FullDownloads")), QString());
    QCOMPARE(pane->source().fragment(), QStringLiteral("FullDownloads"));
    QVERIFY(!pane->toPlainText().trimmed().isEmpty());

    // A page of the list directory's own comes first.
    write_file(lists + "Docs/TestSettings.htm", {"<html><body><p>Our own test page</p></body></html>"});
    QCOMPARE(click_where_seen(w.widget("TestSettings")), QString());
    QCOMPARE(pane->source().toLocalFile(),
             QDir::fromNativeSeparators(QString::fromStdString(lists + "Docs/TestSettings.htm")));
    QVERIFY(pane->toPlainText().contains(QStringLiteral("Our own test page")));
    QVERIFY(w.fixture.tp.dialogs.boxes.empty());
}

namespace {

// A node of the tree a screen reader walks, with the path of names above it.
struct HeardNode {
    QAccessibleInterface* face;
    QString path;
};

// Walks the tree below the interface; the insides of a help text, a list or a table (their rows,
// cells, views and scroll bars, which the toolkit reports) are not walked into.
void walk_tree(QAccessibleInterface* face, const QString& path, std::vector<HeardNode>& nodes) {
    nodes.push_back({face, path});
    if (face->object() && (face->object()->inherits("QTextBrowser") || face->object()->inherits("QAbstractItemView")))
        return;
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        if (!child) continue;
        walk_tree(child, path + QStringLiteral(" / ") + face->text(QAccessible::Name), nodes);
    }
}

} // namespace

void UsabilityTest::screen_readers_find_each_shown_control_by_its_caption_in_its_group() {
    UserWindow w;
    auto face_of = [&](const std::string& name) { return QAccessible::queryAccessibleInterface(w.widget(name)); };
    auto heard = [&](const char* name) {
        QAccessibleInterface* face = face_of(name);
        return face ? face->text(QAccessible::Name) : QStringLiteral("(no interface)");
    };
    // Each input is heard by its caption as shown, or by the label of its field, without the frame
    // it lies in (the grouping around it says that); like controls of one frame differ by their row.
    const std::pair<const char*, const char*> names[] = {
        {"UserName", "User Name"},
        {"Password", "Password"},
        {"TestLogin", "Test Login"},
        {"IPAddress", "URL"},
        {"RetryNumber", "Retries"},
        {"PaidSubscriptionPlus", "Plus"},
        {"VendoreSignal", "eSignal"},
        {"VendorOther", "Other"},
        {"SystemMessagesNo", "No"},
        {"PathToDataFiles", "Directory To Download .csv Files Into"},
        {"BrowseToCompositeListPath", "Browse To Directory"},
        {"List5", "Available Indexes and ETFs"},
        {"Stat4File2", "Custom Price File 2, Column 4"},
        {"ReplaceZeroValues", "Replace 0 with"},
        {"MakeList5StatFiles", "List 5"},
        {"MakeAllPeriodsStatFiles", "All Periods"},
        {"DownLoadDetails", "Details"},
    };
    for (const auto& [name, expected] : names)
        QCOMPARE(heard(name), QString::fromLatin1(expected));
    QCOMPARE(face_of("BrowseToCompositeListPath")->text(QAccessible::Description),
             QStringLiteral("Directory Containing Download Lists"));
    QCOMPARE(face_of("AllPeriodsForceFull")->text(QAccessible::Description), QStringLiteral("All Periods"));
    // A caption the program changes is heard as it now reads.
    w.form.SaveDownloadList.set_caption("Save Download List 3 Now");
    QCOMPARE(heard("SaveDownloadList"), QStringLiteral("Save Download List 3 Now"));
    // Option buttons are radio buttons, check boxes check boxes.
    for (const char* option : {"VendoreSignal", "VendorOther", "DownloadCompleteMessageYes", "DateFormatYYYYMMDD"})
        QVERIFY2(face_of(option)->role() == QAccessible::RadioButton, option);
    for (const char* box : {"DailyInterval", "UserDefFile1", "RunWithList1"})
        QVERIFY2(face_of(box)->role() == QAccessible::CheckBox, box);

    // The tree from the window down, page by page, with the Special Functions page hidden: the window
    // named by its title; the shown tabs; the page shown, named by its tab; its frames as groupings
    // named by their captions, holding the shown controls of that frame.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(w.window.get());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QString::fromStdString(w.form.Caption));
    QVERIFY(!w.form.ImplementSpecialFunctions.checked());
    ModelTabWidget* tabs = w.window->tabs();
    for (int page = 0; page < tabs->count(); ++page) {
        if (!tabs->isTabVisible(page)) continue;
        w.show_page(page);
        std::vector<HeardNode> nodes;
        walk_tree(window, QString(), nodes);
        QStringList faults;
        QStringList tab_names;
        std::map<QObject*, HeardNode> by_object;
        std::set<std::pair<QString, QString>> heard_in_group; // (group path, name and description)
        for (const HeardNode& node : nodes) {
            const QString name = node.face->text(QAccessible::Name);
            const QString where = node.path + QStringLiteral(" / ") + name;
            if (name != name.trimmed() || name.contains(QStringLiteral("  "))) faults << where + QStringLiteral(": blanks");
            if (node.face->state().invisible) faults << where + QStringLiteral(": not shown");
            if (auto* widget = qobject_cast<QWidget*>(node.face->object()); widget && !widget->isVisible())
                faults << where + QStringLiteral(": hidden widget");
            const QAccessible::Role role = node.face->role();
            if ((role == QAccessible::Grouping || role == QAccessible::Client || role == QAccessible::Pane ||
                 role == QAccessible::Border || role == QAccessible::PropertyPage) && name.isEmpty())
                faults << where + QStringLiteral(": unnamed frame");
            if (role == QAccessible::PageTab) tab_names << name;
            if (node.face->object()) by_object.emplace(node.face->object(), node);
            const bool input = role != QAccessible::StaticText && role != QAccessible::Grouping &&
                               role != QAccessible::PropertyPage && role != QAccessible::PageTab &&
                               role != QAccessible::PageTabList && role != QAccessible::Window;
            if (input && !heard_in_group.insert({node.path, name + node.face->text(QAccessible::Description)}).second)
                faults << where + QStringLiteral(": heard twice in its group");
        }
        QCOMPARE(tab_names, (QStringList{QStringLiteral("Introduction"), QStringLiteral("Step By Step Setup"),
                                         QStringLiteral("General Settings"), QStringLiteral("Download File Settings"),
                                         QStringLiteral("Data Status"), QStringLiteral("Scheduled Runs")}));
        for (Control* control : w.form.all_controls()) {
            QWidget* widget = w.widget(control->name());
            auto found = by_object.find(widget);
            const QString name = QString::fromStdString(control->name());
            // Only the page shown is there, and of it only what is shown: no hidden tab's page, no
            // hidden button (the two "Exit" buttons without behaviour among them).
            // The version line above the tab control is a part of the window itself.
            if (control->page() < 0) {
                if (found == by_object.end() || found->second.face->parent()->role() != QAccessible::Window)
                    faults << name + QStringLiteral(" not a part of the window");
                continue;
            }
            if (control->page() != page || !widget->isVisible()) {
                if (found != by_object.end()) faults << name + QStringLiteral(" heard though not shown");
                continue;
            }
            if (control->kind() == ControlKind::Frame && control->caption().empty()) {
                if (found != by_object.end()) faults << name + QStringLiteral(": a panel heard as a frame");
                continue;
            }
            if (found == by_object.end()) {
                faults << name + QStringLiteral(" not in the tree");
                continue;
            }
            QAccessibleInterface* face = found->second.face;
            // In the grouping of its captioned frame (past any panel), or right on its page.
            std::string frame = control->parent();
            while (!frame.empty() && w.form.find_control(frame)->caption().empty())
                frame = w.form.find_control(frame)->parent();
            QAccessibleInterface* up = face->parent();
            const bool in_frame = frame.empty() ? up && up->role() == QAccessible::PropertyPage &&
                                                      up->text(QAccessible::Name) == tabs->tabText(page).remove(QLatin1Char('&'))
                                                : up && up->role() == QAccessible::Grouping &&
                                                      up->object() == w.widget(frame) &&
                                                      up->text(QAccessible::Name) == QString::fromStdString(w.form.find_control(frame)->caption());
            if (!in_frame) faults << name + QStringLiteral(" not in its frame's grouping: ") + found->second.path;
            if (up && up->indexOfChild(face) < 0) faults << name + QStringLiteral(" not a child of its parent");
            if (control->kind() == ControlKind::Browser && face->text(QAccessible::Name).isEmpty())
                faults << name + QStringLiteral(": help view without a name");
        }
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("page %1: ").arg(page) + faults.join(QStringLiteral("; "))));
    }
    QCOMPARE(heard("WebBrowser1"), QStringLiteral("Introduction"));
    QCOMPARE(heard("WebBrowser2"), QStringLiteral("Help"));
}

void UsabilityTest::keyboard_reaches_tabs_buttons_rows_and_the_select_box() {
    UserWindow w([](FormFixture& f) {
        write_file(f.install.root() + "Masterfile2.csv", {"SPDR S&P 500 (SPY),SPY", "Invesco QQQ (QQQ),QQQ"});
    });
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w.form.ImplementSpecialFunctions.set_value(1);
    // No letter is the shortcut of two tabs or buttons of one page; every button has one it can take.
    ModelTabWidget* tabs = w.window->tabs();
    QStringList tab_letters;
    for (int i = 0; i < tabs->count(); ++i) {
        QString text = tabs->tabText(i);
        QVERIFY2(text.count(QLatin1Char('&')) == 1, qPrintable(text));
        tab_letters << text.mid(text.indexOf(QLatin1Char('&')) + 1, 1).toLower();
    }
    for (int page = 0; page < tabs->count(); ++page) {
        QStringList letters = tab_letters;
        for (Control* control : w.form.all_controls()) {
            if (control->page() != page || control->kind() != ControlKind::Button || !control->visible())
                continue;
            QString text = qobject_cast<QPushButton*>(w.widget(control->name()))->text();
            if (text.count(QLatin1Char('&')) == 0) {
                // A button goes without only when every letter of its caption is taken already.
                for (QChar c : text)
                    if (c.isLetterOrNumber() && c.unicode() <= 127)
                        QVERIFY2(letters.contains(QString(c.toLower())), control->name().c_str());
                continue;
            }
            QVERIFY2(text.count(QLatin1Char('&')) == 1, control->name().c_str());
            letters << text.mid(text.indexOf(QLatin1Char('&')) + 1, 1).toLower();
        }
        QCOMPARE(QSet<QString>(letters.begin(), letters.end()).size(), letters.size());
    }
    // Alt and a tab's letter opens the tab.
    QTest::keyClick(w.window.get(), Qt::Key_G, Qt::AltModifier);
    QTRY_COMPARE(tabs->currentIndex(), 2);
    QCOMPARE(w.form.SSTab1.selected(), 2);

    // Page 4 is read row by row: each price file's switch, then its six column choices.
    w.show_page(4);
    std::vector<std::string> row_order;
    for (int file = 1; file <= 3; ++file) {
        row_order.push_back("UserDefFile" + std::to_string(file));
        for (int column = 1; column <= 6; ++column)
            row_order.push_back("Stat" + std::to_string(column) + "File" + std::to_string(file));
    }
    row_order.push_back("DoNotMakeMetaStockFormat");
    w.widget(row_order.front())->setFocus(Qt::TabFocusReason);
    for (std::size_t i = 1; i < row_order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* target = w.widget(row_order[i]);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(focus == target || target->isAncestorOf(focus), row_order[i].c_str());
    }

    // Tabbing round page 3 lands on shown controls only.
    w.show_page(3);
    w.widget("DownloadList1")->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget()->isVisible());
        QVERIFY(QApplication::focusWidget() != w.widget("Delete1"));
    }

    // Enter in the select box presses select.
    QCOMPARE(click_where_seen(w.widget("DownloadList1")), QString());
    w.type_into("Text5", QStringLiteral("qqq"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w.form.List6.items(), std::vector<std::string>{"Invesco QQQ (QQQ),QQQ"});
}

} // namespace corvane::test

namespace corvane::test {

void UsabilityTest::a_chosen_page_starts_at_its_first_control_and_tab_reads_it_in_order() {
    UserWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    ModelTabWidget* tabs = w.window->tabs();
    auto focused = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QStringLiteral("(none)");
    };
    // Tab from the focused control on, as many times as names are given: the names reached.
    auto tab_through = [&](int presses) {
        QStringList reached;
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << focused();
        }
        return reached;
    };
    auto names = [](std::initializer_list<const char*> list) {
        QStringList texts;
        for (const char* name : list) texts << QString::fromLatin1(name);
        return texts;
    };
    // At start the first control of the page shown has the focus.
    QVERIFY(w.window->tabs()->currentWidget()->isAncestorOf(QApplication::focusWidget()));

    // Download File Settings, chosen with its letter: the list buttons at the top left come first,
    // then the columns to their right, each top to bottom; a panel's controls go together.
    QTest::keyClick(w.window.get(), Qt::Key_D, Qt::AltModifier);
    QTRY_COMPARE(tabs->currentIndex(), 3);
    QCOMPARE(focused(), QStringLiteral("DownloadList1"));
    const QStringList page3 = names({
        "DownloadList2", "DownloadList3", "DownloadList4", "DownloadList5", "DownloadList6", "AllDailyForceFull",
        "DownloadList7", "AllPeriodsForceFull", "VendoreSignal", "DailyInterval", "MonthlyInterval",
        "WeeklyInterval", "QuarterlyInterval", "DownLoadButton", "DownLoadDetails", "SaveDownloadList",
        "LoadDownloadFile", "MoveAllToDownloadList", "ClearList", "List5", "List6", "ForceFullDownload", "Text5",
        "AddByString", "SaveSettings2", "Exit3"});
    QCOMPARE(tab_through(static_cast<int>(page3.size())), page3);
    // Past the last control the tab bar, then the first control again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(tabs->tabBar()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("DownloadList1"));

    // Step By Step Setup, chosen with the mouse: the help buttons, then the pane's Home (Back has
    // nowhere to go yet), the help text as one stop, and Exit.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    QTRY_COMPARE(tabs->currentIndex(), 1);
    QCOMPARE(focused(), QStringLiteral("SetUpOverview"));
    const QStringList page1 = names({"GeneralSettings", "TestSettings", "DownloadSettings", "FullDownloads",
                               "AutomatedDownloads", "SpecialFunctions", "HelpHome", "WebBrowser2", "Exit6"});
    QCOMPARE(tab_through(static_cast<int>(page1.size())), page1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(focused(), QStringLiteral("WebBrowser2"));

    // General Settings: the frames of the top row left to right, then row by row down the page.
    QTest::keyClick(w.window.get(), Qt::Key_G, Qt::AltModifier);
    QTRY_COMPARE(tabs->currentIndex(), 2);
    QCOMPARE(focused(), QStringLiteral("PaidSubscriptionPlus"));
    const QStringList page2 = names({"PaidAllUS", "UserName", "Password", "TestLogin", "ParallelTransfers", "IPAddress",
                               "RetryNumber", "PathToDataFiles", "BrowseToDownloadPath", "PathToLists",
                               "BrowseToCompositeListPath", "ImplementSpecialFunctions"});
    QCOMPARE(tab_through(static_cast<int>(page2.size())), page2);
}

void UsabilityTest::arrow_keys_move_among_all_four_vendors() {
    UserWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w.show_page(3);
    auto* start = qobject_cast<QRadioButton*>(w.widget("VendoreSignal"));
    start->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(start->hasFocus());
    QTest::keyClick(start, Qt::Key_Space);
    QVERIFY(w.form.VendoreSignal.value());
    // eSignal and Yahoo in the upper row, Reuters and Other (in its panel) below them: the keys go
    // through them in reading order, and round.
    const std::pair<Qt::Key, const char*> walk[] = {
        {Qt::Key_Right, "VendorYahoo"},  {Qt::Key_Down, "VendorReuters"}, {Qt::Key_Right, "VendorOther"},
        {Qt::Key_Down, "VendoreSignal"}, {Qt::Key_Up, "VendorOther"},     {Qt::Key_Left, "VendorReuters"}};
    for (const auto& [key, name] : walk) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QCOMPARE(QApplication::focusWidget(), w.widget(name));
        // The option reached is the one chosen, in the window and in the form.
        QVERIFY2(qobject_cast<QRadioButton*>(w.widget(name))->isChecked(), name);
        QVERIFY2(static_cast<OptionButton*>(w.form.find_control(name))->value(), name);
        QCOMPARE(vendors_on(w.form), 1);
        QCOMPARE(radios_checked(w), 1);
    }
}

void UsabilityTest::every_caption_and_field_label_has_its_own_letter_on_its_page() {
    UserWindow w;
    w.form.ImplementSpecialFunctions.set_value(1);
    ModelTabWidget* tabs = w.window->tabs();
    auto letter_of = [](const QString& text) {
        for (int i = 0; i + 1 < text.size(); ++i)
            if (text[i] == QLatin1Char('&') && text[i + 1] != QLatin1Char('&'))
                return QString(text[i + 1].toLower());
        return QString();
    };
    QStringList tab_letters;
    for (int i = 0; i < tabs->count(); ++i)
        tab_letters << letter_of(tabs->tabText(i));
    for (int page = 0; page < tabs->count(); ++page) {
        QStringList letters = tab_letters;
        QStringList unmarked; // captions of controls that want a letter and have none
        for (Control* control : w.form.all_controls()) {
            if (control->page() != page) continue;
            QWidget* widget = w.widget(control->name());
            QString text;
            bool wants = false; // every check box, option and shown button wants one while letters are free
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                text = button->text();
                wants = control->kind() != ControlKind::Button || control->visible();
                if (control->kind() == ControlKind::Button && control->caption() == "Exit" &&
                    control->visible())
                    QCOMPARE(letter_of(text), QStringLiteral("x"));
            } else if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy()) {
                text = label->text();
                QVERIFY2(!letter_of(text).isEmpty(), control->name().c_str());
            }
            const QString letter = letter_of(text);
            if (letter.isEmpty()) {
                if (wants) unmarked << text;
                continue;
            }
            QVERIFY2(!letters.contains(letter), qPrintable(QString::fromStdString(control->name()) +
                                                           QStringLiteral(" repeats ") + letter));
            letters << letter;
        }
        // A control goes without only when every letter of its caption is taken on its page.
        for (const QString& text : unmarked)
            for (QChar c : text)
                if (c.isLetterOrNumber() && c.unicode() <= 127)
                    QVERIFY2(letters.contains(QString(c.toLower())), qPrintable(text));
        const int marked = static_cast<int>(letters.size() - tab_letters.size());
        QVERIFY(marked > 0);
    }
    // The labelled fields: the user name box is reached by its label's letter.
    w.show_page(2);
    auto* user_name_label = [&]() -> QLabel* {
        for (QLabel* label : w.window->findChildren<QLabel*>())
            if (label->buddy() == w.widget("UserName")) return label;
        return nullptr;
    }();
    QVERIFY(user_name_label);
    QTest::keyClick(w.window.get(), letter_of(user_name_label->text()).at(0).toLatin1(), Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget(), w.widget("UserName"));
}

} // namespace corvane::test
