// A push button that draws its caption word-wrapped and centred inside its own frame.
#include "app/qt/wrapping_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace corvane {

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
    painter.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, option.palette,
                         option.state & QStyle::State_Enabled, caption, QPalette::ButtonText);
}

} // namespace corvane
