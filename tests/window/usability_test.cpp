// The window as a new user works it: every control is reached with mouse events at the place where
// it is seen (the widget found there must be the control itself) and with keys to the focused one.
#include "tests/window/usability_test.h"

#include "app/qt/main_window.h"
#include "app/qt/model_tab_widget.h"
#include "tests/support/fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>

#include <filesystem>
#include <memory>

namespace corvane::test {

namespace {

struct UserWindow {
    FormFixture fixture;
    Form1& form;
    std::unique_ptr<MainWindow> window;

    UserWindow() : form(*fixture.form) {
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
};

// Where a user aims at a control: the indicator of a check box or option (the caption beside it may
// be short or empty), the centre of anything else.
QPoint aim_point(QWidget* widget) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button && (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget))) {
        QStyleOptionButton option;
        option.initFrom(button);
        auto element = qobject_cast<QCheckBox*>(widget) ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator;
        return button->style()->subElementRect(element, &option, button).center();
    }
    return widget->rect().center();
}

// The widget under a point of the control, as the screen has it; empty when it is the control or one
// of its parts, else the name of what covers it.
QString covered_by(QWidget* widget, QPoint local) {
    QWidget* hit = QApplication::widgetAt(widget->mapToGlobal(local));
    if (hit == widget || (hit && widget->isAncestorOf(hit))) return {};
    return hit ? hit->objectName() + QStringLiteral(" (") + QString::fromLatin1(hit->metaObject()->className()) +
                     QStringLiteral(")")
               : QStringLiteral("nothing");
}

// A click where the user sees the control: the press goes to whatever widget lies under that point.
QString click_where_seen(QWidget* widget, QPoint local) {
    QPoint global = widget->mapToGlobal(local);
    QWidget* hit = QApplication::widgetAt(global);
    if (!hit) return QStringLiteral("no widget at the place of ") + widget->objectName();
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFromGlobal(global));
    return covered_by(widget, local);
}
QString click_where_seen(QWidget* widget) { return click_where_seen(widget, aim_point(widget)); }

bool is_input(ControlKind kind) {
    return kind != ControlKind::Frame && kind != ControlKind::Label && kind != ControlKind::ProgressBar &&
           kind != ControlKind::Browser;
}

const char* const kVendors[] = {"VendoreSignal", "VendorYahoo", "VendorReuters", "VendorOther"};
const char* const kVendorCodes[] = {"eSignal", "Yahoo", "Reuters", "ORG"};

int vendors_on(const Form1& form) {
    return int(form.VendoreSignal.value()) + int(form.VendorYahoo.value()) + int(form.VendorReuters.value()) +
           int(form.VendorOther.value());
}
int radios_checked(const UserWindow& w) {
    int on = 0;
    for (const char* name : kVendors) on += qobject_cast<QRadioButton*>(w.widget(name))->isChecked() ? 1 : 0;
    return on;
}

QString boxes_shown(const UserWindow& w) {
    QStringList texts;
    for (const RecordedBox& box : w.fixture.tp.dialogs.boxes) texts << QString::fromStdString(box.text);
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
                QCOMPARE(click_where_seen(option, QPoint(option->width() * 2 / 3, option->height() / 2)), QString());
            }
            QVERIFY2(w.form.find_control(kVendors[i]) && static_cast<OptionButton*>(w.form.find_control(kVendors[i]))->value(),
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

} // namespace corvane::test
