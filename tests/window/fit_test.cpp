// The window on a real X display at a given scale: it lies wholly on the screen's available area,
// every page is seen whole without scrolling, every input of every page can be scrolled to and
// clicked once the window is made smaller, and closing it still asks the save question.
#include "tests/window/fit_test.h"

#include "app/qt/main_window.h"
#include "app/qt/model_tab_widget.h"
#include "tests/support/fixture.h"
#include "tests/window/user_input.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include <memory>

namespace corvane::test {

namespace {

// A widget's place in screen coordinates.
QRect on_screen(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// Walks every page's shown inputs; what cannot be reached or lies outside what the user sees.
QStringList walk_pages(MainWindow& window, Form1& form, const QRect& area) {
    QStringList faults;
    int walked = 0;
    const QRect seen = on_screen(&window);
    // Each shown tab's caption is drawn whole (not cut off), and the tabs lie inside the bar.
    QTabBar* tabs = window.tabs()->tabBar();
    for (int tab = 0; tab < tabs->count(); ++tab) {
        if (!tabs->isTabVisible(tab)) continue;
        const QString caption = tabs->tabText(tab).remove(QLatin1Char('&'));
        const int needed = QFontMetrics(tabs->font()).horizontalAdvance(caption);
        if (needed >= tabs->tabRect(tab).width() || tabs->tabRect(tab).right() >= tabs->width())
            faults << caption + QStringLiteral(" cut off");
    }
    for (int page = 0; page < form.SSTab1.page_count(); ++page) {
        if (!window.tabs()->isTabVisible(page)) continue;
        window.tabs()->setCurrentIndex(page);
        QApplication::processEvents();
        const QRect bar = on_screen(window.tabs()->tabBar());
        if (!seen.contains(bar) || !area.contains(bar))
            faults << QStringLiteral("tab bar outside the window on page %1").arg(page);
        for (Control* control : form.all_controls()) {
            if (control->page() != page || !is_input(control->kind())) continue;
            QWidget* widget = window.widget(control->name());
            if (!widget->isVisible() || !widget->isEnabled()) continue;
            window.scroll_to(widget);
            QApplication::processEvents();
            ++walked;
            const QString name = QString::fromStdString(control->name());
            // A control larger than its page's view is aimed at in the part of it that is seen.
            const QRect view = on_screen(window.tabs()->currentWidget());
            const QRect shown = on_screen(widget).intersected(view);
            QString cover = shown.isEmpty() ? QStringLiteral("the page's edge")
                                            : covered_by(widget, widget->mapFromGlobal(shown.center()));
            if (!cover.isEmpty())
                faults << name + QStringLiteral(" under ") + cover +
                              QStringLiteral(" at %1,%2 in %3,%4 %5x%6")
                                  .arg(on_screen(widget).x())
                                  .arg(on_screen(widget).y())
                                  .arg(seen.x())
                                  .arg(seen.y())
                                  .arg(seen.width())
                                  .arg(seen.height());
            if (on_screen(window.tabs()->tabBar()) != bar)
                faults << name + QStringLiteral(" moves the tab bar");
            if (control->kind() != ControlKind::Button) continue;
            const QRect place = on_screen(widget);
            if (!seen.contains(place) || !area.contains(place) || !view.contains(place))
                faults << name + QStringLiteral(" not wholly in view");
        }
    }
    if (walked < 100) faults << QStringLiteral("only %1 inputs walked").arg(walked);
    return faults;
}

// Every page as the window first shows it: nothing scrolled, and the tab bar and every shown input
// (each button included) wholly inside the page's view, the window and the screen's available area.
QStringList pages_seen_whole(MainWindow& window, Form1& form, const QRect& area) {
    QStringList faults;
    const QRect seen = on_screen(&window);
    for (int page = 0; page < form.SSTab1.page_count(); ++page) {
        if (!window.tabs()->isTabVisible(page)) continue;
        window.tabs()->setCurrentIndex(page);
        QApplication::processEvents();
        const QRect bar = on_screen(window.tabs()->tabBar());
        if (!seen.contains(bar) || !area.contains(bar)) faults << QStringLiteral("tab bar of page %1").arg(page);
        auto* scroll = qobject_cast<QScrollArea*>(window.tabs()->currentWidget());
        if (!scroll) {
            faults << QStringLiteral("page %1 has no scroll area").arg(page);
            continue;
        }
        if (scroll->verticalScrollBar()->value() != 0 || scroll->horizontalScrollBar()->value() != 0)
            faults << QStringLiteral("page %1 scrolled").arg(page);
        const QRect view = on_screen(scroll->viewport());
        int inputs = 0;
        for (Control* control : form.all_controls()) {
            if (control->page() != page || !is_input(control->kind())) continue;
            QWidget* widget = window.widget(control->name());
            if (!widget->isVisible()) continue;
            ++inputs;
            const QRect place = on_screen(widget);
            if (!view.contains(place) || !seen.contains(place) || !area.contains(place))
                faults << QStringLiteral("%1 at %2,%3 %4x%5 outside the view %6,%7 %8x%9")
                              .arg(QString::fromStdString(control->name()))
                              .arg(place.x())
                              .arg(place.y())
                              .arg(place.width())
                              .arg(place.height())
                              .arg(view.x())
                              .arg(view.y())
                              .arg(view.width())
                              .arg(view.height());
        }
        if (inputs == 0) faults << QStringLiteral("page %1 shows no input").arg(page);
    }
    return faults;
}

} // namespace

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

    // Every page is seen whole, and the window is shown at its whole size, with no page scrolling.
    const QStringList cut = pages_seen_whole(*window, form, area);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    QCOMPARE(window->size(), window->whole_size());
    QVERIFY(!window->scrolls());

    // Every input of every page can be scrolled to inside its page and clicked there; every button
    // then lies inside the screen and the window's visible area, and the tab bar stays in view. The
    // same holds once the user has made the window smaller.
    const QSize sizes[] = {window->size(), QSize(640, 420)};
    for (const QSize& size : sizes) {
        window->resize(size);
        QTRY_COMPARE(window->tabs()->width(), size.width());
        QStringList unreachable = walk_pages(*window, form, area);
        QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable.join(QStringLiteral("; "))));
    }
    window->resize(sizes[0]);
    QTRY_COMPARE(window->tabs()->width(), sizes[0].width());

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
