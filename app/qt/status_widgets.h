// The widgets of the Data Status page: a table of the model's rows in the model's order, and a chart of two
// series on two axes over dates, drawn with QPainter.
#pragma once

#include "form/controls.h"

#include "stats/chart_axes.h"

#include <QColor>
#include <QRectF>
#include <QTableWidget>
#include <QWidget>

#include <vector>

namespace corvane {

// The rows in the model's order; a click on a heading is the model's to sort by (see the window's
// binding), and the heading shows the model's sort.
class StatusTableWidget : public QTableWidget {
    Q_OBJECT
  public:
    explicit StatusTableWidget(QWidget* parent);
    // Shows the table's rows in their shown order (rebuilt only when they changed) and its selection.
    void show_table(const Table& table);
    // The table row (an index into Table::rows) of the selected line; -1 when none is selected.
    int selected_model_row() const;

  private:
    int m_revision = -1;
};

// The close on the left axis, the statistic on the right one, the dates along the bottom and a legend
// above; without points, the chart's description as text. The axes come from stats/chart_axes.h and
// follow the widget's size.
class StatusChartView : public QWidget {
    Q_OBJECT
  public:
    // The colours of the first and the second series.
    static const QColor kCloseColour;
    static const QColor kStatisticColour;

    explicit StatusChartView(QWidget* parent);
    void show_chart(const Chart& chart);

    // What the chart shows at its present size (laid out again when it changes).
    const std::vector<Chart::Series>& series() const { return m_series; }
    bool has_points() const;
    const ValueAxis& value_axis(int index) const { return m_layout.values[index == 0 ? 0 : 1]; }
    const DateAxis& date_axis() const { return m_layout.dates; }
    QRectF plot_rect() const { return m_layout.plot; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Layout {
        QRectF plot;
        ValueAxis values[2];
        DateAxis dates;
    };
    void lay_out();

    std::vector<Chart::Series> m_series;
    Layout m_layout;
};

} // namespace corvane
