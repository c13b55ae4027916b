// The table and the chart of the Data Status page.
#include "app/qt/status_widgets.h"

#include <QDateTime>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>

namespace corvane {

namespace {

// The item's model row, kept in its first column so that it survives sorting.
constexpr int kModelRow = Qt::UserRole;
constexpr int kSortKey = Qt::UserRole + 1;

// A cell that sorts by its key: numbers by value, texts by their text.
class KeyedItem : public QTableWidgetItem {
  public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem& other) const override {
        QVariant mine = data(kSortKey), theirs = other.data(kSortKey);
        if (mine.isValid() && theirs.isValid()) return mine.toDouble() < theirs.toDouble();
        return text().compare(other.text(), Qt::CaseInsensitive) < 0;
    }
};

qint64 date_msecs(int date) {
    QDate day(date / 10000, date / 100 % 100, date % 100);
    return QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
}

} // namespace

StatusTableWidget::StatusTableWidget(QWidget* parent) : QTableWidget(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(true);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSortIndicatorShown(true);
    // The rows keep the list's order until the user sorts them by a column.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

void StatusTableWidget::show_table(const Table& table) {
    if (table.revision() != m_revision) {
        m_revision = table.revision();
        const int sort_column = horizontalHeader()->sortIndicatorSection();
        const Qt::SortOrder order = horizontalHeader()->sortIndicatorOrder();
        setSortingEnabled(false);
        clearContents();
        setColumnCount(static_cast<int>(table.headings().size()));
        QStringList headings;
        for (const std::string& heading : table.headings())
            headings << QString::fromStdString(heading);
        setHorizontalHeaderLabels(headings);
        setRowCount(static_cast<int>(table.rows().size()));
        for (int row = 0; row < rowCount(); ++row) {
            const Table::Row& source = table.rows()[static_cast<std::size_t>(row)];
            for (int column = 0; column < columnCount() && column < static_cast<int>(source.cells.size());
                 ++column) {
                const Table::Cell& cell = source.cells[static_cast<std::size_t>(column)];
                auto* item = new KeyedItem(QString::fromStdString(cell.text));
                if (cell.numeric) item->setData(kSortKey, cell.number);
                if (column == 0) item->setData(kModelRow, row);
                if (source.mark.red >= 0) {
                    item->setBackground(QColor(source.mark.red, source.mark.green, source.mark.blue));
                    item->setForeground(QColor(Qt::black));
                }
                setItem(row, column, item);
            }
        }
        setSortingEnabled(true);
        if (sort_column >= 0 && sort_column < columnCount()) sortItems(sort_column, order);
        resizeColumnsToContents();
    }
    for (int row = 0; row < rowCount(); ++row) {
        QTableWidgetItem* first = item(row, 0);
        if (first && first->data(kModelRow).toInt() == table.selected()) {
            if (currentRow() != row) selectRow(row);
            return;
        }
    }
    clearSelection();
}

int StatusTableWidget::selected_model_row() const {
    const QList<QTableWidgetItem*> items = selectedItems();
    for (QTableWidgetItem* selected : items) {
        QTableWidgetItem* first = item(selected->row(), 0);
        if (first) return first->data(kModelRow).toInt();
    }
    return -1;
}

StatusChartView::StatusChartView(QWidget* parent) : QChartView(parent) {
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->setAlignment(Qt::AlignTop);
    chart()->setMargins(QMargins(2, 2, 2, 2));
}

void StatusChartView::show_chart(const Chart& model) {
    QChart* c = chart();
    c->removeAllSeries();
    for (QAbstractAxis* axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }
    setAccessibleDescription(QString::fromStdString(model.description()));
    const bool any_point = std::any_of(model.series().begin(), model.series().end(),
                                       [](const Chart::Series& series) { return !series.points.empty(); });
    if (!any_point) return;
    auto* dates = new QDateTimeAxis;
    dates->setFormat(QStringLiteral("d MMM yyyy"));
    c->addAxis(dates, Qt::AlignBottom);
    const Qt::Alignment sides[] = {Qt::AlignLeft, Qt::AlignRight};
    for (std::size_t index = 0; index < model.series().size() && index < 2; ++index) {
        const Chart::Series& source = model.series()[index];
        auto* series = new QLineSeries;
        series->setName(QString::fromStdString(source.name));
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(source.points.size()));
        double low = 0, high = 0;
        for (const Chart::Point& point : source.points) {
            points.append(QPointF(static_cast<double>(date_msecs(point.date)), point.value));
            low = points.size() == 1 ? point.value : std::min(low, point.value);
            high = points.size() == 1 ? point.value : std::max(high, point.value);
        }
        series->replace(points);
        c->addSeries(series);
        auto* values = new QValueAxis;
        values->setTitleText(series->name());
        if (low == high) {
            low -= 1;
            high += 1;
        }
        values->setRange(low, high);
        c->addAxis(values, sides[index]);
        series->attachAxis(dates);
        series->attachAxis(values);
    }
    const std::vector<Chart::Point>& first = model.series().front().points;
    if (!first.empty() && first.front().date != first.back().date)
        dates->setRange(QDateTime::fromMSecsSinceEpoch(date_msecs(first.front().date)),
                        QDateTime::fromMSecsSinceEpoch(date_msecs(first.back().date)));
}

} // namespace corvane
