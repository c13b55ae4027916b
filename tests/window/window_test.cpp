// The main window on the scripted platform: built from the control table, following the model and
// forwarding the user's actions to it.
#include "tests/window/window_test.h"

#include "app/qt/main_window.h"
#include "app/qt/model_list_widget.h"
#include "app/qt/model_tab_widget.h"
#include "base/version.h"
#include "tests/support/fixture.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextBrowser>

#include <memory>

namespace corvane::test {

namespace {

// A loaded form (an interactive start) and its window, shown.
struct ShownWindow {
    // The order of these members matters. The form reference is bound to the form the fixture
    // holds, so the fixture must exist first. Destruction runs backwards, so the window goes
    // before the form it follows.
    FormFixture fixture;
    Form1& form;
    std::unique_ptr<MainWindow> window;

    // Loads the form before the window is built on it, then waits until the window is exposed.
    // Failures throw, because a failed QVERIFY would return from this constructor alone and let
    // the test go on with a half-made window.
    ShownWindow() : form(*fixture.form) {
        bool ended = fixture.load_and_report_end();
        if (ended) throw std::runtime_error("an interactive start ended the program");
        window = std::make_unique<MainWindow>(form);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) throw std::runtime_error("window not exposed");
    }
    // Looks a widget up by its control's name and casts it to W. An unknown name gives null, and
    // the cast of null is null, so a missing widget and one of the wrong class end in the same
    // throw. Callers can therefore use the result unchecked.
    template <class W> W* widget(const std::string& name) {
        auto* w = qobject_cast<W*>(window->widget(name));
        if (!w) throw std::runtime_error("no widget of the expected kind for " + name);
        return w;
    }
    // Page numbers count from 0. Widgets on a page that is not current are hidden and cannot take
    // the focus, so tests call this before they type or click on a page.
    void show_page(int page) { window->tabs()->setCurrentIndex(page); }
};

// Clicks a check box or option button where its indicator is, as a user does.
void click_indicator(QAbstractButton* button, QStyle::SubElement element) {
    // A check box or option reacts to clicks on its indicator and caption, not on the blank space
    // beyond them, so the centre of a wide button with a short caption could miss. The style works
    // out the indicator from the size and state that initFrom copies.
    QStyleOptionButton option;
    option.initFrom(button);
    QRect indicator = button->style()->subElementRect(element, &option, button);
    QTest::mouseClick(button, Qt::LeftButton, {}, indicator.center());
}
void click_box(QCheckBox* box) { click_indicator(box, QStyle::SE_CheckBoxIndicator); }
void click_option(QRadioButton* option) { click_indicator(option, QStyle::SE_RadioButtonIndicator); }

} // namespace

void WindowTest::every_control_of_the_table_has_its_widget_and_caption() {
    ShownWindow w;
    // The loop below compares tool tips with the table itself; this literal also pins the text
    // that the table must hold.
    QCOMPARE(w.window->widget("Frame20")->toolTip(), QStringLiteral("For no limit, leave this field blank."));
    int checked = 0;
    for (Control* control : w.form.all_controls()) {
        QWidget* widget = w.window->widget(control->name());
        QVERIFY2(widget, control->name().c_str());
        // The object name matters beyond this test: covered_by in user_input.h uses it to say
        // which widget hides a control.
        QCOMPARE(widget->objectName().toStdString(), control->name());
        QString caption = QString::fromStdString(control->caption());
        switch (control->kind()) {
        case ControlKind::Frame:
            // A frame without a caption is a borderless panel and need not be a QGroupBox, so its
            // title is left alone. The tool tip is compared for both sorts.
            if (!control->caption().empty()) QCOMPARE(qobject_cast<QGroupBox*>(widget)->title(), caption);
            QCOMPARE(widget->toolTip(), QString::fromStdString(static_cast<Frame*>(control)->tip));
            break;
        case ControlKind::Label:
            // A field's label carries the "&" of the field's keyboard shortcut.
            QCOMPARE(qobject_cast<QLabel*>(widget)->text().remove(QLatin1Char('&')),
                     QString(caption).remove(QLatin1Char('&')));
            break;
        // Unlike labels and check boxes, a button's table caption is compared as it stands, so one
        // that holds an "&" itself would fail here.
        case ControlKind::Button:
            // The caption as shown, with the "&" of its keyboard shortcut.
            QCOMPARE(qobject_cast<QPushButton*>(widget)->text().remove(QLatin1Char('&')), caption);
            break;
        case ControlKind::CheckBox:
        case ControlKind::OptionButton:
            // The caption as shown, with the "&" of its keyboard shortcut.
            QCOMPARE(qobject_cast<QAbstractButton*>(widget)->text().remove(QLatin1Char('&')),
                     QString(caption).remove(QLatin1Char('&')));
            break;
        default:
            break;
        }
        // A control in a frame is a child of the frame's widget; one in a borderless panel lies over
        // the panel, in the captioned frame round it.
        std::string frame = control->parent();
        // Climbs from a borderless panel to the nearest captioned frame, or to an outermost frame
        // if none has a caption. For VendorOther it starts at the panel and stops at the vendor
        // frame, which must then be the parent widget. A control without a parent name skips the
        // loop and the parent check.
        while (!frame.empty() && w.form.find_control(frame)->caption().empty() &&
               !w.form.find_control(frame)->parent().empty())
            frame = w.form.find_control(frame)->parent();
        if (!frame.empty()) QCOMPARE(widget->parentWidget(), w.window->widget(frame));
        // The climb moved, so the control and its panel must be siblings. Their geometries then
        // share one coordinate system and can be compared directly. The centre has to lie on the
        // panel; the edges may stick out.
        if (frame != control->parent()) {
            QWidget* panel = w.window->widget(control->parent());
            QCOMPARE(panel->parentWidget(), widget->parentWidget());
            QVERIFY2(panel->geometry().contains(widget->geometry().center()), control->name().c_str());
        }
        ++checked;
    }
    QCOMPARE(checked, static_cast<int>(w.form.all_controls().size()));
    // An unknown name must give null and not throw, as ShownWindow::widget relies on that to
    // report it.
    QCOMPARE(w.window->widget("NoSuchControl"), nullptr);

    // The two tabs without a shortcut of their own get a free letter.
    const char* captions[] = {"I&ntroduction", "&Step By Step Setup", "&General Settings", "&Download File Settings",
                              "Special &Functions"};
    QCOMPARE(w.window->tabs()->count(), w.form.SSTab1.page_count());
    for (int i = 0; i < 5; ++i) QCOMPARE(w.window->tabs()->tabText(i), QString::fromLatin1(captions[i]));
    // The D of this caption already serves "&Download File Settings", so the mark falls on the
    // next letter, a.
    QCOMPARE(w.window->tabs()->tabText(kDataStatusPage), QStringLiteral("D&ata Status"));
    // The mark is removed before comparing, so this line does not fix which free letter the tab
    // gets.
    QCOMPARE(w.window->tabs()->tabText(kScheduledRunsPage).remove(QLatin1Char('&')), QStringLiteral("Scheduled Runs"));
    QCOMPARE(w.window->windowTitle(), QStringLiteral("CorvaneSync for CorvaneFiles"));
    QCOMPARE(w.widget<QLabel>("DisplayVersionNum")->text(),
             QStringLiteral("Version %1 - For CorvaneFiles Subscribers").arg(QLatin1String(kVersion)));
    // Places follow the table: the Yahoo option lies right of eSignal in the same frame.
    QVERIFY(w.widget<QRadioButton>("VendorYahoo")->x() > w.widget<QRadioButton>("VendoreSignal")->x());
    // The position is relative to the frame. The table's 1800 goes through the window's own
    // conversion, and any extra offset added inside the frame would show up here.
    QCOMPARE(w.widget<QRadioButton>("VendorYahoo")->x(), MainWindow::pixels(1800));
}

void WindowTest::special_functions_tab_shown_only_when_checked_with_tabs_per_row() {
    ShownWindow w;
    ModelTabWidget* tabs = w.window->tabs();
    {
        // The seven tabs share the row in a smaller font where need be: a platform whose fonts
        // keep their width at every size (wine's offscreen platform) cannot show that.
        QFont small = tabs->tabBar()->font(), large = small;
        // At twice the point size the caption should be clearly wider. If it is not, QSKIP leaves
        // the whole test, not just this block, because the tab widths below depend on fonts that
        // scale.
        small.setPointSizeF(6.5);
        large.setPointSizeF(13);
        const QString caption = QStringLiteral("Step By Step Setup");
        if (QFontMetrics(small).horizontalAdvance(caption) >= QFontMetrics(large).horizontalAdvance(caption))
            QSKIP("the platform's fonts do not change their width with their size");
    }
    // The pages added after the original five are always shown, in the same row.
    const int added = w.form.SSTab1.page_count() - 5;
    // Page 4 is Special Functions, the one page that can be hidden. With seven pages, added is 2,
    // so the row holds 4 + 2 = 6 tabs while it is hidden and 7 once it is shown.
    QVERIFY(!tabs->isTabVisible(4));
    for (int i = 0; i < 4; ++i) QVERIFY(tabs->isTabVisible(i));
    for (int i = 5; i < tabs->count(); ++i) QVERIFY(tabs->isTabVisible(i));
    QCOMPARE(tabs->row_bar()->tabs_per_row(), 4 + added);
    // The division is in whole pixels: in a tab widget 700 wide, six tabs are 116 each and seven
    // are 100.
    QCOMPARE(tabs->tabBar()->tabRect(0).width(), tabs->width() / (4 + added));
    QCOMPARE(tabs->currentIndex(), 0);

    // The tab set-up is SetTabs' own; here the window follows what it decides.
    w.form.ImplementSpecialFunctions.reaction = nullptr;
    w.show_page(2);
    QCOMPARE(w.form.SSTab1.selected(), 2);
    // With its reaction removed, the click just sets the model's value to 1. The tabs change when
    // SetTabs is called below, which keeps the two steps apart.
    click_box(w.widget<QCheckBox>("ImplementSpecialFunctions"));
    QCOMPARE(w.form.ImplementSpecialFunctions.value(), 1);
    w.form.SetTabs();
    QVERIFY(tabs->isTabVisible(4));
    QVERIFY(tabs->isTabEnabled(4));
    QCOMPARE(tabs->row_bar()->tabs_per_row(), 5 + added);
    // The bar may lay out its tabs later, in the event loop, so the width is polled until it
    // matches and not read at once.
    QTRY_COMPARE(tabs->tabBar()->tabRect(0).width(), tabs->width() / (5 + added));
    // SetTabs goes back to the first page, although page 2 was chosen above.
    QCOMPARE(tabs->currentIndex(), 0);

    w.form.ImplementSpecialFunctions.set_value(0);
    w.form.SetTabs();
    QVERIFY(!tabs->isTabVisible(4));
    QCOMPARE(tabs->row_bar()->tabs_per_row(), 4 + added);
}

void WindowTest::user_clicks_and_typing_go_through_the_model_once() {
    ShownWindow w;
    w.show_page(3);
    int daily_runs = 0;
    // Replaces whatever reaction the form had with a counter. One click must count once: if the
    // model's answer to the widget came back as a second user action, the count would be 2.
    w.form.DailyInterval.reaction = [&] { ++daily_runs; };
    auto* daily = w.widget<QCheckBox>("DailyInterval");
    click_box(daily);
    QCOMPARE(w.form.DailyInterval.value(), 1);
    QCOMPARE(daily_runs, 1);
    QVERIFY(daily->isChecked());
    click_box(daily);
    QCOMPARE(w.form.DailyInterval.value(), 0);
    QCOMPARE(daily_runs, 2);

    int button_runs = 0;
    w.form.DownloadList1.reaction = [&] { ++button_runs; };
    QTest::mouseClick(w.widget<QPushButton>("DownloadList1"), Qt::LeftButton);
    QCOMPARE(button_runs, 1);

    w.show_page(2);
    std::vector<std::string> retry_texts;
    w.form.RetryNumber.reaction = [&] { retry_texts.push_back(w.form.RetryNumber.text()); };
    auto* retry = w.widget<QLineEdit>("RetryNumber");
    // The starting text matters for the count below, where the first key typed must leave the text
    // as it was.
    QCOMPARE(retry->text(), QStringLiteral("1"));
    retry->setFocus();
    retry->selectAll();
    QTest::keyClicks(retry, QStringLiteral("12"));
    QCOMPARE(w.form.RetryNumber.text(), std::string("12"));
    // Typing "1" over the selected "1" changes nothing, so only the second key runs the reaction.
    QCOMPARE(retry_texts, std::vector<std::string>{"12"});

    // A reaction that corrects the text is shown at once.
    w.form.RetryNumber.reaction = [&] {
        // The correction runs inside the reaction to the typed "0". set_text runs the reaction
        // again, now with "3", so the condition fails and the nesting ends there. The line edit
        // must take the new text while its own change is still being handled.
        if (w.form.RetryNumber.text() == "0") w.form.RetryNumber.set_text("3");
    };
    retry->selectAll();
    QTest::keyClicks(retry, QStringLiteral("0"));
    QCOMPARE(w.form.RetryNumber.text(), std::string("3"));
    QCOMPARE(retry->text(), QStringLiteral("3"));
}

void WindowTest::model_changes_update_widgets_without_running_reactions_again() {
    ShownWindow w;
    int weekly_runs = 0;
    w.form.WeeklyInterval.reaction = [&] { ++weekly_runs; };
    // Setting the model runs the reaction by itself. Checking the box to match must not come back
    // as a user action, or weekly_runs would be 2.
    w.form.WeeklyInterval.set_value(1);
    QCOMPARE(weekly_runs, 1);
    QVERIFY(w.widget<QCheckBox>("WeeklyInterval")->isChecked());

    int address_runs = 0;
    w.form.IPAddress.reaction = [&] { ++address_runs; };
    w.form.IPAddress.set_text("127.0.0.1");
    QCOMPARE(address_runs, 1);
    QCOMPARE(w.widget<QLineEdit>("IPAddress")->text(), QStringLiteral("127.0.0.1"));

    w.form.Stat1File1.add_item("Advances");
    w.form.Stat1File1.set_text("Advances");
    auto* combo = w.widget<QComboBox>("Stat1File1");
    // The count stays 1: choosing a text that is already in the list adds no second entry.
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->currentText(), QStringLiteral("Advances"));

    w.form.List6.add_item("SPX");
    w.form.List6.add_item("NDX");
    // Rows count from 0, so this selects NDX and leaves SPX alone.
    w.form.List6.set_selected(1, true);
    auto* list = w.widget<QListWidget>("List6");
    QCOMPARE(list->count(), 2);
    QVERIFY(list->item(1)->isSelected());
    QVERIFY(!list->item(0)->isSelected());

    w.form.DownLoadButton.set_caption("Click Here To Download List 3");
    QCOMPARE(w.widget<QPushButton>("DownLoadButton")->text().remove(QLatin1Char('&')),
             QStringLiteral("Click Here To Download List 3"));
    QVERIFY(w.widget<QPushButton>("DownLoadButton")->font().bold());
    // isHidden tells whether the bar itself was hidden. isVisible would also be false when its
    // page is not the current one, and could not tell the two apart.
    QVERIFY(w.widget<QProgressBar>("ProgressBar1")->isHidden());
    // The maximum goes first because a QProgressBar ignores a value outside its range.
    w.form.ProgressBar1.set_max(40);
    w.form.ProgressBar1.set_value(10);
    w.form.ProgressBar1.set_visible(true);
    QCOMPARE(w.widget<QProgressBar>("ProgressBar1")->maximum(), 40);
    QCOMPARE(w.widget<QProgressBar>("ProgressBar1")->value(), 10);
    QVERIFY(!w.widget<QProgressBar>("ProgressBar1")->isHidden());
    w.form.Label13.set_enabled(false);
    QVERIFY(!w.widget<QLabel>("Label13")->isEnabled());

    // The help pane shows the page the model names, at its anchor.
    write_file(w.fixture.install.path("Docs/Help.htm"), {"<html><body><p>Top</p><a name=\"Part\"></a>Here</body></html>"});
    // The part after "#" is the anchor, not part of the file name. The file is written beforehand,
    // since the browser loads it when the model navigates.
    w.form.WebBrowser2.navigate(w.fixture.install.path("Docs/Help.htm") + "#Part");
    auto* browser = w.widget<QTextBrowser>("WebBrowser2");
    QCOMPARE(browser->source().fragment(), QStringLiteral("Part"));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("Here")));
}

void WindowTest::password_box_never_shows_what_is_typed() {
    ShownWindow w;
    w.show_page(2);
    auto* password = w.widget<QLineEdit>("Password");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("s3cret"));
    QCOMPARE(w.form.Password.text(), std::string("s3cret"));
    // displayText is what the user sees, with the mask characters in place of the letters, while
    // the model above received the plain text.
    QVERIFY(!password->displayText().contains(QStringLiteral("s3cret")));
    QCOMPARE(w.widget<QLineEdit>("UserName")->echoMode(), QLineEdit::Normal);
}

void WindowTest::option_buttons_exclude_the_others_of_their_frame() {
    ShownWindow w;
    w.show_page(3);
    auto* esignal = w.widget<QRadioButton>("VendoreSignal");
    auto* yahoo = w.widget<QRadioButton>("VendorYahoo");
    auto* other = w.widget<QRadioButton>("VendorOther");
    int esignal_runs = 0;
    w.form.VendoreSignal.reaction = [&] { ++esignal_runs; };

    click_option(esignal);
    QVERIFY(w.form.VendoreSignal.value());
    QCOMPARE(esignal_runs, 1);
    click_option(yahoo);
    QVERIFY(w.form.VendorYahoo.value());
    QVERIFY(!w.form.VendoreSignal.value());
    QVERIFY(!esignal->isChecked());
    // The second run comes from the click on Yahoo: losing the selection changes eSignal's value
    // to false, and that runs its reaction just as being selected did.
    QCOMPARE(esignal_runs, 2);

    // VendorOther lies on a borderless panel of the vendor frame: it is one of the frame's options.
    click_option(other);
    QVERIFY(w.form.VendorOther.value());
    QVERIFY(!w.form.VendorYahoo.value());
    QVERIFY(!yahoo->isChecked());
    QVERIFY(other->isChecked());

    // A click on a selected option leaves it selected.
    click_option(yahoo);
    click_option(yahoo);
    QVERIFY(w.form.VendorYahoo.value());
    QVERIFY(yahoo->isChecked());
    QVERIFY(!w.form.VendorOther.value());
    QVERIFY(!other->isChecked());

    // The model may leave no option of a frame selected (as a list file can); the window shows that.
    w.form.VendorYahoo.set_value(false);
    // Qt refuses to uncheck the checked button of an exclusive group through a plain
    // setChecked(false), so the window has to do more than that to show a frame with nothing
    // selected.
    QVERIFY(!yahoo->isChecked());
    QVERIFY(!esignal->isChecked());
    QVERIFY(!w.widget<QRadioButton>("VendorReuters")->isChecked());

    // The Yes/No pairs of page 2 work the same way.
    w.show_page(2);
    click_option(w.widget<QRadioButton>("SystemMessagesNo"));
    QVERIFY(w.form.SystemMessagesNo.value());
    QVERIFY(!w.form.SystemMessagesYes.value());
    QVERIFY(!w.widget<QRadioButton>("SystemMessagesYes")->isChecked());
    // This pair is on the same page but is a group of its own, so the click on SystemMessagesNo
    // must leave its Yes selected.
    QVERIFY(w.form.DownloadCompleteMessageYes.value());
}

void WindowTest::close_button_asks_and_cancel_keeps_the_window_open() {
    ShownWindow w;
    w.form.UserName.set_text("someone");
    w.fixture.tp.dialogs.answers.push_back(Answer::Cancel);
    // close() puts the question before it returns, so the answer has to be queued first. It
    // returns false when the window refuses the close event.
    QVERIFY(!w.window->close());
    QVERIFY(w.window->isVisible());
    // Cancel must stop the ending of the program as well as the closing of the window.
    QCOMPARE(w.fixture.tp.ending.ended, 0);
    QCOMPARE(w.fixture.tp.dialogs.boxes.size(), std::size_t(1));
    const RecordedBox& box = w.fixture.tp.dialogs.boxes.front();
    QCOMPARE(box.text, std::string("Save CorvaneSync settings before closing?"));
    QCOMPARE(box.title, std::string("Save Dialog"));
    QVERIFY(box.buttons == Buttons::YesNoCancel);
    QVERIFY(box.icon == Icon::Question);
    QCOMPARE(w.form.UserName.text(), std::string("someone"));

    // The window can be closed again and asks again.
    w.fixture.tp.dialogs.answers.push_back(Answer::Cancel);
    QVERIFY(!w.window->close());
    QCOMPARE(w.fixture.tp.dialogs.boxes.size(), std::size_t(2));
}

void WindowTest::list_boxes_forward_selection_drag_drop_double_click_and_keys() {
    ShownWindow w;
    w.show_page(3);
    for (const char* item : {"SPX,S&P 500", "NDX,Nasdaq 100", "DJI,Dow"}) w.form.List5.add_item(item);
    auto* source = static_cast<ModelListWidget*>(w.window->widget("List5"));
    QCOMPARE(source->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Item views take mouse events on their viewport, and visualItemRect gives positions in the
    // viewport's coordinates, so the click must go there and not to the list itself.
    QTest::mouseClick(source->viewport(), Qt::LeftButton, {}, source->visualItemRect(source->item(0)).center());
    // Control adds row 2 to the selection; a plain click would have replaced row 0.
    QTest::mouseClick(source->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      source->visualItemRect(source->item(2)).center());
    QVERIFY(w.form.List5.selected(0));
    QVERIFY(!w.form.List5.selected(1));
    QVERIFY(w.form.List5.selected(2));

    // A drag carries what the form's drag procedure gives; nothing when it gives nothing.
    std::string carried = "SPX,S&P 500\r\nDJI,Dow";
    // The lambda refers to carried and does not copy it, so clearing the string below changes what
    // the next drag gives.
    w.window->procedures.list5_start_drag = [&] { return carried; };
    // The caller owns the returned data, hence the smart pointer. An empty text gives a null
    // pointer and so no drag.
    std::unique_ptr<QMimeData> data(source->drag_data());
    QVERIFY(data);
    QCOMPARE(data->text().toStdString(), carried);
    carried.clear();
    QVERIFY(!source->drag_data());

    std::vector<std::string> dropped;
    int double_clicks = 0;
    std::vector<std::pair<int, int>> keys;
    w.window->procedures.list6_drop = [&](const std::string& text) { dropped.push_back(text); };
    w.window->procedures.list6_double_click = [&] { ++double_clicks; };
    w.window->procedures.list6_key_up = [&](int key, int shift) { keys.emplace_back(key, shift); };

    auto* target = static_cast<ModelListWidget*>(w.window->widget("List6"));
    QMimeData drop_data;
    drop_data.setText(QStringLiteral("NDX,Nasdaq 100"));
    QPoint at = target->viewport()->rect().center();
    // The drag is played as single events sent to the viewport. Enter comes first, as in a real
    // drag, because that is where the list says whether it takes the data.
    QDragEnterEvent enter(at, Qt::CopyAction, &drop_data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &drop_data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target->viewport(), &drop);
    QCOMPARE(dropped, std::vector<std::string>{"NDX,Nasdaq 100"});
    // The available list takes no drops.
    QDragEnterEvent refused(at, Qt::CopyAction, &drop_data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(source->viewport(), &refused);
    QVERIFY(!refused.isAccepted());

    // The drop procedure above just records its text, so the rows for the clicks are added through
    // the model.
    w.form.List6.add_item("SPX,S&P 500");
    w.form.List6.add_item("NDX,Nasdaq 100");
    QPoint second = target->visualItemRect(target->item(1)).center();
    QTest::mouseClick(target->viewport(), Qt::LeftButton, {}, second);
    QVERIFY(w.form.List6.selected(1));
    QTest::mouseDClick(target->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(double_clicks, 1);

    target->setFocus();
    // The procedure gets other key codes than Qt's: Qt::Key_Delete arrives as 46. Shift+A sends
    // two releases, A with shift 1 and then the shift key with shift 0, since by then it is up.
    QTest::keyClick(target, Qt::Key_Delete);
    QTest::keyClick(target, Qt::Key_A, Qt::ShiftModifier);
    // The shift key's own release is reported too, as key 16.
    QCOMPARE(keys, (std::vector<std::pair<int, int>>{{46, 0}, {'A', 1}, {16, 0}}));
}

void WindowTest::tab_focus_on_login_boxes_applies_the_forms_selection() {
    ShownWindow w;
    w.show_page(2);
    // Focus events reach a widget only in the active window, so the test waits for activation
    // before it moves the focus.
    QApplication::setActiveWindow(w.window.get());
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w.form.UserName.set_text("subscriber");
    w.form.Password.set_text("pw1234");
    int user_calls = 0, password_calls = 0;
    w.window->procedures.user_name_got_focus = [&] {
        // The arguments are start and length, counted from 0: in "subscriber", four characters
        // from position 3 are "scri".
        ++user_calls;
        w.form.UserName.select(3, 4);
    };
    w.window->procedures.password_got_focus = [&] {
        ++password_calls;
        w.form.Password.select(0, 6);
    };
    auto* user = w.widget<QLineEdit>("UserName");
    auto* password = w.widget<QLineEdit>("Password");
    // On focus by Tab a QLineEdit selects all its text, so the form's selection has to be applied
    // after that, or the whole name would be selected here.
    user->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(user_calls, 1);
    QCOMPARE(user->selectedText(), QStringLiteral("scri"));
    QTest::keyClick(user, Qt::Key_Tab);
    QTRY_VERIFY(password->hasFocus());
    // The call count shows that the procedure ran; the selection alone could not, as Tab by itself
    // also selects all six characters.
    QCOMPARE(password_calls, 1);
    QCOMPARE(password->selectionStart(), 0);
    QCOMPARE(password->selectedText().size(), 6);
}

void WindowTest::errors_of_procedures_are_shown_logged_and_stay_out_of_the_event_loop() {
    ShownWindow w;
    w.show_page(2);
    // The log file is switched on first, so that the two errors below are written to it.
    click_box(w.widget<QCheckBox>("GenerateLogFile"));
    QCOMPARE(w.form.GenerateLogFile.value(), 1);
    // Two kinds of error are tried: an AppError brings its own number, 75 here, while another
    // standard exception is reported with number 0. Neither may leave the click handler, since Qt
    // does not support exceptions passing through its event delivery.
    w.form.SaveToINI.reaction = [] { throw AppError(err::PathFileAccess, "Path/File access error"); };
    w.form.PaidAllUS.reaction = [] { throw std::runtime_error("broken"); };
    QTest::mouseClick(w.widget<QPushButton>("SaveToINI"), Qt::LeftButton);
    click_box(w.widget<QCheckBox>("PaidAllUS"));
    // The state a user set stays set even when its procedure failed.
    QCOMPARE(w.form.PaidAllUS.value(), 1);
    std::string log = read_file(w.form.LogFilePath());
    // The log line names the control and has two blanks before the number, where the message box
    // has one. It ends in "\r\n", so the file must be read without changing line ends.
    QVERIFY2(log.find(" - Not Set - SaveToINI Error Number  75 - Path/File access error\r\n") != std::string::npos,
             log.c_str());
    QVERIFY2(log.find(" - Not Set - PaidAllUS Error Number  0 - broken\r\n") != std::string::npos, log.c_str());
    // The user is told that the action failed, and why.
    const auto& boxes = w.fixture.tp.dialogs.boxes;
    // Each failed action gives one box, in the order of the clicks, so index 0 belongs to
    // SaveToINI and index 1 to PaidAllUS.
    QCOMPARE(boxes.size(), std::size_t{2});
    QCOMPARE(boxes[0].text, std::string("Error Number 75 - Path/File access error"));
    QCOMPARE(boxes[0].icon, Icon::Critical);
    QCOMPARE(boxes[1].text, std::string("Error Number 0 - broken"));
    QVERIFY(w.window->isVisible());
}

} // namespace corvane::test
