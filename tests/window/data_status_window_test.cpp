// The Data Status page in the real window under the offscreen platform.
#include "tests/window/data_status_window_test.h"

#include "app/qt/main_window.h"
#include "app/qt/model_tab_widget.h"
#include "app/qt/status_widgets.h"
#include "tests/support/composite_data.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QtCharts/QLineSeries>

#include <memory>

namespace corvane::test {

namespace {

// Rows on the first day of every month from January 2022 to December 2026; ClosePx and Advances
// carry the date, so that each point names its row.
std::string monthly_file(double close_offset) {
    std::string text = composite_heading() + "\r\n";
    for (int year = 2022; year <= 2026; ++year)
        for (int month = 1; month <= 12; ++month) {
            const int date = year * 10000 + month * 100 + 1;
            CompositeLine line(1);
            line.set("RowDate", std::to_string(date))
                .set("ClosePx", std::to_string(date / 100 + close_offset))
                .set("Advances", std::to_string(month * 10));
            text += line.text() + "\r\n";
        }
    return text;
}

// The points a series should hold: the rows dated on or after the first date.
QList<QPointF> expected_points(int first_date, double close_offset, bool close) {
    QList<QPointF> points;
    for (int year = 2022; year <= 2026; ++year)
        for (int month = 1; month <= 12; ++month) {
            const int date = year * 10000 + month * 100 + 1;
            if (date < first_date) continue;
            const double x =
                static_cast<double>(QDateTime(QDate(year, month, 1), QTime(0, 0)).toMSecsSinceEpoch());
            points.append(QPointF(x, close ? date / 100 + close_offset : month * 10));
        }
    return points;
}

QList<QPointF> series_points(StatusChartView* view, int index) {
    auto list = view->chart()->series();
    if (index >= list.size()) return {};
    return static_cast<QLineSeries*>(list[index])->points();
}

void click_option(QRadioButton* option) {
    QStyleOptionButton style;
    style.initFrom(option);
    QRect indicator = option->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &style, option);
    QTest::mouseClick(option, Qt::LeftButton, {}, indicator.center());
}

// Clicks the widget that a user sees at the point of the widget (so that a covered one fails).
void click_at(QWidget* widget, QPoint at) {
    QPoint global = widget->mapToGlobal(at);
    QWidget* target = QApplication::widgetAt(global);
    QVERIFY2(target == widget, "the control is covered or not shown");
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
}

} // namespace

void DataStatusWindowTest::opening_the_page_fills_it_and_the_chart_follows_the_row_and_span_chosen() {
    FormFixture fixture;
    QVERIFY(!fixture.load_and_report_end());
    Form1& form = *fixture.form;
    const std::string data = fixture.install.root() + "CSVFiles/";
    write_raw(data + "Daily/AAA.csv", monthly_file(0));
    write_raw(data + "Daily/BBB.csv", monthly_file(0.5).substr(0, monthly_file(0.5).rfind("D,20261201")));
    form.PathToDataFiles.set_text(data);
    form.ListNumber = "1";
    form.List6.add_item("Issue A,AAA");
    form.List6.add_item("Issue B,BBB");
    form.DailyInterval.set_value(1);
    form.VendoreSignal.set_value(true);
    MainWindow window(form);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The page is filled when its tab is clicked.
    QTabBar* bar = window.tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(kDataStatusPage).center());
    QCOMPARE(window.tabs()->currentIndex(), kDataStatusPage);
    auto* table = qobject_cast<StatusTableWidget*>(window.widget("DataStatusTable"));
    auto* chart = qobject_cast<StatusChartView*>(window.widget("DataStatusChart"));
    QVERIFY(table && chart);
    QTRY_COMPARE(table->rowCount(), 2);
    QCOMPARE(qobject_cast<QLabel*>(window.widget("DataStatusCaption"))->text(),
             QStringLiteral("1 of 2 data files ends before 1 Dec 2026"));
    QCOMPARE(table->accessibleName(), QStringLiteral("Data files of the loaded list"));
    QCOMPARE(chart->accessibleName(), QStringLiteral("Chart of the selected data file"));

    // The first row is selected: AAA over one year, the default span, ending 1 Dec 2026.
    QCOMPARE(series_points(chart, 0), expected_points(20251202, 0, true));
    QCOMPARE(series_points(chart, 1), expected_points(20251202, 0, false));
    QCOMPARE(chart->accessibleDescription(),
             QStringLiteral("AAA Daily, 1 Year: ClosePx 202612 on 1 Dec 2026; Advances 120 on 1 Dec 2026."));

    // Sorting by the last date puts BBB, which ends a month earlier, first.
    QHeaderView* header = table->horizontalHeader();
    const int last_date_column = 3;
    click_at(header->viewport(), QPoint(header->sectionViewportPosition(last_date_column) +
                                            header->sectionSize(last_date_column) / 2,
                                        header->height() / 2));
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("BBB"));
    QCOMPARE(table->item(0, last_date_column)->text(), QStringLiteral("1 Nov 2026"));
    // A click on BBB's row, then on the span "All": the chart shows every row of BBB's file.
    click_at(table->viewport(), table->visualItemRect(table->item(0, 1)).center());
    QCOMPARE(form.DataStatus.files[static_cast<std::size_t>(form.DataStatusTable.selected())].file.symbol,
             std::string("BBB"));
    click_option(qobject_cast<QRadioButton*>(window.widget("ChartSpanAll")));
    QCOMPARE(series_points(chart, 0), expected_points(0, 0.5, true).mid(0, 59));
    QCOMPARE(series_points(chart, 1).size(), 59);
    QVERIFY(chart->accessibleDescription().startsWith(
        QStringLiteral("BBB Daily, All: ClosePx 202611.5 on 1 Nov 2026")));

    // The statistic is chosen from its list, not typed: a key moves to the next one, in the form too.
    auto* statistic = qobject_cast<QComboBox*>(window.widget("ChartStatistic"));
    QVERIFY(statistic && !statistic->isEditable());
    QCOMPARE(statistic->currentText(), QString::fromStdString(form.ChartStatistic.text()));
    QVERIFY(statistic->count() > 1);
    const QString before = statistic->currentText();
    statistic->setFocus(Qt::TabFocusReason);
    QTest::keyClick(statistic, Qt::Key_Down);
    QVERIFY(statistic->currentText() != before);
    QCOMPARE(QString::fromStdString(form.ChartStatistic.text()), statistic->currentText());
}

} // namespace corvane::test
