// The Data Status page in the real window under the offscreen platform.
#include "tests/window/data_status_window_test.h"

#include "app/qt/main_window.h"
#include "app/qt/model_tab_widget.h"
#include "app/qt/status_widgets.h"
#include "tests/support/composite_data.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>

#include <cmath>
#include <memory>

namespace corvane::test {

namespace {

// Rows on the first day of every month from January 2022 to December 2026; ClosePx and Advances
// (the month's square, so that its line is not the close's) carry the date, so that each point names
// its row.
std::string monthly_file(double close_offset) {
    std::string text = composite_heading() + "\r\n";
    for (int year = 2022; year <= 2026; ++year)
        for (int month = 1; month <= 12; ++month) {
            const int date = year * 10000 + month * 100 + 1;
            CompositeLine line(1);
            line.set("RowDate", std::to_string(date))
                .set("ClosePx", std::to_string(date / 100 + close_offset))
                .set("Advances", std::to_string(month * month));
            text += line.text() + "\r\n";
        }
    return text;
}

using Points = QList<QPair<int, double>>;

// The points a series should hold: the rows dated on or after the first date.
Points expected_points(int first_date, double close_offset, bool close) {
    Points points;
    for (int year = 2022; year <= 2026; ++year)
        for (int month = 1; month <= 12; ++month) {
            const int date = year * 10000 + month * 100 + 1;
            if (date < first_date) continue;
            points.append({date, close ? date / 100 + close_offset : month * month});
        }
    return points;
}

Points series_points(StatusChartView* view, std::size_t index) {
    if (index >= view->series().size()) return {};
    Points points;
    for (const Chart::Point& point : view->series()[index].points)
        points.append({point.date, point.value});
    return points;
}

QStringList labels(const ValueAxis& axis) {
    QStringList list;
    for (const std::string& label : axis.labels)
        list << QString::fromStdString(label);
    return list;
}

// The chart drawn at a device pixel ratio: the pixels inside its plot that are near the colour.
int colour_pixels(StatusChartView* view, qreal ratio, const QColor& colour) {
    QImage image(view->size() * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    view->render(&image);
    const QRectF plot = view->plot_rect();
    const QRect area(QPoint(static_cast<int>(plot.left() * ratio), static_cast<int>(plot.top() * ratio)),
                     QPoint(static_cast<int>(plot.right() * ratio), static_cast<int>(plot.bottom() * ratio)));
    int count = 0;
    for (int y = std::max(0, area.top()); y <= area.bottom() && y < image.height(); ++y)
        for (int x = std::max(0, area.left()); x <= area.right() && x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <=
                30)
                ++count;
        }
    return count;
}

// The date labels as the chart draws them (centred on their ticks) leave room between each other
// and keep to the chart's width.
void verify_date_labels(StatusChartView* view) {
    const DateAxis& axis = view->date_axis();
    const QFontMetricsF metrics(view->font());
    const QRectF plot = view->plot_rect();
    double previous_right = -1;
    for (const DateTick& tick : axis.ticks) {
        QVERIFY(tick.date >= axis.first && tick.date <= axis.last);
        const double centre = plot.left() + date_position(axis, tick.date, plot.width());
        const double half = metrics.horizontalAdvance(QString::fromStdString(tick.label)) / 2;
        QVERIFY2(centre - half > previous_right, tick.label.c_str());
        QVERIFY(centre - half >= 0 && centre + half <= view->width());
        previous_right = centre + half;
    }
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

// A click on a column's heading where the user sees it.
void click_heading(StatusTableWidget* table, int column) {
    QHeaderView* header = table->horizontalHeader();
    click_at(header->viewport(),
             QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2));
}

QStringList shown_symbols(StatusTableWidget* table) {
    QStringList symbols;
    for (int row = 0; row < table->rowCount(); ++row)
        symbols << table->item(row, 0)->text();
    return symbols;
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

    // BBB, behind, comes first and is selected; a click on AAA's row below it shows AAA over one
    // year, the default span, ending 1 Dec 2026.
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("BBB"));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("AAA"));
    click_at(table->viewport(), table->visualItemRect(table->item(1, 1)).center());
    QCOMPARE(series_points(chart, 0), expected_points(20251202, 0, true));
    QCOMPARE(series_points(chart, 1), expected_points(20251202, 0, false));
    QCOMPARE(chart->accessibleDescription(),
             QStringLiteral("AAA Daily, 1 Year: ClosePx 202612 on 1 Dec 2026; Advances 144 on 1 Dec 2026."));
    QCOMPARE(QString::fromStdString(chart->series()[1].name), QStringLiteral("Advances"));
    // The close (202601 to 202612) on round steps of 5 on the left, Advances (1 to 144) of 50 on the right.
    QCOMPARE(labels(chart->value_axis(0)), QStringList({QStringLiteral("202600"), QStringLiteral("202605"),
                                                        QStringLiteral("202610"), QStringLiteral("202615")}));
    QCOMPARE(labels(chart->value_axis(1)), QStringList({QStringLiteral("0"), QStringLiteral("50"),
                                                        QStringLiteral("100"), QStringLiteral("150")}));
    // A year of months: the dates counted in months from January 2026, the labels apart.
    QCOMPARE(chart->date_axis().first, 20260101);
    QCOMPARE(chart->date_axis().last, 20261201);
    QCOMPARE(chart->date_axis().unit, std::string("month"));
    QVERIFY(chart->date_axis().ticks.size() >= 3);
    QCOMPARE(chart->date_axis().ticks.front().label, std::string("Jan 2026"));
    verify_date_labels(chart);
    // Both lines are drawn across the plot, at every scale the window is used at.
    for (qreal ratio : {1.0, 1.5, 2.0}) {
        const int across = static_cast<int>(chart->plot_rect().width() * ratio / 2);
        QVERIFY2(colour_pixels(chart, ratio, StatusChartView::kCloseColour) > across, "no close line");
        QVERIFY2(colour_pixels(chart, ratio, StatusChartView::kStatisticColour) > across,
                 "no statistic line");
    }
    // The chart follows its width: narrower, it keeps its labels apart with fewer of them.
    const QSize full = chart->size();
    const std::size_t wide_ticks = chart->date_axis().ticks.size();
    chart->resize(260, full.height());
    verify_date_labels(chart);
    QVERIFY(chart->date_axis().ticks.size() < wide_ticks);
    QVERIFY(colour_pixels(chart, 1, StatusChartView::kCloseColour) > 0);
    chart->resize(full);

    // Sorting by the last date, newest first (two clicks), puts AAA first; the selection stays on it.
    const int last_date_column = 3;
    click_heading(table, last_date_column);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("BBB"));
    click_heading(table, last_date_column);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("AAA"));
    QCOMPARE(table->item(1, last_date_column)->text(), QStringLiteral("1 Nov 2026"));
    QCOMPARE(table->currentRow(), 0);
    QCOMPARE(form.DataStatus.files[static_cast<std::size_t>(form.DataStatusTable.selected())].file.symbol,
             std::string("AAA"));
    // A click on BBB's row, then on the span "All": the chart shows every row of BBB's file.
    click_at(table->viewport(), table->visualItemRect(table->item(1, 1)).center());
    QCOMPARE(form.DataStatus.files[static_cast<std::size_t>(form.DataStatusTable.selected())].file.symbol,
             std::string("BBB"));
    click_option(qobject_cast<QRadioButton*>(window.widget("ChartSpanAll")));
    QCOMPARE(series_points(chart, 0), expected_points(0, 0.5, true).mid(0, 59));
    QCOMPARE(series_points(chart, 1).size(), 59);
    QVERIFY(chart->accessibleDescription().startsWith(
        QStringLiteral("BBB Daily, All: ClosePx 202611.5 on 1 Nov 2026")));
    // Nearly five years: the axes cover every value, the dates go by months or years.
    QVERIFY(chart->value_axis(0).low <= 202201.5 && chart->value_axis(0).high >= 202611.5);
    QVERIFY(chart->value_axis(1).low <= 1 && chart->value_axis(1).high >= 144);
    QCOMPARE(chart->date_axis().first, 20220101);
    QCOMPARE(chart->date_axis().last, 20261101);
    QVERIFY(chart->date_axis().unit == "month" || chart->date_axis().unit == "year");
    verify_date_labels(chart);
    QVERIFY(colour_pixels(chart, 1, StatusChartView::kStatisticColour) > 0);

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

void DataStatusWindowTest::a_row_without_its_file_shows_so_in_the_chart_as_text() {
    FormFixture fixture;
    QVERIFY(!fixture.load_and_report_end());
    Form1& form = *fixture.form;
    const std::string data = fixture.install.root() + "CSVFiles/";
    write_raw(data + "Daily/AAA.csv", monthly_file(0));
    form.PathToDataFiles.set_text(data);
    form.ListNumber = "1";
    form.List6.add_item("Issue A,AAA");
    form.List6.add_item("Issue C,CCC");
    form.DailyInterval.set_value(1);
    form.VendoreSignal.set_value(true);
    MainWindow window(form);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTabBar* bar = window.tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(kDataStatusPage).center());
    auto* table = qobject_cast<StatusTableWidget*>(window.widget("DataStatusTable"));
    auto* chart = qobject_cast<StatusChartView*>(window.widget("DataStatusChart"));
    QVERIFY(table && chart);
    QTRY_COMPARE(table->rowCount(), 2);
    // CCC, without its file, comes first and is selected; a click on AAA's row below draws its lines.
    QCOMPARE(shown_symbols(table), QStringList({QStringLiteral("CCC"), QStringLiteral("AAA")}));
    QVERIFY(!chart->has_points());
    click_at(table->viewport(), table->visualItemRect(table->item(1, 1)).center());
    QVERIFY(chart->has_points());

    // A click on CCC's row: no file, no lines, the reason drawn as text.
    QTableWidgetItem* missing = table->findItems(QStringLiteral("CCC"), Qt::MatchExactly).value(0);
    QVERIFY(missing);
    click_at(table->viewport(), table->visualItemRect(table->item(missing->row(), 1)).center());
    QVERIFY(!chart->has_points());
    QCOMPARE(chart->accessibleDescription(), QStringLiteral("CCC Daily: no data file."));
    QCOMPARE(qobject_cast<QLabel*>(window.widget("DataStatusChartText"))->text(),
             QStringLiteral("CCC Daily: no data file."));
    QImage image = chart->grab().toImage();
    int dark = 0, line_colour = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.lightness() < 80) ++dark;
            if (pixel == StatusChartView::kCloseColour || pixel == StatusChartView::kStatisticColour)
                ++line_colour;
        }
    QVERIFY2(dark > 20, "the text is not drawn");
    QCOMPARE(line_colour, 0);
}

} // namespace corvane::test

namespace corvane::test {

void DataStatusWindowTest::files_to_act_on_come_first_until_a_heading_is_clicked_and_then_its_sort_holds() {
    FormFixture fixture;
    QVERIFY(!fixture.load_and_report_end());
    Form1& form = *fixture.form;
    const std::string data = fixture.install.root() + "CSVFiles/";
    write_raw(data + "Daily/AAA.csv", monthly_file(0));
    write_raw(data + "Daily/BBB.csv", monthly_file(0.5).substr(0, monthly_file(0.5).rfind("D,20261201")));
    write_raw(data + "Daily/DDD.csv", monthly_file(1));
    form.PathToDataFiles.set_text(data);
    form.ListNumber = "1";
    for (const char* item : {"Issue A,AAA", "Issue B,BBB", "Issue C,CCC", "Issue D,DDD"})
        form.List6.add_item(item);
    form.DailyInterval.set_value(1);
    form.VendoreSignal.set_value(true);
    MainWindow window(form);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTabBar* bar = window.tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(kDataStatusPage).center());
    auto* table = qobject_cast<StatusTableWidget*>(window.widget("DataStatusTable"));
    QVERIFY(table);
    QTRY_COMPARE(table->rowCount(), 4);
    QHeaderView* header = table->horizontalHeader();

    // The missing file, then the one behind, then the current ones in list order; no heading marked.
    const QStringList act_first = {QStringLiteral("CCC"), QStringLiteral("BBB"), QStringLiteral("AAA"),
                                   QStringLiteral("DDD")};
    QCOMPARE(shown_symbols(table), act_first);
    QCOMPARE(table->currentRow(), 0);
    QVERIFY(header->sortIndicatorSection() < 0 || header->sortIndicatorSection() >= table->columnCount());

    struct Click {
        int column;
        QStringList shown;
        Qt::SortOrder order;
    };
    const QString a = QStringLiteral("AAA"), b = QStringLiteral("BBB"), c = QStringLiteral("CCC"),
                  d = QStringLiteral("DDD");
    const Click clicks[] = {
        {0, {a, b, c, d}, Qt::AscendingOrder},
        {0, {d, c, b, a}, Qt::DescendingOrder},
        // Rows: the missing file has none counted; BBB one less than AAA and DDD, which keep their order.
        {4, {c, b, a, d}, Qt::AscendingOrder},
        {4, {a, d, b, c}, Qt::DescendingOrder},
    };
    auto* refresh = window.widget("RefreshStatus");
    QVERIFY(refresh);
    for (const Click& click : clicks) {
        click_heading(table, click.column);
        QCOMPARE(shown_symbols(table), click.shown);
        QCOMPARE(header->sortIndicatorSection(), click.column);
        QCOMPARE(header->sortIndicatorOrder(), click.order);
        // CCC stays selected wherever its row goes.
        QCOMPARE(table->item(table->currentRow(), 0)->text(), c);
        // The user's sort holds when the page is refreshed and when it is opened again.
        click_at(refresh, refresh->rect().center());
        QCOMPARE(shown_symbols(table), click.shown);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(kDataStatusPage).center());
        QCOMPARE(window.tabs()->currentIndex(), kDataStatusPage);
        QCOMPARE(shown_symbols(table), click.shown);
        QCOMPARE(header->sortIndicatorSection(), click.column);
    }
}

} // namespace corvane::test
