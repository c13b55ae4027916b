// The table and the chart of the Data Status page.
#include "app/qt/status_widgets.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// The item's model row, kept in its first column.
constexpr int kModelRow = Qt::UserRole;

// The lowest and the highest value of a series with points.
std::pair<double, double> value_range(const Chart::Series& series) {
    // The series must have at least one point: for an empty one both iterators would be the end
    // and could not be dereferenced. lay_out skips empty series before it calls this.
    auto [low, high] =
        std::minmax_element(series.points.begin(), series.points.end(),
                            [](const Chart::Point& a, const Chart::Point& b) { return a.value < b.value; });
    return {low->value, high->value};
}

// Maps a value linearly onto the plot, upside down because y grows downwards: axis.low lands on
// the bottom edge and axis.high on the top. With an axis from 10 to 20 and a plot 200 high whose
// bottom is at 250, the value 15 gives 250 - 0.5 * 200 = 150. The axis must span more than zero,
// or the division fails.
double value_y(const ValueAxis& axis, double value, const QRectF& plot) {
    return plot.bottom() - (value - axis.low) / (axis.high - axis.low) * plot.height();
}

} // namespace

StatusTableWidget::StatusTableWidget(QWidget* parent) : QTableWidget(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // With one whole row selected at most, selected_model_row has a single answer.
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The model orders the rows; a click on a heading goes to it, and the header shows its order.
    setSortingEnabled(false);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 means that no heading carries the arrow until show_table sets the model's column.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

// Works in two steps: the cells are rebuilt only when the table's revision differs from the one
// last shown, but the selection is matched on every call, since it can change while the rows stay
// the same.
void StatusTableWidget::show_table(const Table& table) {
    if (table.revision() != m_revision) {
        m_revision = table.revision();
        clearContents();
        setColumnCount(static_cast<int>(table.headings().size()));
        QStringList headings;
        for (const std::string& heading : table.headings())
            headings << QString::fromStdString(heading);
        setHorizontalHeaderLabels(headings);
        const std::vector<int>& order = table.shown_order();
        setRowCount(static_cast<int>(order.size()));
        for (int row = 0; row < rowCount(); ++row) {
            // The widget's row and the model's row differ as soon as the model sorts or leaves out
            // rows. With the order {4, 0, 2}, widget row 0 shows model row 4.
            const int model_row = order[static_cast<std::size_t>(row)];
            const Table::Row& source = table.rows()[static_cast<std::size_t>(model_row)];
            // A row with fewer cells than there are headings leaves its remaining columns without
            // an item, which is why item(row, 0) is checked for null further down.
            for (int column = 0; column < columnCount() && column < static_cast<int>(source.cells.size());
                 ++column) {
                const Table::Cell& cell = source.cells[static_cast<std::size_t>(column)];
                auto* item = new QTableWidgetItem(QString::fromStdString(cell.text));
                // This is the only link from a shown line back to the model; the selection code
                // below and selected_model_row both read it.
                if (column == 0) item->setData(kModelRow, model_row);
                // A negative red stands for a row without a mark, which keeps the palette's
                // colours. Marked rows get black text because the palette's own text may be light
                // in a dark theme.
                if (source.mark.red >= 0) {
                    item->setBackground(QColor(source.mark.red, source.mark.green, source.mark.blue));
                    item->setForeground(QColor(Qt::black));
                }
                setItem(row, column, item);
            }
        }
        horizontalHeader()->setSortIndicator(
            table.sort_column(), table.sort_descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
        resizeColumnsToContents();
    }
    for (int row = 0; row < rowCount(); ++row) {
        QTableWidgetItem* first = item(row, 0);
        if (first && first->data(kModelRow).toInt() == table.selected()) {
            // Selecting a row that is already current is skipped, so a refresh causes no needless
            // selection change.
            if (currentRow() != row) selectRow(row);
            return;
        }
    }
    // Reached only when no shown row is the model's selected one, for instance when nothing is
    // selected there.
    clearSelection();
}

// The selection holds an item for each filled cell of the row, so any of them leads to the row,
// and its first column gives the model row.
int StatusTableWidget::selected_model_row() const {
    const QList<QTableWidgetItem*> items = selectedItems();
    for (QTableWidgetItem* selected : items) {
        QTableWidgetItem* first = item(selected->row(), 0);
        if (first) return first->data(kModelRow).toInt();
    }
    return -1;
}

const QColor StatusChartView::kCloseColour(0x1f, 0x5f, 0xbf);
const QColor StatusChartView::kStatisticColour(0xd9, 0x5f, 0x02);

StatusChartView::StatusChartView(QWidget* parent) : QWidget(parent) {
    // Qt does not erase the background of such a widget, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

bool StatusChartView::has_points() const {
    return std::any_of(m_series.begin(), m_series.end(),
                       [](const Chart::Series& series) { return !series.points.empty(); });
}

void StatusChartView::show_chart(const Chart& model) {
    // At most two series are kept, because the colours, the value axes and the label widths all
    // have exactly two slots.
    m_series.assign(model.series().begin(),
                    model.series().begin() +
                        static_cast<std::ptrdiff_t>(std::min<std::size_t>(model.series().size(), 2)));
    // The description serves screen readers and is also the text that paintEvent draws when there
    // are no points.
    setAccessibleDescription(QString::fromStdString(model.description()));
    // The layout must be renewed before the repaint, as paintEvent only reads m_layout.
    lay_out();
    update();
}

void StatusChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    lay_out();
}

void StatusChartView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Both changes can alter the font's metrics, on which the margins and the tick labels depend.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) lay_out();
}

// The order matters: the value axes come first because their label widths set the plot's side
// margins, and the date axis comes last because it needs the plot's final width.
void StatusChartView::lay_out() {
    // Starting from an empty layout drops the old ticks, also for a series that has lost its
    // points.
    m_layout = Layout{};
    if (!has_points()) return;
    const QFontMetricsF metrics(font());
    const double line = metrics.height();
    const double pad = std::ceil(metrics.horizontalAdvance(QStringLiteral("0")));
    // About one tick per three lines of text, five at most.
    const double plot_height_guess = height() - 3 * line - 3 * pad;
    // With a height of 300, a line of 16 and a pad of 8, the guess is 300 - 48 - 24 = 228, and 228
    // / 48 gives 4 ticks. A very low widget, even with a negative guess, still asks for 2.
    const int target = std::clamp(static_cast<int>(plot_height_guess / (3 * line)), 2, 5);
    double label_width[2] = {0, 0};
    for (int index = 0; index < 2; ++index) {
        if (index >= static_cast<int>(m_series.size()) ||
            m_series[static_cast<std::size_t>(index)].points.empty())
            continue;
        auto [low, high] = value_range(m_series[static_cast<std::size_t>(index)]);
        m_layout.values[index] = corvane::value_axis(low, high, target);
        for (const std::string& label : m_layout.values[index].labels)
            label_width[index] =
                std::max(label_width[index], metrics.horizontalAdvance(QString::fromStdString(label)));
    }
    // Legend above, value labels on both sides, date labels below.
    m_layout.plot = QRectF(QPointF(pad + label_width[0] + pad, pad + line + pad),
                           QPointF(width() - pad - label_width[1] - pad, height() - pad - line - pad / 2));
    // Zero means that no date has been seen yet, so the first point sets the lower end instead of
    // being compared with 0. Both series share one date range.
    std::int32_t first = 0, last = 0;
    for (const Chart::Series& series : m_series)
        for (const Chart::Point& point : series.points) {
            first = first == 0 ? point.date : std::min(first, point.date);
            last = std::max(last, point.date);
        }
    // A widget narrower than its margins would give a negative width; the date axis gets at least
    // 1.
    const double plot_width = std::max(1.0, m_layout.plot.width());
    // The last argument is the narrower side margin less one pad, and never below 0: margins of 60
    // and 50 with a pad of 8 give 42.
    m_layout.dates = corvane::date_axis(
        first, last, plot_width,
        [&metrics](const std::string& text) {
            return metrics.horizontalAdvance(QString::fromStdString(text));
        },
        2 * pad, std::max(0.0, std::min(m_layout.plot.left(), width() - m_layout.plot.right()) - pad));
}

void StatusChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().color(QPalette::Mid));
    // The half-pixel inset centres the one-pixel frame on the outermost pixels.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const QColor text = palette().color(QPalette::Text);
    if (!has_points()) {
        painter.setPen(text);
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                         accessibleDescription());
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font());
    const double line = metrics.height();
    // The line height and the pad must be worked out as in lay_out, since the plot was placed with
    // them.
    const double pad = std::ceil(metrics.horizontalAdvance(QStringLiteral("0")));
    const QRectF plot = m_layout.plot;
    const QColor colours[2] = {kCloseColour, kStatisticColour};
    QColor grid = palette().color(QPalette::Mid);
    grid.setAlpha(90);

    // Value axes: the close's ticks on the left, the statistic's on the right, with their grid lines
    // from the close's axis (or the statistic's when the close has none).
    const int grid_axis = m_series.front().points.empty() ? 1 : 0;
    for (int index = 0; index < 2; ++index) {
        if (index >= static_cast<int>(m_series.size()) ||
            m_series[static_cast<std::size_t>(index)].points.empty())
            continue;
        const ValueAxis& axis = m_layout.values[index];
        for (std::size_t tick = 0; tick < axis.ticks.size(); ++tick) {
            const double y = value_y(axis, axis.ticks[tick], plot);
            if (index == grid_axis) {
                painter.setPen(QPen(grid, 0));
                painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            }
            painter.setPen(colours[index]);
            const QString label = QString::fromStdString(axis.labels[tick]);
            // Each label box is one line high and centred on its tick; the left labels end and the
            // right ones begin one pad away from the plot.
            const QRectF box =
                index == 0 ? QRectF(0, y - line / 2, plot.left() - pad, line)
                           : QRectF(plot.right() + pad, y - line / 2, width() - plot.right() - pad, line);
            painter.drawText(box, (index == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, label);
        }
    }
    // Dates along the bottom.
    for (const DateTick& tick : m_layout.dates.ticks) {
        const double x = plot.left() + date_position(m_layout.dates, tick.date, plot.width());
        painter.setPen(QPen(grid, 0));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(text);
        const QString label = QString::fromStdString(tick.label);
        const double half = metrics.horizontalAdvance(label) / 2;
        painter.drawText(QRectF(x - half - 1, plot.bottom() + pad / 2, 2 * half + 2, line), Qt::AlignCenter,
                         label);
    }
    painter.setPen(QPen(palette().color(QPalette::Dark), 0));
    painter.drawRect(plot);

    // The series, clipped to the plot.
    painter.save();
    // The extra pixel on each side keeps lines that run along the plot's edge from being cut to
    // half their width.
    painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
    for (int index = 0; index < 2 && index < static_cast<int>(m_series.size()); ++index) {
        const Chart::Series& series = m_series[static_cast<std::size_t>(index)];
        if (series.points.empty()) continue;
        QPolygonF polygon;
        polygon.reserve(static_cast<qsizetype>(series.points.size()));
        for (const Chart::Point& point : series.points)
            polygon.append(QPointF(plot.left() + date_position(m_layout.dates, point.date, plot.width()),
                                   value_y(m_layout.values[index], point.value, plot)));
        painter.setPen(QPen(colours[index], 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A polyline needs two points to show anything, so a single one is drawn as a dot.
        if (polygon.size() == 1)
            painter.drawEllipse(polygon.front(), 2.5, 2.5);
        else
            painter.drawPolyline(polygon);
    }
    // Lifts the clip again; the legend lies above the plot and would otherwise be cut away.
    painter.restore();

    // The legend: a line of each named series' colour and its name, centred above the plot.
    struct Entry {
        QColor colour;
        QString name;
    };
    std::vector<Entry> entries;
    const double swatch = 2 * pad;
    double legend_width = 0;
    for (std::size_t index = 0; index < m_series.size(); ++index) {
        if (m_series[index].name.empty()) continue;
        entries.push_back({colours[index], QString::fromStdString(m_series[index].name)});
        // The entry is already in the list here, so the gap of two pads counts from the second
        // entry on, just as the drawing loop adds it. With a pad of 8 and names 40 and 60 wide,
        // the sum is 60 + 96 = 156, and drawing starts 78 left of the centre.
        legend_width += swatch + pad / 2 + metrics.horizontalAdvance(entries.back().name) +
                        (entries.size() > 1 ? 2 * pad : 0);
    }
    double x = plot.center().x() - legend_width / 2;
    const double y = pad + line / 2;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (index > 0) x += 2 * pad;
        painter.setPen(QPen(entries[index].colour, 3, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(x, y), QPointF(x + swatch, y));
        x += swatch + pad / 2;
        painter.setPen(text);
        const double name_width = metrics.horizontalAdvance(entries[index].name);
        painter.drawText(QRectF(x, pad, name_width + 1, line), Qt::AlignLeft | Qt::AlignVCenter,
                         entries[index].name);
        x += name_width;
    }
}

} // namespace corvane
