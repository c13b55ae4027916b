// The Data Status page as a user meets it: opened by its tab, sorted by a click on a heading, a row
// and a span chosen with the mouse, and the chart showing the chosen file's values.
#pragma once

#include <QObject>

namespace corvane::test {

class DataStatusWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void opening_the_page_fills_it_and_the_chart_follows_the_row_and_span_chosen();
    void a_row_without_its_file_shows_so_in_the_chart_as_text();
    void files_to_act_on_come_first_until_a_heading_is_clicked_and_then_its_sort_holds();
};

} // namespace corvane::test
