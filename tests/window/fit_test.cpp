// The window on a real X display at a given scale: it lies wholly on the screen's available area,
// every input of every page can be scrolled to and clicked, and closing it still asks the save question.
#include "tests/window/fit_test.h"

#include "app/qt/main_window.h"
#include "app/qt/model_tab_widget.h"
#include "tests/support/fixture.h"
#include "tests/window/user_input.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <memory>

namespace corvane::test {

void FitTest::window_lies_on_the_screen_and_every_control_can_be_reached() {
    FormFixture fixture;
    QVERIFY(!fixture.load_and_report_end());
    Form1& form = *fixture.form;
    form.ImplementSpecialFunctions.set_value(1);
    auto window = std::make_unique<MainWindow>(form);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QApplication::processEvents();

    QScreen* screen = window->screen();
    QVERIFY(screen);
    const QRect area = screen->availableGeometry();
    qInfo("screen %dx%d at scale %.2f, window %dx%d (frame %dx%d), %s", area.width(), area.height(),
          window->devicePixelRatio(), window->width(), window->height(), window->frameGeometry().width(),
          window->frameGeometry().height(), window->scrolls() ? "scrolling" : "whole");
    QVERIFY2(area.contains(window->frameGeometry()),
             qPrintable(QStringLiteral("window %1,%2 %3x%4 outside %5x%6")
                            .arg(window->frameGeometry().x())
                            .arg(window->frameGeometry().y())
                            .arg(window->frameGeometry().width())
                            .arg(window->frameGeometry().height())
                            .arg(area.width())
                            .arg(area.height())));

    QStringList unreachable;
    int walked = 0;
    for (int page = 0; page < form.SSTab1.page_count(); ++page) {
        window->tabs()->setCurrentIndex(page);
        QApplication::processEvents();
        for (Control* control : form.all_controls()) {
            if (control->page() != page || !is_input(control->kind())) continue;
            QWidget* widget = window->widget(control->name());
            if (!widget->isVisible() || !widget->isEnabled()) continue;
            window->scroll_to(widget);
            QApplication::processEvents();
            ++walked;
            QString cover = covered_by(widget, widget->rect().center());
            if (!cover.isEmpty())
                unreachable << QString::fromStdString(control->name()) + QStringLiteral(" under ") + cover;
        }
    }
    QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable.join(QStringLiteral("; "))));
    QVERIFY(walked > 100);

    // The lowest button of a page, reached by scrolling if need be, works as a click there.
    window->tabs()->setCurrentIndex(2);
    QWidget* save = window->widget("SaveToINI");
    window->scroll_to(save);
    QApplication::processEvents();
    fixture.tp.dialogs.boxes.clear();
    QCOMPARE(click_where_seen(save), QString());
    QVERIFY(!fixture.tp.dialogs.boxes.empty()); // no login yet: the save says so

    // Closing still asks whether to save.
    fixture.tp.dialogs.boxes.clear();
    fixture.tp.dialogs.answers.push_back(Answer::Cancel);
    QVERIFY(!window->close());
    QCOMPARE(fixture.tp.dialogs.boxes.size(), std::size_t(1));
    QCOMPARE(fixture.tp.dialogs.boxes[0].text, std::string("Save CorvaneSync settings before closing?"));
}

} // namespace corvane::test

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    corvane::test::FitTest fit;
    return QTest::qExec(&fit, argc, argv);
}
