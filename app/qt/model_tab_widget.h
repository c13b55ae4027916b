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

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

private:
    int m_tabs_per_row = 5;
};

class ModelTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit ModelTabWidget(QWidget* parent);
    RowTabBar* row_bar() const { return m_bar; }

private:
    RowTabBar* m_bar;
};

} // namespace corvane
