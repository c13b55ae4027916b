// The window a new user meets: the help panes with the installed help pages, the Exit button of the
// set-up page, the web-site button, and the controls that a download run against a real test server
// locks while it runs.
#include "tests/window/help_window_test.h"

#include "app/qt/help_view.h"
#include "app/qt/main_window.h"
#include "app/qt/model_tab_widget.h"
#include "tests/download/download_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/test_server.h"
#include "tests/window/user_input.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <filesystem>
#include <functional>
#include <memory>

namespace corvane::test {

namespace fs = std::filesystem;

namespace {

// The server comes first so that it outlives the window object's HTTP client.
struct ServerFirst {
    // A base class is built before the members of the class derived from it and destroyed after
    // them. As a base, the server is there before the fixture and the window and goes after both;
    // as a member placed below them it would go first.
    TestServer server;
};

// An installation with the help pages under the program directory's Docs/, loaded (an interactive
// start) and its window shown.
struct HelpWindow : ServerFirst {
    // The order of these three members counts. The form reference is bound to an object the
    // fixture holds, so the fixture must come first, and the window, built on that form, comes
    // last so that it is destroyed before the form.
    FormFixture fixture;
    Form1& form;
    std::unique_ptr<MainWindow> window;

    // The before_load hook runs after the help pages are in place and before the form loads, so a
    // settings file written there is read by this start. Failures throw, because QVERIFY would
    // only return from the constructor and let the test go on with a half-built object.
    explicit HelpWindow(const std::function<void(FormFixture&)>& before_load = {}) : form(*fixture.form) {
        // Each test gets its own copy of the pages inside its temporary installation, so tests may
        // delete or rewrite a page without changing the source directory or another test's pages.
        fs::copy(CORVANE_DOCS_DIR, fixture.install.program_dir() + "Docs", fs::copy_options::recursive);
        if (before_load) before_load(fixture);
        if (fixture.load_and_report_end()) throw std::runtime_error("an interactive start ended the program");
        window = std::make_unique<MainWindow>(form);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) throw std::runtime_error("window not exposed");
    }
    // A null pointer and a widget of another class both come out of qobject_cast as null and end
    // in the exception, so callers use the result without a check of their own.
    template <class W> W* widget(const std::string& name) {
        auto* w = qobject_cast<W*>(window->widget(name));
        if (!w) throw std::runtime_error("no widget of the expected kind for " + name);
        return w;
    }
    QTextBrowser* pane() { return widget<QTextBrowser>("WebBrowser2"); }
    void show_page(int page) { window->tabs()->setCurrentIndex(page); }
    // The click goes straight to the button at its centre, whatever may lie over it. Tests that
    // must prove the button can be seen use click_where_seen instead.
    void click(const std::string& button) { QTest::mouseClick(widget<QPushButton>(button), Qt::LeftButton); }
};

// One row for each help button. An empty anchor means that the page's address has no fragment;
// DownloadSettings and FullDownloads share a file and a title, so only the fragment tells them
// apart.
struct HelpButton {
    const char* name;
    const char* file;
    const char* anchor;
    const char* title; // the page's <title>
};
// Row 0 is the page the pane shows at the start. The test that walks this table counts with the
// literals 7 and 6, so a row added or removed here needs those changed too.
const HelpButton kHelpButtons[] = {
    {"SetUpOverview", "SetupOverview.htm", "", "CorvaneSync - Subscriber Overview"},
    {"GeneralSettings", "GeneralSettings.htm", "", "CorvaneSync - General Settings"},
    {"TestSettings", "TestSettings.htm", "", "CorvaneSync - Test Your Settings"},
    {"DownloadSettings", "DownloadSettings.htm", "", "CorvaneSync - Download File Settings"},
    {"FullDownloads", "DownloadSettings.htm", "FullDownloads", "CorvaneSync - Download File Settings"},
    {"AutomatedDownloads", "AutomatedDownload.htm", "", "CorvaneSync - Automated Downloads"},
    {"SpecialFunctions", "SpecialFunctions.htm", "", "CorvaneSync - Special Functions"},
};

} // namespace

// Loading alone must fill both panes: no help button is clicked in this test. The introduction's
// address must be a local, absolute path, since a relative one would depend on the directory the
// program is started from.
void HelpWindowTest::introduction_pane_shows_the_installed_page_at_start() {
    HelpWindow w;
    auto* intro = w.widget<QTextBrowser>("WebBrowser1");
    QCOMPARE(intro->source().fileName(), QStringLiteral("Intro.htm"));
    QVERIFY(intro->source().isLocalFile());
    QVERIFY(QFileInfo(intro->source().toLocalFile()).isAbsolute());
    QVERIFY(intro->toPlainText().contains(QStringLiteral("Welcome to CorvaneSync")));
    // The set-up page shows the overview from the start, with its button bold and renamed.
    w.show_page(1);
    QCOMPARE(w.pane()->source().fileName(), QStringLiteral("SetupOverview.htm"));
    auto* overview = w.widget<QPushButton>("SetUpOverview");
    QVERIFY(overview->font().bold());
    // The ampersand that marks a button's shortcut letter is taken out before comparing, so the
    // letter can move without failing the test.
    QCOMPARE(overview->text().remove(QLatin1Char('&')), QStringLiteral("Subscriber Overview"));
}

void HelpWindowTest::every_help_button_shows_its_page_and_alone_is_bold() {
    HelpWindow w;
    w.show_page(1);
    // Backwards first, so that every click changes the page shown.
    for (int round = 0; round < 2; ++round) {
        // Round 0 goes from row 6 down to row 0 and round 1 from row 0 up to row 6, so a page is
        // reached once from the row after it and once from the row before it. At the turn row 0 is
        // clicked twice running and must keep its page and its bold font.
        for (int i = 0; i < 7; ++i) {
            const HelpButton& b = kHelpButtons[round == 0 ? 6 - i : i];
            w.click(b.name);
            QTextBrowser* pane = w.pane();
            QCOMPARE(pane->source().fileName(), QString::fromLatin1(b.file));
            QCOMPARE(pane->source().fragment(), QString::fromLatin1(b.anchor));
            QCOMPARE(pane->documentTitle(), QString::fromLatin1(b.title));
            QVERIFY2(!pane->toPlainText().trimmed().isEmpty(), b.name);
            // The addresses are compared, which works because b is a reference into the same
            // table: the expected value is true for exactly one of the seven rows. With b as a
            // copy it would be false for each of them.
            for (const HelpButton& other : kHelpButtons)
                QVERIFY2(w.widget<QPushButton>(other.name)->font().bold() == (&other == &b),
                         (std::string(b.name) + " clicked, " + other.name).c_str());
        }
    }
    QVERIFY(w.fixture.tp.dialogs.boxes.empty());
}

// Both buttons show the same file, so the test looks at the scroll position and the fragment and
// not at the file name.
void HelpWindowTest::full_downloads_scrolls_to_its_anchor_and_download_settings_to_the_top() {
    HelpWindow w;
    w.show_page(1);
    QScrollBar* bar = w.pane()->verticalScrollBar();
    w.click("FullDownloads");
    // QTRY_VERIFY keeps the event loop running until the value changes or its time is up, so the
    // scroll may happen after the click has returned.
    QTRY_VERIFY(bar->value() > 0);
    // The anchor's heading is at the top of the pane (or the page is scrolled as far as it goes).
    QTextCursor heading = w.pane()->document()->find(QStringLiteral("Full Downloads"));
    QVERIFY(!heading.isNull());
    // The rectangle is in the viewport's coordinates, so 0 is the top of the visible text. In a
    // viewport 300 pixels high the heading must start above 100, unless the page is too short
    // below the heading to scroll that far and the bar stands at its maximum.
    int heading_top = w.pane()->cursorRect(heading).top();
    QVERIFY2(heading_top < w.pane()->viewport()->height() / 3 || bar->value() == bar->maximum(),
             std::to_string(heading_top).c_str());
    w.click("DownloadSettings");
    QTRY_COMPARE(bar->value(), 0);
    QCOMPARE(w.pane()->source().fragment(), QString());
    // And back to the anchor once more.
    w.click("FullDownloads");
    QTRY_VERIFY(bar->value() > 0);
}

// The button's address equals the one already shown, which a browser could take as nothing to do.
// The test changes both the scroll position and the file on disk, so a press that does not really
// load again is noticed.
void HelpWindowTest::a_help_button_pressed_again_reloads_its_page_at_its_anchor() {
    HelpWindow w;
    w.show_page(1);
    QScrollBar* bar = w.pane()->verticalScrollBar();
    w.click("FullDownloads");
    QTRY_VERIFY(bar->value() > 0);
    const int at_anchor = bar->value();
    // The user scrolls back to the top, and the page changes on disk meanwhile.
    QTest::keyClick(bar, Qt::Key_Home);
    QTRY_COMPARE(bar->value(), 0);
    const std::string page = w.fixture.install.program_dir() + "Docs/DownloadSettings.htm";
    std::string html = read_file(page);
    // The tag is looked for without attributes and is six characters long, so body + 6 is the
    // place just behind it. A page whose body tag has attributes stops the test at the next check.
    const std::size_t body = html.find("<body>");
    QVERIFY(body != std::string::npos);
    html.insert(body + 6, "<p>Freshly written</p>");
    write_raw(page, html);
    w.click("FullDownloads");
    QTRY_VERIFY(bar->value() > 0);
    // The added paragraph pushes the anchor down, so the new position need not equal the old one.
    // It only has to lie within one viewport height of it.
    QVERIFY(std::abs(bar->value() - at_anchor) < w.pane()->viewport()->height());
    QVERIFY(w.pane()->toPlainText().contains(QStringLiteral("Freshly written")));
    // A page without an anchor shows its top again.
    w.click("DownloadSettings");
    QTRY_COMPARE(bar->value(), 0);
    // This time the pane is already on the page without a fragment and only scrolled to its end,
    // so the same address pressed again must bring the top back.
    QTest::keyClick(bar, Qt::Key_End);
    QTRY_VERIFY(bar->value() > 0);
    w.click("DownloadSettings");
    QTRY_COMPARE(bar->value(), 0);
}

void HelpWindowTest::missing_page_leaves_an_empty_pane_without_a_message() {
    HelpWindow w;
    w.show_page(1);
    // The page is removed after the start, so the program meets the gap only when the button is
    // clicked. GeneralSettings is shown first so that the pane holds text which the missing page
    // must clear.
    fs::remove(w.fixture.install.program_dir() + "Docs/TestSettings.htm");
    w.click("GeneralSettings");
    QVERIFY(w.pane()->toPlainText().contains(QStringLiteral("Log In Info")));
    w.click("TestSettings");
    QVERIFY(w.pane()->toPlainText().trimmed().isEmpty());
    // The bold font follows the button pressed, even when its page could not be shown.
    QVERIFY(w.widget<QPushButton>("TestSettings")->font().bold());
    QVERIFY(w.fixture.tp.dialogs.boxes.empty());
    // The page shown before the missing one is shown again by its button.
    w.click("GeneralSettings");
    QVERIFY(w.pane()->toPlainText().contains(QStringLiteral("Log In Info")));
}

void HelpWindowTest::links_open_inside_the_pane_and_web_links_through_GoToURL() {
    HelpWindow w;
    w.show_page(1);
    QTextBrowser* pane = w.pane();
    // With openLinks off, QTextBrowser does not follow a link by itself but only emits
    // anchorClicked, and the program decides where the link goes. The tests can therefore emit
    // that signal in place of a mouse click on a link.
    QVERIFY(!pane->openLinks());
    w.click("GeneralSettings");
    emit pane->anchorClicked(QUrl(QStringLiteral("TestSettings.htm")));
    QCOMPARE(pane->source().fileName(), QStringLiteral("TestSettings.htm"));
    QVERIFY(pane->toPlainText().contains(QStringLiteral("Test Your Settings")));
    // The button of the page left by the link shows its page again.
    w.click("GeneralSettings");
    QCOMPARE(pane->source().fileName(), QStringLiteral("GeneralSettings.htm"));

    // Three addresses are sent and two are opened. QUrl turns the scheme into small letters, so
    // HTTP arrives as http and still counts as a web link, while the ftp address is neither opened
    // nor shown in the pane.
    emit pane->anchorClicked(QUrl(QStringLiteral("https://example.net/breadth")));
    emit pane->anchorClicked(QUrl(QStringLiteral("HTTP://example.net/")));
    emit pane->anchorClicked(QUrl(QStringLiteral("ftp://example.net/")));
    QCOMPARE(pane->source().fileName(), QStringLiteral("GeneralSettings.htm"));
    const std::vector<std::string> opened{"https://example.net/breadth", "http://example.net/"};
    QCOMPARE(w.fixture.tp.urls.opened, opened);

    // Every link between the installed pages names a page that exists.
    for (const fs::directory_entry& page : fs::directory_iterator(w.fixture.install.program_dir() + "Docs")) {
        // Each page is parsed into a QTextDocument and its text fragments are walked. A fragment
        // outside a link has an empty href, and one that starts with # stays on its own page, so
        // both are skipped.
        if (page.path().extension() != ".htm") continue;
        QTextDocument document;
        document.setHtml(QString::fromStdString(read_file(page.path().string())));
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                QString href = it.fragment().charFormat().anchorHref();
                if (href.isEmpty() || href.startsWith(QLatin1Char('#'))) continue;
                // The part before the # is the file: DownloadSettings.htm#FullDownloads gives
                // DownloadSettings.htm, looked for beside the page that links to it. A web address
                // in an installed page would be looked for as a file too and fail here.
                QString file = href.section(QLatin1Char('#'), 0, 0);
                QVERIFY2(fs::exists(page.path().parent_path() / file.toStdString()),
                         (page.path().filename().string() + " links to " + href.toStdString()).c_str());
            }
    }
}

void HelpWindowTest::help_text_is_one_tab_stop_whose_links_the_arrow_keys_reach() {
    HelpWindow w;
    // Keyboard focus is given only to a widget in the active window, so the window is made active
    // and waited for before the pane is focused.
    QApplication::setActiveWindow(w.window.get());
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w.show_page(1);
    QTextBrowser* pane = w.pane();
    QCOMPARE(pane->source().fileName(), QStringLiteral("SetupOverview.htm"));
    pane->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(pane->hasFocus());
    // Right moves to the first link and on to the second, Left back; Enter follows the one reached.
    QTest::keyClick(pane, Qt::Key_Right);
    // The link reached by an arrow key is the selection of the pane's text cursor, so its selected
    // text tells which link Enter would follow.
    QCOMPARE(pane->textCursor().selectedText(), QStringLiteral("General Settings"));
    QTest::keyClick(pane, Qt::Key_Right);
    const QString second = pane->textCursor().selectedText();
    QVERIFY2(!second.isEmpty() && second != QStringLiteral("General Settings"), qPrintable(second));
    QTest::keyClick(pane, Qt::Key_Left);
    QCOMPARE(pane->textCursor().selectedText(), QStringLiteral("General Settings"));
    QTest::keyClick(pane, Qt::Key_Return);
    QCOMPARE(pane->source().fileName(), QStringLiteral("GeneralSettings.htm"));
    QVERIFY(pane->hasFocus());
    // However many links the page has, one Tab leaves it for Exit, and one Shift+Tab comes back.
    QTest::keyClick(pane, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.window->widget("Exit6"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), pane);
}

// The same steps run on both panes, each with its own tab and its own start page. The checks after
// Back and Home tell the history apart from the start page: Back leads to the page before, Home to
// the pane's own page however many links were followed.
void HelpWindowTest::back_and_home_lead_back_and_the_introduction_returns_with_its_tab() {
    HelpWindow w;
    struct Pane {
        const char* name;
        int page;
        const char* own; // the page the program shows in it
    };
    const Pane panes[] = {{"WebBrowser1", 0, "Intro.htm"}, {"WebBrowser2", 1, "SetupOverview.htm"}};
    for (const Pane& p : panes) {
        w.show_page(p.page);
        auto* pane = w.widget<HelpView>(p.name);
        QVERIFY(pane->back_button()->isVisible() && pane->home_button()->isVisible());
        // Loading the pane's own page must not count as a step to go back from, so Back stays
        // disabled until a link is followed.
        QVERIFY(!pane->back_button()->isEnabled());
        QVERIFY(!pane->accessibleName().isEmpty());
        // Two links followed; Back goes one page back at a time.
        emit pane->anchorClicked(QUrl(QStringLiteral("GeneralSettings.htm")));
        emit pane->anchorClicked(QUrl(QStringLiteral("TestSettings.htm")));
        QCOMPARE(pane->source().fileName(), QStringLiteral("TestSettings.htm"));
        QVERIFY(pane->back_button()->isEnabled());
        QTest::mouseClick(pane->back_button(), Qt::LeftButton);
        QCOMPARE(pane->source().fileName(), QStringLiteral("GeneralSettings.htm"));
        // Home shows the pane's own page.
        QTest::mouseClick(pane->home_button(), Qt::LeftButton);
        QCOMPARE(pane->source().fileName(), QString::fromLatin1(p.own));
        // A link followed, another tab, and this tab again: the pane's own page is back.
        emit pane->anchorClicked(QUrl(QStringLiteral("GeneralSettings.htm")));
        // Page 2 is neither pane's tab, so going there and back hides the pane and shows it again
        // in both rounds of the loop.
        w.show_page(2);
        w.show_page(p.page);
        QCOMPARE(pane->source().fileName(), QString::fromLatin1(p.own));
    }
    auto* intro = w.widget<HelpView>("WebBrowser1");
    QVERIFY(intro->toPlainText().contains(QStringLiteral("Welcome to CorvaneSync")));
}

void HelpWindowTest::exit6_is_shown_and_asks_the_save_question_delete_buttons_stay_hidden() {
    HelpWindow w;
    w.show_page(1);
    auto* exit6 = w.widget<QPushButton>("Exit6");
    QVERIFY(exit6->isVisible());
    QVERIFY(exit6->isEnabled());
    QCOMPARE(exit6->text().remove(QLatin1Char('&')), QStringLiteral("Exit"));
    // The button lies inside the page, fully visible.
    QWidget* page = exit6->parentWidget();
    // The button's geometry is given in its parent's coordinates, as is the parent's own
    // rectangle, so the two can be compared without mapping.
    QVERIFY(page->rect().contains(exit6->geometry()));
    // A widget on a tab that is not shown is never visible, so each delete button's tab is opened
    // first. Without that the check would pass for a button that is not hidden at all.
    w.show_page(2);
    QVERIFY(!w.widget<QPushButton>("Delete2")->isVisible());
    w.show_page(3);
    QVERIFY(!w.widget<QPushButton>("Delete1")->isVisible());

    w.show_page(1);
    // The answer has to be queued before the click, because the question is asked and answered
    // while the click is being handled.
    w.fixture.tp.dialogs.answers.push_back(Answer::Cancel);
    QTest::mouseClick(exit6, Qt::LeftButton);
    QCOMPARE(w.fixture.tp.dialogs.boxes.size(), std::size_t(1));
    QCOMPARE(w.fixture.tp.dialogs.boxes[0].text, std::string("Save CorvaneSync settings before closing?"));
    QCOMPARE(w.fixture.tp.dialogs.boxes[0].title, std::string("Save Dialog"));
    QVERIFY(w.fixture.tp.dialogs.boxes[0].buttons == Buttons::YesNoCancel);
    QCOMPARE(w.fixture.tp.ending.ended, 0);
    QVERIFY(w.window->isVisible());

    // No: the program ends (the scripted end leaves through ProgramEnded).
    w.fixture.tp.dialogs.answers.push_back(Answer::No);
    bool ended = false;
    // This goes through the form's control and not through the mouse: the scripted end throws, and
    // an exception must not pass through Qt's event handling. The box count is 2 afterwards
    // because the cancelled question is still in the list.
    try {
        w.form.Exit6.click();
    } catch (const ProgramEnded&) {
        ended = true;
    }
    QVERIFY(ended);
    QCOMPARE(w.fixture.tp.ending.ended, 1);
    QCOMPARE(w.fixture.tp.dialogs.boxes.size(), std::size_t(2));
}

void HelpWindowTest::web_site_button_without_an_address_says_so() {
    HelpWindow w;
    w.show_page(0);
    w.click("CorvaneFilesWebSite");
    QCOMPARE(w.fixture.tp.dialogs.boxes.size(), std::size_t(1));
    QVERIFY(w.fixture.tp.dialogs.boxes[0].text.find("No web site address") != std::string::npos);
    QCOMPARE(w.fixture.tp.dialogs.boxes[0].title, std::string("CorvaneSync"));
    QVERIFY(w.fixture.tp.urls.opened.empty());

    w.form.ServiceWebSiteAddress = "https://corvanefiles.example/";
    w.click("CorvaneFilesWebSite");
    // Still one box, the one from the first click: with an address set, the button opens it
    // without a message.
    QCOMPARE(w.fixture.tp.dialogs.boxes.size(), std::size_t(1));
    QCOMPARE(w.fixture.tp.urls.opened, std::vector<std::string>{"https://corvanefiles.example/"});
}

// The controls are checked three times: enabled before the run, locked or available during it, and
// enabled after it. The first check matters, since a control disabled for some other reason would
// look locked during the run without the run having done it.
void HelpWindowTest::run_disables_what_it_reads_keeps_its_caption_readable_and_exit_available() {
    HelpWindow w([](FormFixture& f) {
        // Special functions on, so that the page of their options takes part.
        write_file(f.install.program_dir() + "Feedlet.ini", {"ImplementSpecialFunctions,1"});
    });
    Form1& form = w.form;
    const std::string data_dir = w.fixture.install.root() + "CSVFiles/";
    form.UserName.set_text("subscriber");
    form.Password.set_text("s3cret");
    form.IPAddress.set_text(w.server.address());
    form.PathToDataFiles.set_text(data_dir);
    form.PathToLists.set_text(w.fixture.install.program_dir());
    form.DownloadCompleteMessageNo.set_value(true);
    form.SystemMessagesNo.set_value(true);
    form.SelectDataSet();
    w.server.put("/corvanefiles/data/CVCSV_System.txt", "-1\r\n\r\nexit\r\n");
    w.server.put("/corvanefiles/data/Masterfile2.csv", "SPDR S&P 500 (SPY),SPY\r\n");
    w.server.put("/corvanefiles/data/SPYDaily-CompositeStats.csv", data_file(1, 10));
    std::string update;
    // The update brings days 9 to 12 while the data file is made with 1 and 10, so days 9 and 10
    // overlap and 11 and 12 are new.
    for (int day = 9; day <= 12; ++day)
        update += update_line("SPY", data_row(day)) + "\r\n";
    w.server.put("/corvanefiles/data/Update-Daily.csv", update);
    write_file(w.fixture.install.program_dir() + "Download1.csv",
               {"eSignal,eSignal", "DailyInterval,1", "WeeklyInterval,0", "MonthlyInterval,0",
                "QuarterlyInterval,0", "SPDR S&P 500 (SPY),SPY"});
    w.show_page(3);
    w.click("DownloadList1");
    QCOMPARE(form.ListNumber, std::string("1"));

    const char* const locked[] = {"PaidSubscriptionPlus",
                                  "PaidAllUS",
                                  "UserName",
                                  "Password",
                                  "IPAddress",
                                  "PathToDataFiles",
                                  "PathToLists",
                                  "BrowseToDownloadPath",
                                  "BrowseToCompositeListPath",
                                  "VendoreSignal",
                                  "VendorYahoo",
                                  "VendorReuters",
                                  "VendorOther",
                                  "DailyInterval",
                                  "WeeklyInterval",
                                  "MonthlyInterval",
                                  "QuarterlyInterval",
                                  "AllDailyForceFull",
                                  "AllPeriodsForceFull",
                                  "ForceFullDownload",
                                  "MakeMetaStockPxFiles",
                                  "OHLCVV",
                                  "EqWtOHLCVV",
                                  "UserDefFile1",
                                  "Stat1File1",
                                  "Stat6File3",
                                  "DoNotMakeMetaStockFormat",
                                  "PathToMSPxFiles",
                                  "AutoCreateOneStatFiles",
                                  "UpTrends",
                                  "Equal4ma",
                                  "StatPeriodFileName",
                                  "DateFormatYYYYMMDD",
                                  "MaxFilenameLength",
                                  "ReplaceZeroValues",
                                  "RunWithList1",
                                  "SelectAllStatFiles",
                                  "DownloadList2",
                                  "SaveDownloadList",
                                  "LoadDownloadFile",
                                  "MoveAllToDownloadList",
                                  "ClearList",
                                  "List5",
                                  "List6",
                                  "Text5",
                                  "AddByString",
                                  "TestLogin"};
    // The download button is listed here although a click on it does nothing during a run: it
    // shows the progress as its caption, which a greyed button would make hard to read.
    const char* const available[] = {"Exit1", "Exit2", "Exit3", "Exit4", "Exit6", "DownLoadButton"};
    for (const char* name : locked)
        QVERIFY2(w.window->widget(name)->isEnabled(), name);

    int checks = 0;
    std::vector<std::string> failures;
    // The hook is called while the program handles events, and it acts only on the first call
    // inside the run. The counter goes up before anything is clicked, so a call that comes back in
    // through those clicks returns at once. Failures are collected because QVERIFY would only
    // leave the lambda and let the test continue.
    w.fixture.tp.events.on_events = [&] {
        if (!form.RunInProgress || checks > 0) return;
        ++checks;
        for (const char* name : locked)
            if (w.window->widget(name)->isEnabled())
                failures.push_back(std::string(name) + " enabled during the run");
        for (const char* name : available)
            if (!w.window->widget(name)->isEnabled())
                failures.push_back(std::string(name) + " greyed during the run");
        // A click on the download button is ignored: no second run, no message.
        std::size_t boxes = w.fixture.tp.dialogs.boxes.size();
        QTest::mouseClick(w.widget<QPushButton>("DownLoadButton"), Qt::LeftButton);
        if (w.fixture.tp.dialogs.boxes.size() != boxes) failures.push_back("the download button reacted");
        // Exit asks the save question; Cancel lets the run go on.
        w.fixture.tp.dialogs.answers.push_back(Answer::Cancel);
        QTest::mouseClick(w.widget<QPushButton>("Exit3"), Qt::LeftButton);
        if (w.fixture.tp.dialogs.boxes.size() != boxes + 1 ||
            w.fixture.tp.dialogs.boxes.back().text != "Save CorvaneSync settings before closing?")
            failures.push_back("Exit did not ask the save question");
    };
    w.click("DownLoadButton");
    // The lambda refers to local variables that are destroyed before the fixture, so it is taken
    // out as soon as the run is over.
    w.fixture.tp.events.on_events = nullptr;
    // An empty failure list proves something only if the hook ran during the download; this count
    // shows that it did.
    QCOMPARE(checks, 1);
    for (const std::string& failure : failures)
        qWarning("%s", failure.c_str());
    QVERIFY(failures.empty());
    QVERIFY(!form.RunInProgress);
    QCOMPARE(w.fixture.tp.ending.ended, 0);
    QVERIFY(fs::exists(data_dir + "Daily/SPY.csv"));
    // Thirteen lines are a heading and the twelve days 1 to 12, so the overlapping days 9 and 10
    // were not entered twice.
    QCOMPARE(read_lines(data_dir + "Daily/SPY.csv").size(), std::size_t(13));
    for (const char* name : locked)
        QVERIFY2(w.window->widget(name)->isEnabled(), name);
    for (const char* name : available)
        QVERIFY2(w.window->widget(name)->isEnabled(), name);
}

void HelpWindowTest::long_run_caption_wraps_inside_the_download_button() {
    HelpWindow w;
    w.show_page(3);
    auto* button = w.widget<QPushButton>("DownLoadButton");
    const QString caption =
        QStringLiteral("Daily Data - Now Updating Datafile 320 of 600 Total Datafiles On List 'All Periods'");
    w.form.DownLoadButton.set_caption(caption.toStdString());
    // The form's control is disabled but the widget must stay enabled, as the checks below show.
    // The program ignores the clicks itself, so the caption is not greyed.
    w.form.DownLoadButton.set_enabled(false);
    QCOMPARE(button->text().remove(QLatin1Char('&')), caption);
    QVERIFY(button->isEnabled());
    QFont bold = button->font();
    // Too long for one line, but whole on the lines the button has room for: in its own font, or
    // (where the system's font runs wider, as Windows' fonts under wine do) at most two points
    // smaller, as the button draws it then.
    QVERIFY(QFontMetrics(bold).horizontalAdvance(caption) > button->width());
    // Three pixels on each side are left for the button's frame.
    QRect room = button->rect().adjusted(3, 3, -3, -3);
    QFont drawn = bold;
    QRect needed = QFontMetrics(drawn).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, caption);
    // The size goes down in steps of a quarter point, at most eight of them: a font of 9 points is
    // tried down to 7, where the second condition ends the loop. If the text still does not fit,
    // the check after the loop fails with both sizes.
    while (!room.contains(needed) && drawn.pointSizeF() > bold.pointSizeF() - 2) {
        drawn.setPointSizeF(drawn.pointSizeF() - 0.25);
        needed = QFontMetrics(drawn).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, caption);
    }
    QVERIFY2(room.contains(needed), qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                                   .arg(needed.width())
                                                   .arg(needed.height())
                                                   .arg(room.width())
                                                   .arg(room.height())));
    // A click on the disabled button runs nothing.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(w.fixture.tp.dialogs.boxes.empty());
}

// The run ends with both files failed, and the outcome is then asked for in three ways that must
// each give the same full message.
void HelpWindowTest::failed_run_says_finished_and_details_or_a_right_click_show_every_reason() {
    HelpWindow w;
    Form1& form = w.form;
    form.UserName.set_text("subscriber");
    form.Password.set_text("s3cret");
    form.IPAddress.set_text(w.server.address());
    form.PathToDataFiles.set_text(w.fixture.install.root() + "CSVFiles/");
    form.PathToLists.set_text(w.fixture.install.program_dir());
    form.DownloadCompleteMessageNo.set_value(true);
    form.SystemMessagesNo.set_value(true);
    form.SelectDataSet();
    // Neither issue's data file is on the server, nor the update file: both files fail.
    w.server.put("/corvanefiles/data/CVCSV_System.txt", "-1\r\n\r\nexit\r\n");
    w.server.put("/corvanefiles/data/Masterfile2.csv", "SPDR S&P 500 (SPY),SPY\r\nInvesco QQQ (QQQ),QQQ\r\n");
    write_file(w.fixture.install.program_dir() + "Download1.csv",
               {"eSignal,eSignal", "DailyInterval,1", "WeeklyInterval,0", "MonthlyInterval,0",
                "QuarterlyInterval,0", "SPDR S&P 500 (SPY),SPY", "Invesco QQQ (QQQ),QQQ"});
    w.show_page(3);
    w.click("DownloadList1");
    w.click("DownLoadButton");
    QCOMPARE(form.Outcome.Counts.DataFilesFailed, 2);

    auto* button = w.widget<QPushButton>("DownLoadButton");
    const QString caption = button->text().remove(QLatin1Char('&'));
    // Only the start of the caption is compared, because the elapsed time that follows differs
    // from run to run.
    QVERIFY2(caption.startsWith(QStringLiteral("Update Download List 1 finished: 2 of 2 data files could not be "
                                               "updated; the update file of Daily could not be fetched ... "
                                               "(Elapsed time:  ")),
             qPrintable(caption));
    QVERIFY(!caption.contains(QStringLiteral("Complete!")));
    const std::vector<std::string> reasons = form.FailureReasonLines();
    QVERIFY(!reasons.empty());

    // The Details button beside it (clicked where it is seen, or pressed with its letter) and a right
    // click on the button each show its whole text: the outcome and every reason line.
    auto* details = w.widget<QPushButton>("DownLoadDetails");
    QVERIFY(details->isVisible() && details->isEnabled());
    QVERIFY(!details->geometry().intersects(button->geometry()));
    // The shortcut letter is the character behind the ampersand: in "De&tails" it would be t.
    // Without an ampersand indexOf gives -1 and the first letter would be taken, so the next line
    // also checks that there is exactly one.
    const QString letter = details->text().mid(details->text().indexOf(QLatin1Char('&')) + 1, 1);
    QVERIFY2(details->text().count(QLatin1Char('&')) == 1 && !letter.isEmpty(), qPrintable(details->text()));
    const std::function<void()> ways[] = {
        [&] { QCOMPARE(click_where_seen(details), QString()); },
        [&] {
            QApplication::setActiveWindow(w.window.get());
            QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
            QTest::keyClick(w.window.get(), letter.at(0).toLatin1(), Qt::AltModifier);
            // A button's letter presses it as a short animated click.
            QTRY_COMPARE(w.fixture.tp.dialogs.boxes.size(), std::size_t(1));
        },
        [&] {
            const QPoint at = button->rect().center();
            // The context menu event is made by hand and sent straight to the button, with the
            // position both inside the button and on the screen.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, button->mapToGlobal(at));
            QApplication::sendEvent(button, &menu);
        },
    };
    for (std::size_t way = 0; way < std::size(ways); ++way) {
        // The list is emptied before each way, so box 0 belongs to the way just tried. A failed
        // check inside a lambda leaves only that lambda, and the count of exactly one box is then
        // tested here as well.
        w.fixture.tp.dialogs.boxes.clear();
        ways[way]();
        QVERIFY2(w.fixture.tp.dialogs.boxes.size() == 1, qPrintable(QStringLiteral("way %1").arg(way)));
        const RecordedBox& box = w.fixture.tp.dialogs.boxes[0];
        // The button separates its lines with a line feed and the box with a carriage return, so
        // "A\nB" on the button is expected as "A\rB" in the box. The replacement works on a copy
        // because it changes the string in place.
        QCOMPARE(QString::fromStdString(box.text),
                 QString(caption).replace(QLatin1Char('\n'), QLatin1Char('\r')));
        // The carriage return in front makes sure that each reason begins a line of its own and is
        // not just found inside the outcome's sentence.
        for (const std::string& reason : reasons)
            QVERIFY2(box.text.find("\r" + reason) != std::string::npos, reason.c_str());
        QVERIFY(box.icon == Icon::Exclamation);
    }
}

} // namespace corvane::test
