// A help pane with the way back: Back returns along the links followed, Home to the pane's own page.
#include "app/qt/help_view.h"

#include <QKeySequence>
#include <QPushButton>
#include <QResizeEvent>

namespace corvane {

namespace {
constexpr int kButtonGap = 2;
} // namespace

HelpView::HelpView(QWidget* parent)
    : QTextBrowser(parent), m_back(new QPushButton(tr("Back"), this)),
      m_home(new QPushButton(tr("Home"), this)) {
    m_back->setObjectName(QStringLiteral("HelpBack"));
    m_home->setObjectName(QStringLiteral("HelpHome"));
    m_back->setShortcut(QKeySequence::Back);
    m_home->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
    m_back->setToolTip(tr("Back (%1)").arg(m_back->shortcut().toString(QKeySequence::NativeText)));
    m_home->setToolTip(tr("Home (%1)").arg(m_home->shortcut().toString(QKeySequence::NativeText)));
    m_back->setEnabled(false);
    connect(this, &QTextBrowser::backwardAvailable, m_back, &QWidget::setEnabled);
    connect(m_back, &QPushButton::clicked, this, [this] { backward(); });
    connect(m_home, &QPushButton::clicked, this, [this] {
        if (on_home)
            on_home();
        else
            home();
    });
    // The buttons come before the page's links in the tab order.
    setTabOrder(m_back, m_home);
    setTabOrder(m_home, this);
    setViewportMargins(0, m_back->sizeHint().height() + 2 * kButtonGap, 0, 0);
}

void HelpView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    const int frame = frameWidth();
    const QSize back = m_back->sizeHint();
    const QSize home = m_home->sizeHint();
    m_back->setGeometry(frame + kButtonGap, frame + kButtonGap, back.width(), back.height());
    m_home->setGeometry(m_back->geometry().right() + 1 + kButtonGap, frame + kButtonGap, home.width(),
                        home.height());
}

} // namespace corvane
