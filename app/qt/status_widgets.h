// The widgets of the Data Status page: a table sorted by each column's own key, and a chart of two
// series on two axes over dates.
#pragma once

#include "form/controls.h"

#include <QTableWidget>
#include <QtCharts/QChartView>

namespace corvane {

class StatusTableWidget : public QTableWidget {
    Q_OBJECT
  public:
    explicit StatusTableWidget(QWidget* parent);
    // Shows the table's rows (rebuilt only when they changed) and its selection.
    void show_table(const Table& table);
    // The table row (an index into Table::rows) of the selected line; -1 when none is selected.
    int selected_model_row() const;

  private:
    int m_revision = -1;
};

class StatusChartView : public QChartView {
    Q_OBJECT
  public:
    explicit StatusChartView(QWidget* parent);
    void show_chart(const Chart& chart);
};

} // namespace corvane
