// The program's window: construction from the control table, placement, the tab control, the
// close button and the guard around every forwarded user action.
#include "app/qt/main_window.h"

#include "app/qt/fitting_captions.h"
#include "app/qt/help_view.h"
#include "app/qt/model_list_widget.h"
#include "app/qt/model_tab_widget.h"
#include "app/qt/window_layout.h"
#include "base/number_text.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace corvane {

namespace {
// Page contents start below the tab strip at a top of 570 twips; they start a few pixels below the
// top of a Qt tab page.
constexpr int kPageTopTwips = 570;
constexpr int kPageTopMargin = 4;
// The tab control's place on the window.
constexpr int kTabTopTwips = 240;
constexpr int kTabWidthTwips = 11400;
constexpr int kTabHeightTwips = 9015;
} // namespace

MainWindow::MainWindow(Form1& form, QWidget* parent) : QWidget(parent), m_form(form) {
    // The screen-reader interfaces of the window's widgets come from this window's factory: it is in
    // place before any of them is asked for (a title or name set below already asks for one).
    install_accessible_names();
    procedures.list5_start_drag = [this] { return m_form.List5_OLEStartDrag(); };
    procedures.list6_drop = [this](const std::string& text) { m_form.List6_OLEDragDrop(text); };
    procedures.list6_double_click = [this] { m_form.List6_DblClick(); };
    procedures.list6_key_up = [this](int key, int shift) { m_form.List6_KeyUp(key, shift); };
    procedures.user_name_got_focus = [this] { m_form.UserName_GotFocus(); };
    procedures.password_got_focus = [this] { m_form.Password_GotFocus(); };

    QFont font(QStringLiteral("Sans Serif"), 8);
    setFont(font);
    setWindowTitle(QString::fromStdString(m_form.Caption));
    // While a request made from the window runs, the pointer is busy and the title says what for.
    m_form.on_waiting_change = [this] {
        if (m_form.WaitingFor.empty()) {
            if (m_busy_cursor) QGuiApplication::restoreOverrideCursor();
            m_busy_cursor = false;
            setWindowTitle(QString::fromStdString(m_form.Caption));
            return;
        }
        if (!m_busy_cursor) QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        m_busy_cursor = true;
        setWindowTitle(QString::fromStdString(m_form.Caption + " - waiting for " + m_form.WaitingFor));
    };
    setAccessibleName(QString::fromStdString(m_form.Caption));
    build();
}

MainWindow::~MainWindow() {
    m_form.on_waiting_change = nullptr;
    if (m_busy_cursor) QGuiApplication::restoreOverrideCursor();
    for (Control* control : m_form.all_controls())
        control->on_view_change = nullptr;
    m_form.SSTab1.on_view_change = nullptr;
    // The widgets go after this window's own part: a box that loses its focus as they are hidden
    // (editingFinished) must not reach a window that is no longer there.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
}

QWidget* MainWindow::widget(const std::string& name) const {
    auto it = m_by_name.find(name);
    return it == m_by_name.end() ? nullptr : it->second;
}

void MainWindow::build() {
    const QFont font = this->font();
    // The version line above the tab control; below it the tab control takes the rest of the window.
    // Each page's controls lie on a canvas of the layout's size, inside a scroll area of the page's
    // own: a page that does not fit scrolls below the tab bar, and the bar stays in view.
    m_header = new QWidget(this);
    m_header->setFixedHeight(pixels(kTabTopTwips));
    m_tabs = new ModelTabWidget(this);
    m_tabs->row_bar()->set_base_point_size(font.pointSizeF());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_tabs, 1);
    for (int index = 0; index < m_form.SSTab1.page_count(); ++index) {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        // The page is no stop of the Tab key; it still scrolls to the control that takes the focus.
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidgetResizable(false);
        auto* page = new QWidget;
        page->setProperty(kPageProperty, index);
        scroll->setWidget(page);
        m_pages.push_back(page);
        m_page_scrolls.push_back(scroll);
        m_tabs->addTab(scroll, QString::fromStdString(m_form.SSTab1.page(index).caption));
    }
    m_tabs->resize(pixels(kTabWidthTwips), pixels(kTabHeightTwips));

    // The table lists every frame before the controls it holds.
    for (Control* control : m_form.all_controls()) {
        QWidget* parent = m_header;
        // A control of a borderless panel lies over the panel, in the frame around it.
        Control* frame = m_form.find_control(control->parent());
        if (!control->parent().empty() && !frame)
            throw std::logic_error("control " + control->name() + " comes before its frame " + control->parent());
        while (frame && is_panel(*frame) && !frame->parent().empty())
            frame = m_form.find_control(frame->parent());
        if (frame && !is_panel(*frame)) {
            auto it = m_widgets.find(frame);
            if (it == m_widgets.end())
                throw std::logic_error("control " + control->name() + " comes before its frame " +
                                       control->parent());
            parent = it->second;
        } else if (control->page() >= 0) {
            parent = m_pages.at(static_cast<std::size_t>(control->page()));
        }
        QWidget* widget = create_widget(*control, parent);
        widget->setObjectName(QString::fromStdString(control->name()));
        m_widgets[control] = widget;
        m_by_name[control->name()] = widget;
        connect_user_actions(*control, widget);
        control->on_view_change = [this](Control& changed) { show_state(changed); };
        show_state(*control);
    }
    connect_lists();
    m_form.SSTab1.on_view_change = [this] { show_tabs(); };
    show_tabs();
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0) guarded("SSTab1", [this, index] { m_form.SSTab1.select(index); });
        // The focus starts at the page's first control, unless the user goes along the tabs
        // themselves with the keys.
        if (!m_tabs->tabBar()->hasFocus())
            if (QWidget* first = first_stop(index)) first->setFocus(Qt::TabFocusReason);
        // A help pane that followed a link shows its own page again when its tab is chosen.
        if (index >= 0 && static_cast<std::size_t>(index) < m_pages.size())
            for (HelpView* view : m_pages[static_cast<std::size_t>(index)]->findChildren<HelpView*>())
                if (!view->property("page_shown").isValid() && view->on_home) view->on_home();
    });
    assign_mnemonics();
    group_options();
    order_focus();
    name_inputs();
    m_named = true;
    size_window();
    // A launcher refused while this window holds the installation leaves a request; it is looked
    // for every two seconds.
    auto* requests = new QTimer(this);
    connect(requests, &QTimer::timeout, this,
            [this] { guarded("CheckRunRequests", [this] { m_form.CheckRunRequests(); }); });
    requests->start(2000);
}

void MainWindow::size_window() {
    // Each page's canvas holds its lowest and rightmost control; the window is made large enough for
    // the largest page below the tab bar.
    QSize largest(pixels(11370), 0);
    for (std::size_t index = 0; index < m_pages.size(); ++index) {
        QSize extent(0, 0);
        for (QWidget* child : m_pages[index]->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            extent = extent.expandedTo(QSize(child->geometry().right() + 1, child->geometry().bottom() + 1));
        extent += QSize(kPageTopMargin, kPageTopMargin);
        m_pages[index]->setFixedSize(extent);
        largest = largest.expandedTo(extent);
    }
    for (QScrollArea* scroll : m_page_scrolls)
        scroll->widget()->setFixedSize(scroll->widget()->size().expandedTo(largest));
    m_header->setMinimumWidth(0);
    fit_to_screen(QGuiApplication::primaryScreen());
}

QSize MainWindow::whole_size() const {
    // The tab control round the largest page: its bar and the frame the style draws round a page.
    const QSize page = m_pages.empty() ? QSize() : m_pages.front()->size();
    const QSize whole = page + m_tabs->chrome();
    return QSize(std::max(pixels(kTabWidthTwips), whole.width()), m_header->height() + whole.height());
}

std::vector<QWidget*> MainWindow::accessible_parts() const {
    std::vector<QWidget*> parts;
    if (QWidget* version = widget("DisplayVersionNum"); version && !version->isHidden()) parts.push_back(version);
    parts.push_back(m_tabs->tabBar());
    const int shown = m_tabs->currentIndex();
    if (shown >= 0 && static_cast<std::size_t>(shown) < m_pages.size())
        parts.push_back(m_pages[static_cast<std::size_t>(shown)]);
    return parts;
}

bool MainWindow::scrolls() const {
    for (QScrollArea* scroll : m_page_scrolls) {
        const QSize shown = scroll->viewport()->size();
        const QSize page = scroll->widget()->size();
        if (scroll->isVisible() && (page.width() > shown.width() || page.height() > shown.height()))
            return true;
    }
    return false;
}

void MainWindow::fit_to_screen(QScreen* screen) {
    const QSize whole = whole_size();
    setMinimumSize(QSize(std::min(whole.width(), 320), std::min(whole.height(), 240)));
    if (!screen) {
        resize(whole);
        return;
    }
    // The window manager's frame is known only once the window is shown; until then a title bar and
    // borders of common size are allowed for.
    QSize frame = frameGeometry().size() - geometry().size();
    if (!isVisible() || frame.isEmpty()) frame = QSize(2 * kFrameBorder, kTitleBarReserve + kFrameBorder);
    const QSize room = screen->availableGeometry().size() - frame;
    // Too large for the screen: as large as the screen allows, the pages scrolling inside themselves.
    resize(whole.boundedTo(room));
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The focus starts at the first control of the page shown.
    if (!focusWidget())
        if (QWidget* first = first_stop(m_tabs->currentIndex())) first->setFocus(Qt::TabFocusReason);
    // With the real frame known, the size is checked once more, and the window kept on the screen.
    QScreen* shown_on = screen() ? screen() : QGuiApplication::primaryScreen();
    fit_to_screen(shown_on);
    if (shown_on) {
        QRect area = shown_on->availableGeometry();
        QRect frame = frameGeometry();
        QPoint top_left = frame.topLeft();
        top_left.setX(
            std::clamp(top_left.x(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
        top_left.setY(
            std::clamp(top_left.y(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
        if (top_left != frame.topLeft()) move(top_left);
    }
}

void MainWindow::scroll_to(QWidget* widget) {
    for (QScrollArea* scroll : m_page_scrolls)
        if (widget && scroll->widget()->isAncestorOf(widget)) scroll->ensureWidgetVisible(widget, 8, 8);
}

void MainWindow::place(const Control& control, QWidget* widget) const {
    Place p = window_place(control);
    // A control of a borderless panel is placed in the frame around the panel.
    std::string frame = control.parent();
    for (const Control* panel = m_form.find_control(frame); panel && is_panel(*panel);
         panel = m_form.find_control(frame)) {
        const Place under = window_place(*panel);
        p.left += under.left;
        p.top += under.top;
        frame = panel->parent();
    }
    int left = pixels(p.left);
    int top = pixels(p.top);
    if (frame.empty() && control.page() >= 0) top = top - pixels(kPageTopTwips) + kPageTopMargin;
    int width = std::max(1, pixels(p.width));
    // A one-line label may run past its place rather than lose the end of its text.
    if (control.kind() == ControlKind::Label && !static_cast<QLabel*>(widget)->wordWrap())
        width = std::max(width, widget->sizeHint().width());
    widget->setGeometry(left, top, width, std::max(1, pixels(p.height)));
    if (control.kind() == ControlKind::CheckBox || control.kind() == ControlKind::OptionButton)
        fit_caption_font(static_cast<QAbstractButton*>(widget), font().pointSizeF());
}

void MainWindow::show_tabs() {
    const TabControl& tabs = m_form.SSTab1;
    QSignalBlocker block(m_tabs);
    for (int index = 0; index < tabs.page_count() && index < m_tabs->count(); ++index) {
        m_tabs->setTabVisible(index, tabs.page(index).visible);
        m_tabs->setTabEnabled(index, tabs.page(index).enabled);
    }
    m_tabs->row_bar()->set_tabs_per_row(tabs.tabs_per_row());
    m_tabs->row_bar()->fit_captions();
    if (tabs.selected() < m_tabs->count()) m_tabs->setCurrentIndex(tabs.selected());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    std::int16_t cancel = 0;
    bool answered = false; // an error before the question is answered keeps the window open
    guarded("Form_Unload", [this, &cancel, &answered] {
        m_form.Form_Unload(cancel);
        answered = true;
    });
    if (!answered || cancel != 0)
        event->ignore();
    else
        event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusIn || (watched != m_user_name && watched != m_password))
        return QWidget::eventFilter(watched, event);
    // The box takes the focus first (Qt selects all on a tab); then the form's procedure decides the
    // selection, which is shown afterwards.
    static_cast<QObject*>(watched)->event(event);
    bool user_name = watched == m_user_name;
    guarded(user_name ? "UserName_GotFocus" : "Password_GotFocus",
            user_name ? procedures.user_name_got_focus : procedures.password_got_focus);
    const TextBox& box = user_name ? m_form.UserName : m_form.Password;
    auto* edit = static_cast<QLineEdit*>(watched);
    if (box.sel_length() > 0)
        edit->setSelection(box.sel_start(), box.sel_length());
    else
        edit->setCursorPosition(box.sel_start());
    return true;
}

void MainWindow::guarded(const std::string& what, const std::function<void()>& action) {
    try {
        if (action) action();
    } catch (const AppError& e) {
        // The user learns that the action failed, and why.
        m_form.ReportActionError(what, e.number(), e.description());
    } catch (const std::exception& e) {
        m_form.ReportActionError(what, 0, e.what());
    }
    // Clicks made while the action waited for the data server run now, after it.
    if (m_form.WaitingFor.empty() && !m_form.ClicksWaiting.empty()) m_form.RunWaitingClicks();
}

void MainWindow::run_pending_leave() {
    std::function<void()> leave;
    leave.swap(m_pending_leave);
    if (leave) leave();
}

std::string MainWindow::guarded_text(const std::string& what, const std::function<std::string()>& action) {
    std::string text;
    guarded(what, [&] {
        if (action) text = action();
    });
    return text;
}

} // namespace corvane
