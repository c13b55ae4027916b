// Input as a user gives it: at the place where a control is seen on the screen.
#pragma once

#include "form/controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWidget>

namespace corvane::test {

// Where a user aims at a control: the indicator of a check box or option (the caption beside it may
// be short or empty), the centre of anything else.
inline QPoint aim_point(QWidget* widget) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button && (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget))) {
        QStyleOptionButton option;
        option.initFrom(button);
        auto element =
            qobject_cast<QCheckBox*>(widget) ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator;
        return button->style()->subElementRect(element, &option, button).center();
    }
    return widget->rect().center();
}

// The widget under a point of the control, as the screen has it; empty when it is the control or one
// of its parts, else the name of what covers it.
inline QString covered_by(QWidget* widget, QPoint local) {
    QWidget* hit = QApplication::widgetAt(widget->mapToGlobal(local));
    if (hit == widget || (hit && widget->isAncestorOf(hit))) return {};
    return hit ? hit->objectName() + QStringLiteral(" (") +
                     QString::fromLatin1(hit->metaObject()->className()) + QStringLiteral(")")
               : QStringLiteral("nothing");
}

// A click where the user sees the control: the press goes to whatever widget lies under that point.
inline QString click_where_seen(QWidget* widget, QPoint local) {
    QPoint global = widget->mapToGlobal(local);
    QWidget* hit = QApplication::widgetAt(global);
    if (!hit) return QStringLiteral("no widget at the place of ") + widget->objectName();
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFromGlobal(global));
    return covered_by(widget, local);
}
inline QString click_where_seen(QWidget* widget) {
    return click_where_seen(widget, aim_point(widget));
}

inline bool is_input(ControlKind kind) {
    return kind != ControlKind::Frame && kind != ControlKind::Label && kind != ControlKind::ProgressBar &&
           kind != ControlKind::Browser;
}

} // namespace corvane::test
