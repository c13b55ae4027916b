// The tab control of the window: one row of tabs whose width follows the number of tabs per row.
#pragma once

#include <QTabBar>
#include <QTabWidget>

namespace corvane {

class RowTabBar : public QTabBar {
    Q_OBJECT
  public:
    explicit RowTabBar(QWidget* parent) : QTabBar(parent) {}
    int tabs_per_row() const { return m_tabs_per_row; }
    void set_tabs_per_row(int tabs);
    // The captions' own size, from which they are set smaller until each fits its tab whole.
    void set_base_point_size(qreal points);
    // Measures the shown tabs' captions against their share of the row once more (after tabs are
    // shown or hidden, or the row changes width).
    void fit_captions();

  protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

  private:
    int visible_tabs() const;
    int row_width() const;
    int m_tabs_per_row = 5;
    qreal m_base_point_size = 0;
    bool m_whole_in_share = true;
};

class ModelTabWidget : public QTabWidget {
    Q_OBJECT
  public:
    explicit ModelTabWidget(QWidget* parent);
    RowTabBar* row_bar() const { return m_bar; }
    // The room the bar and the frame round a page take: the tab control's size less its page's.
    QSize chrome();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    RowTabBar* m_bar;
};

} // namespace corvane
