// Captions that stay whole in their control's place: wrapped push button captions and one-line
// captions set a little smaller where the free fonts run wider than the layout was made for.
#include "app/qt/fitting_captions.h"

#include <QAbstractButton>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace corvane {

namespace {
constexpr qreal kSmallestPointSize = 6.5;
constexpr qreal kPointStep = 0.25;
constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
} // namespace

void WrappingButton::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // The captions of this program were made for a box with hardly any margin.
    area.adjust(1, 0, -1, 0);
    QFont font = painter.font();
    while (font.pointSizeF() > kSmallestPointSize) {
        QRect needed = QFontMetrics(font).boundingRect(area, kTextFlags, caption);
        if (needed.width() <= area.width() && needed.height() <= area.height()) break;
        font.setPointSizeF(font.pointSizeF() - kPointStep);
    }
    painter.setFont(font);
    painter.drawItemText(area, kTextFlags, option.palette, option.state & QStyle::State_Enabled, caption,
                         QPalette::ButtonText);
}

void fit_caption_font(QAbstractButton* button, qreal window_point_size) {
    QFont font = button->font();
    if (font.pointSizeF() != window_point_size) {
        font.setPointSizeF(window_point_size);
        button->setFont(font);
    }
    if (button->text().isEmpty()) return;
    while (button->sizeHint().width() > button->width() && font.pointSizeF() > kSmallestPointSize) {
        font.setPointSizeF(font.pointSizeF() - kPointStep);
        button->setFont(font);
    }
}

} // namespace corvane
