// The tab control of the window: one row of tabs whose width follows the number of tabs per row.
#include "app/qt/model_tab_widget.h"

#include <algorithm>

namespace corvane {

void RowTabBar::set_tabs_per_row(int tabs) {
    if (tabs < 1) tabs = 1;
    if (tabs == m_tabs_per_row) return;
    m_tabs_per_row = tabs;
    // Setting a tab's text again makes the bar measure its tabs anew.
    if (count() > 0) setTabText(0, tabText(0));
    updateGeometry();
}

QSize RowTabBar::tabSizeHint(int index) const {
    QSize size = QTabBar::tabSizeHint(index);
    const QWidget* owner = parentWidget();
    int row_width = owner ? owner->width() : width();
    // Every tab shown fits in the one row, the pages that are always shown included.
    int visible = 0;
    for (int tab = 0; tab < count(); ++tab)
        if (isTabVisible(tab)) ++visible;
    if (row_width > 0) size.setWidth(row_width / std::max(m_tabs_per_row, visible));
    return size;
}

ModelTabWidget::ModelTabWidget(QWidget* parent) : QTabWidget(parent), m_bar(new RowTabBar(this)) {
    m_bar->setElideMode(Qt::ElideRight);
    m_bar->setUsesScrollButtons(false);
    m_bar->setExpanding(false);
    setTabBar(m_bar);
}

} // namespace corvane
