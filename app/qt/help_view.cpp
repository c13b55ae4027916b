// A help pane with the way back: Back returns along the links followed, Home to the pane's own page.
#include "app/qt/help_view.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corvane {

namespace {
// Pixels around and between the two buttons. The top margin set in the constructor and the
// positions set in resizeEvent both use it, so the strip stays high enough for the buttons.
constexpr int kButtonGap = 2;
} // namespace

HelpView::HelpView(QWidget* parent)
    : QTextBrowser(parent), m_back(new QPushButton(tr("Back"), this)),
      m_home(new QPushButton(tr("Home"), this)) {
    m_back->setObjectName(QStringLiteral("HelpBack"));
    m_home->setObjectName(QStringLiteral("HelpHome"));
    m_back->setShortcut(QKeySequence::Back);
    m_home->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
    // Reads the shortcut back from the button, so the shortcuts must be set before the tooltips.
    m_back->setToolTip(tr("Back (%1)").arg(m_back->shortcut().toString(QKeySequence::NativeText)));
    m_home->setToolTip(tr("Home (%1)").arg(m_home->shortcut().toString(QKeySequence::NativeText)));
    // There is no history yet; from here on backwardAvailable switches the button.
    m_back->setEnabled(false);
    connect(this, &QTextBrowser::backwardAvailable, m_back, &QWidget::setEnabled);
    connect(m_back, &QPushButton::clicked, this, [this] { backward(); });
    // on_home is looked up at each click, so it may be set after construction; while it is empty,
    // the browser's own home() runs.
    connect(m_home, &QPushButton::clicked, this, [this] {
        if (on_home)
            on_home();
        else
            home();
    });
    // The buttons come before the page in the tab order.
    setTabOrder(m_back, m_home);
    setTabOrder(m_home, this);
    // Keeps the page clear of the buttons: with a button height of 24 the page starts 28 pixels
    // down.
    setViewportMargins(0, m_back->sizeHint().height() + 2 * kButtonGap, 0, 0);
    setTabChangesFocus(true);
    setAccessibleDescription(tr("Right and Left arrow keys move among the links; Enter follows a link."));
}

bool HelpView::focusNextPrevChild(bool next) {
    // Not from link to link: the whole page is one stop.
    return QWidget::focusNextPrevChild(next);
}

bool HelpView::select_link(bool next) {
    // The links of the page in the order of the text, each as its first and last position.
    struct Link {
        int start;
        // One past the link's last character.
        int end;
        QString href;
    };
    std::vector<Link> links;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isAnchor()) continue;
            const QString href = fragment.charFormat().anchorHref();
            // An anchor without an address is only a jump target, not a link.
            if (href.isEmpty()) continue;
            const int start = fragment.position();
            const int end = start + fragment.length();
            // A change of format inside a link splits it into fragments: 10 to 14 and 14 to 20
            // with one address become a single link, 10 to 20.
            if (!links.empty() && links.back().end == start && links.back().href == href)
                links.back().end = end;
            else
                links.push_back({start, end, href});
        }
    }
    const QTextCursor cursor = textCursor();
    const Link* chosen = nullptr;
    if (next) {
        for (const Link& link : links)
            if (link.start >= cursor.selectionEnd() &&
                !(cursor.hasSelection() && link.start == cursor.selectionStart())) {
                chosen = &link;
                break;
            }
    } else {
        // Searching from the end finds the nearest link before the selection; the selected link
        // itself ends after selectionStart and is passed over.
        for (auto it = links.rbegin(); it != links.rend(); ++it)
            if (it->end <= cursor.selectionStart()) {
                chosen = &*it;
                break;
            }
    }
    // At the last or first link the selection stays as it was.
    if (!chosen) return false;
    QTextCursor link(document());
    link.setPosition(chosen->start);
    link.setPosition(chosen->end, QTextCursor::KeepAnchor);
    setTextCursor(link);
    ensureCursorVisible();
    return true;
}

void HelpView::keyPressEvent(QKeyEvent* event) {
    // Keys of the numeric keypad carry KeypadModifier, which must not count as a modifier here.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left)) {
        select_link(event->key() == Qt::Key_Right);
        // The arrow is used up even when no further link was found.
        return;
    }
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        textCursor().hasSelection()) {
        QTextCursor at = textCursor();
        // charFormat() describes the character before the cursor, so one step in gives the format
        // of the first selected character.
        at.setPosition(at.selectionStart() + 1);
        const QString href = at.charFormat().anchorHref();
        if (!href.isEmpty()) {
            // As a click on the link does: the address taken from the page shown.
            emit anchorClicked(source().resolved(QUrl(href)));
            return;
        }
    }
    QTextBrowser::keyPressEvent(event);
}

void HelpView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    const int frame = frameWidth();
    const QSize back = m_back->sizeHint();
    const QSize home = m_home->sizeHint();
    // The buttons are children of the view, not of its scrolled viewport, so they are placed by
    // hand and stay put while the page scrolls.
    m_back->setGeometry(frame + kButtonGap, frame + kButtonGap, back.width(), back.height());
    // right() is the last pixel inside: with a frame of 1 and Back 80 wide, Back covers 3 to 82
    // and Home starts at 85.
    m_home->setGeometry(m_back->geometry().right() + 1 + kButtonGap, frame + kButtonGap, home.width(),
                        home.height());
}

} // namespace corvane
