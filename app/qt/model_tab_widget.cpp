// The tab control of the window: one row of tabs whose width follows the number of tabs per row, with
// captions set a little smaller where the whole caption would not fit its tab.
#include "app/qt/model_tab_widget.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>

#include <algorithm>

namespace corvane {

namespace {
constexpr qreal kSmallestPointSize = 6.5;
constexpr qreal kPointStep = 0.25;

QString plain(QString caption) {
    // "&&" shows one ampersand; a single one marks the mnemonic and takes no room.
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return caption;
}
} // namespace

void RowTabBar::set_tabs_per_row(int tabs) {
    if (tabs < 1) tabs = 1;
    if (tabs == m_tabs_per_row) return;
    m_tabs_per_row = tabs;
    fit_captions();
}

int RowTabBar::visible_tabs() const {
    int visible = 0;
    for (int tab = 0; tab < count(); ++tab)
        if (isTabVisible(tab)) ++visible;
    return visible;
}

int RowTabBar::row_width() const {
    const QWidget* owner = parentWidget();
    return owner ? owner->width() : width();
}

void RowTabBar::set_base_point_size(qreal points) {
    m_base_point_size = points;
    fit_captions();
}

void RowTabBar::fit_captions() {
    const int share = row_width() / std::max(1, std::max(m_tabs_per_row, visible_tabs()));
    QFont font = this->font();
    const qreal base = m_base_point_size > 0 ? m_base_point_size : font.pointSizeF();
    // The room a tab takes beside its caption's text, measured in the bar's present font.
    const QFontMetrics present(font);
    auto fits = [&](const QFont& candidate) {
        const QFontMetrics metrics(candidate);
        for (int tab = 0; tab < count(); ++tab) {
            if (!isTabVisible(tab)) continue;
            const QString text = plain(tabText(tab));
            const int padding = QTabBar::tabSizeHint(tab).width() - present.horizontalAdvance(text);
            if (metrics.horizontalAdvance(text) + padding > share) return false;
        }
        return true;
    };
    QFont candidate = font;
    candidate.setPointSizeF(base);
    while (!fits(candidate) && candidate.pointSizeF() - kPointStep >= kSmallestPointSize)
        candidate.setPointSizeF(candidate.pointSizeF() - kPointStep);
    m_whole_in_share = fits(candidate);
    // Only when even the smallest readable captions do not fit do the tabs take their own widths and
    // the bar its scroll buttons.
    setUsesScrollButtons(!m_whole_in_share);
    if (candidate.pointSizeF() != font.pointSizeF()) setFont(candidate);
    // Setting a tab's text again makes the bar measure its tabs anew.
    if (count() > 0) setTabText(0, tabText(0));
    updateGeometry();
}

QSize RowTabBar::tabSizeHint(int index) const {
    QSize size = QTabBar::tabSizeHint(index);
    // Every tab shown fits in the one row, the pages that are always shown included.
    const int share = row_width() / std::max(1, std::max(m_tabs_per_row, visible_tabs()));
    if (row_width() > 0 && (m_whole_in_share || share >= size.width())) size.setWidth(share);
    return size;
}

ModelTabWidget::ModelTabWidget(QWidget* parent) : QTabWidget(parent), m_bar(new RowTabBar(this)) {
    m_bar->setElideMode(Qt::ElideNone);
    m_bar->setUsesScrollButtons(false);
    m_bar->setExpanding(false);
    setTabBar(m_bar);
}

QSize ModelTabWidget::chrome() {
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, 4000, 4000);
    const QRect page = style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    return option.rect.size() - page.size();
}

void ModelTabWidget::resizeEvent(QResizeEvent* event) {
    QTabWidget::resizeEvent(event);
    if (event->oldSize().width() != event->size().width()) m_bar->fit_captions();
}

} // namespace corvane
