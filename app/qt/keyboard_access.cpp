// Keyboard and screen-reader access to the window: the mnemonics of tabs and buttons, the tab order
// of the rows of price file choices, and the accessible name of every input.
#include "app/qt/main_window.h"

#include "app/qt/help_view.h"
#include "app/qt/model_tab_widget.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

#include <algorithm>
#include <functional>
#include <map>
#include <cctype>

namespace corvane {

namespace {

// The letter the caption already marks with "&", or a null character.
QChar marked_letter(const QString& caption) {
    for (int i = 0; i + 1 < caption.size(); ++i)
        if (caption[i] == QLatin1Char('&') && caption[i + 1] != QLatin1Char('&'))
            return caption[i + 1].toLower();
    return {};
}

// A letter of the caption that no other control of its page uses: the first letter of a word if one
// is free, else any letter.
QChar free_letter(const QString& caption, QSet<QChar>& used) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < caption.size(); ++i) {
            QChar c = caption[i].toLower();
            bool word_start = i == 0 || !caption[i - 1].isLetterOrNumber();
            if (!c.isLetterOrNumber() || c.unicode() > 127 || (pass == 0 && !word_start) || used.contains(c))
                continue;
            used.insert(c);
            return c;
        }
    }
    return {};
}

// Words joined in one name ("UserName") read apart.
std::string spoken(const std::string& caption) {
    std::string text;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(caption[i]);
        if (i > 0 && std::isupper(c) && std::islower(static_cast<unsigned char>(caption[i - 1]))) text += ' ';
        text += caption[i];
    }
    return text;
}

// Names for inputs that have neither a caption nor a label of their own beside them.
std::string own_name(const std::string& name) {
    static const std::pair<const char*, const char*> names[] = {
        {"WebBrowser1", "Introduction"},
        {"WebBrowser2", "Help"},
        {"ImplementSpecialFunctions", "Implement Special Functions"},
        {"GenerateLogFile", "Generate Log File"},
        {"DownloadCompleteMessageYes", "Yes"},
        {"DownloadCompleteMessageNo", "No"},
        {"SystemMessagesYes", "Yes"},
        {"SystemMessagesNo", "No"},
        {"Text5", "Symbol or part of a name"},
        {"MaxFilenameLength", "File name length"},
        {"RunWithList1", "With List 1"},
        {"RunWithList2", "With List 2"},
        {"RunWithList3", "With List 3"},
        {"RunWithList4", "With List 4"},
        {"RunWithList5", "With List 5"},
        {"RunWithAllDaily", "With All Daily"},
        {"RunWithAllPeriods", "With All Periods"},
    };
    for (const auto& [control, text] : names)
        if (name == control) return text;
    // The custom price files: a switch and six column choices per file.
    if (name.rfind("UserDefFile", 0) == 0) return "Custom Price File " + name.substr(11);
    if (name.size() == 10 && name.rfind("Stat", 0) == 0 && name.compare(5, 4, "File") == 0)
        return std::string("Custom Price File ") + name[9] + ", Column " + name[4];
    return {};
}

// Qt's own interface of a choice list gives its text as its name on this platform, so that 18 lists
// would all be heard as "Select One": the choice lists of the window name themselves instead and give
// their text as their value.
class NamedComboBox : public QAccessibleWidget {
  public:
    explicit NamedComboBox(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}
    QString text(QAccessible::Text t) const override {
        auto* combo = static_cast<QComboBox*>(widget());
        if (t == QAccessible::Name && !combo->accessibleName().isEmpty()) return combo->accessibleName();
        if (t == QAccessible::Value) return combo->currentText();
        return QAccessibleWidget::text(t);
    }
};

// A caption as it is heard: without the "&" of its shortcut letter and without padding blanks.
QString heard_text(QString caption) {
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return caption.simplified();
}

MainWindow* window_of(const QWidget* widget) { return qobject_cast<MainWindow*>(widget->window()); }

void order_parts(std::vector<QWidget*> parts, std::vector<QWidget*>& order);

// The parts of a page or a frame that a screen reader finds: the widgets shown on it, without the
// borderless panels behind some of them, in reading order.
std::vector<QWidget*> shown_parts(const QWidget* container) {
    std::vector<QWidget*> parts;
    for (QObject* child : container->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow() || widget->isHidden() ||
            widget->property(MainWindow::kPanelProperty).toBool())
            continue;
        parts.push_back(widget);
    }
    std::vector<QWidget*> ordered;
    order_parts(parts, ordered);
    return ordered;
}

// A part of the window whose children are the widgets it names, and whose parent is given: the
// window with its version line, tab bar and shown page; a page; a captioned frame.
class WindowPart : public QAccessibleWidget {
  public:
    WindowPart(QWidget* widget, QAccessible::Role role, std::function<std::vector<QWidget*>()> parts,
               std::function<QObject*()> parent, std::function<QString()> name)
        : QAccessibleWidget(widget, role), m_parts(std::move(parts)), m_parent(std::move(parent)),
          m_name(std::move(name)) {}
    int childCount() const override { return static_cast<int>(m_parts().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<QWidget*> parts = m_parts();
        if (index < 0 || static_cast<std::size_t>(index) >= parts.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(parts[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        const std::vector<QWidget*> parts = m_parts();
        auto it = std::find(parts.begin(), parts.end(), child->object());
        return it == parts.end() ? -1 : static_cast<int>(it - parts.begin());
    }
    QAccessibleInterface* parent() const override {
        QObject* up = m_parent ? m_parent() : nullptr;
        return up ? QAccessible::queryAccessibleInterface(up) : QAccessibleWidget::parent();
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && m_name) return m_name();
        return QAccessibleWidget::text(t);
    }

  private:
    std::function<std::vector<QWidget*>()> m_parts;
    std::function<QObject*()> m_parent;
    std::function<QString()> m_name;
};

// One tab of the tab bar.
class TabPart : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    TabPart(QTabBar* bar, int index) : m_bar(bar), m_index(index) {}
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_bar); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? heard_text(m_bar->tabText(m_index)) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect tab = m_bar->tabRect(m_index);
        return QRect(m_bar->mapToGlobal(tab.topLeft()), tab.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) return state;
        state.selectable = true;
        state.focusable = true;
        state.selected = m_bar->currentIndex() == m_index;
        state.focused = state.selected && m_bar->hasFocus();
        state.disabled = !m_bar->isTabEnabled(m_index);
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction() && isValid() && m_bar->isTabEnabled(m_index)) m_bar->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    int index() const { return m_index; }

  private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

// The tab bar: one tab for each tab that is shown (a hidden page's tab is not there).
class TabListPart : public QAccessibleWidget {
  public:
    explicit TabListPart(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    ~TabListPart() override {
        for (auto& [index, id] : m_ids)
            QAccessible::deleteAccessibleInterface(id);
    }
    TabListPart(const TabListPart&) = delete;
    TabListPart& operator=(const TabListPart&) = delete;
    int childCount() const override { return static_cast<int>(shown().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<int> tabs = shown();
        if (index < 0 || static_cast<std::size_t>(index) >= tabs.size()) return nullptr;
        const int tab = tabs[static_cast<std::size_t>(index)];
        auto it = m_ids.find(tab);
        if (it == m_ids.end())
            it = m_ids.emplace(tab, QAccessible::registerAccessibleInterface(new TabPart(bar(), tab))).first;
        return QAccessible::accessibleInterface(it->second);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || child->role() != QAccessible::PageTab || child->parent() != this) return -1;
        const std::vector<int> tabs = shown();
        auto it = std::find(tabs.begin(), tabs.end(), static_cast<const TabPart*>(child)->index());
        return it == tabs.end() ? -1 : static_cast<int>(it - tabs.begin());
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(bar()->window());
    }

  private:
    QTabBar* bar() const { return static_cast<QTabBar*>(widget()); }
    std::vector<int> shown() const {
        std::vector<int> tabs;
        for (int tab = 0; tab < bar()->count(); ++tab)
            if (bar()->isTabVisible(tab)) tabs.push_back(tab);
        return tabs;
    }
    mutable std::map<int, QAccessible::Id> m_ids;
};

// The version line lies in the strip above the tab control; it is heard as a part of the window.
class WindowLine : public QAccessibleWidget {
  public:
    explicit WindowLine(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return heard_text(static_cast<QLabel*>(widget())->text());
        return QAccessibleWidget::text(t);
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(widget()->window());
    }
};

QAccessibleInterface* window_interfaces(const QString& class_name, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // The window itself is a frame, named by its caption (not an unnamed filler); its parts are the
    // version line, the tab bar and the page shown.
    if (auto* window = qobject_cast<MainWindow*>(widget))
        return new WindowPart(
            window, QAccessible::Window, [window] { return window->accessible_parts(); }, nullptr,
            [window] { return window->accessibleName(); });
    MainWindow* window = window_of(widget);
    if (!window) return nullptr;
    if (auto* bar = qobject_cast<QTabBar*>(widget); bar && bar == window->tabs()->tabBar())
        return new TabListPart(bar);
    if (widget->objectName() == QLatin1String("DisplayVersionNum")) return new WindowLine(static_cast<QLabel*>(widget));
    // A page is heard by its tab's caption, as a part of the window.
    if (const QVariant page = widget->property(MainWindow::kPageProperty); page.isValid()) {
        const int index = page.toInt();
        return new WindowPart(
            widget, QAccessible::PropertyPage, [widget] { return shown_parts(widget); },
            [window] { return window; }, [window, index] { return heard_text(window->tabs()->tabText(index)); });
    }
    // A captioned frame is a grouping named by its caption.
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return new WindowPart(
            group, QAccessible::Grouping, [group] { return shown_parts(group); }, nullptr,
            [group] { return heard_text(group->title()); });
    if (class_name != QLatin1String("QComboBox")) return nullptr;
    return new NamedComboBox(static_cast<QComboBox*>(widget));
}

// The arrow keys move among the options of a group in reading order, row by row, and round from
// the last to the first; the option reached is chosen, as a click on it would.
class OptionArrows : public QObject {
  public:
    explicit OptionArrows(QButtonGroup* group) : QObject(group), m_group(group) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        int step = 0;
        if (key->key() == Qt::Key_Right || key->key() == Qt::Key_Down) step = 1;
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Up) step = -1;
        if (step == 0 || key->modifiers() & ~Qt::KeypadModifier) return false;
        std::vector<QAbstractButton*> shown;
        for (QAbstractButton* button : m_group->buttons())
            if (button->isVisible() && button->isEnabled()) shown.push_back(button);
        // Options whose tops lie within half a height of each other are one row, read left to right.
        auto at = [](const QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)); };
        std::stable_sort(shown.begin(), shown.end(),
                         [&](const QWidget* a, const QWidget* b) { return at(a).y() < at(b).y(); });
        std::vector<std::pair<int, QAbstractButton*>> rows; // row number, option
        int row = 0;
        int row_top = shown.empty() ? 0 : at(shown.front()).y();
        for (QAbstractButton* button : shown) {
            if (at(button).y() - row_top > button->height() / 2) {
                ++row;
                row_top = at(button).y();
            }
            rows.emplace_back(row, button);
        }
        std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : at(a.second).x() < at(b.second).x();
        });
        for (std::size_t i = 0; i < rows.size(); ++i)
            shown[i] = rows[i].second;
        auto it = std::find(shown.begin(), shown.end(), watched);
        if (it == shown.end()) return false;
        const auto count = static_cast<std::ptrdiff_t>(shown.size());
        const std::ptrdiff_t next = ((it - shown.begin()) + step + count) % count;
        QAbstractButton* target = shown[static_cast<std::size_t>(next)];
        target->setFocus(Qt::TabFocusReason);
        if (!target->isChecked()) target->click();
        return true;
    }

  private:
    QButtonGroup* m_group;
};

bool overlaps(int a_start, int a_length, int b_start, int b_length) {
    return a_start < b_start + b_length && b_start < a_start + a_length;
}

} // namespace

QString MainWindow::with_mnemonic(const Control& control, const std::string& caption) const {
    QString text = QString::fromStdString(caption);
    auto it = m_mnemonics.find(&control);
    if (it == m_mnemonics.end() || text.contains(QLatin1Char('&'))) return text;
    for (int i = 0; i < text.size(); ++i)
        if (text[i].toLower() == it->second) return text.insert(i, QLatin1Char('&'));
    return text;
}

void MainWindow::assign_mnemonics() {
    // The tabs are reached from every page: their letters are taken first, on every page.
    QSet<QChar> tab_letters;
    for (int index = 0; index < m_tabs->count(); ++index) {
        QChar marked = marked_letter(m_tabs->tabText(index));
        if (!marked.isNull()) tab_letters.insert(marked);
    }
    for (int index = 0; index < m_tabs->count(); ++index) {
        QString caption = m_tabs->tabText(index);
        if (!marked_letter(caption).isNull()) continue;
        QChar letter = free_letter(caption, tab_letters);
        if (letter.isNull()) continue;
        int at = static_cast<int>(caption.indexOf(letter, 0, Qt::CaseInsensitive));
        m_tabs->setTabText(index, caption.insert(at, QLatin1Char('&')));
    }
    // Then, page by page: Exit takes the same letter on every page; the buttons, in the order of the
    // table (hidden buttons take none); the check boxes and options; last the labels of the fields
    // beside or above them, which lead to their field.
    const QChar exit_letter = QLatin1Char('x');
    for (int page = 0; page < m_tabs->count(); ++page) {
        QSet<QChar> used = tab_letters;
        std::vector<Control*> marked;
        auto take = [&](Control* control, QChar letter) {
            if (letter.isNull()) return;
            m_mnemonics[control] = letter;
            marked.push_back(control);
        };
        for (Control* control : m_form.all_controls())
            if (control->kind() == ControlKind::Button && control->page() == page && control->visible() &&
                control->caption() == "Exit" && !used.contains(exit_letter)) {
                used.insert(exit_letter);
                take(control, exit_letter);
            }
        for (ControlKind kind : {ControlKind::Button, ControlKind::CheckBox, ControlKind::OptionButton}) {
            for (Control* control : m_form.all_controls()) {
                if (control->kind() != kind || control->page() != page || m_mnemonics.count(control))
                    continue;
                if (kind == ControlKind::Button && !control->visible()) continue;
                take(control, free_letter(QString::fromStdString(control->caption()), used));
            }
        }
        for (Control* control : m_form.all_controls()) {
            if (control->page() != page || !control->caption().empty() ||
                (control->kind() != ControlKind::TextBox && control->kind() != ControlKind::ComboBox &&
                 control->kind() != ControlKind::ListBox))
                continue;
            const Control* label = field_label(*control);
            if (!label || m_mnemonics.count(label)) continue;
            QChar letter = free_letter(QString::fromStdString(label->caption()), used);
            if (letter.isNull()) continue;
            auto* shown = qobject_cast<QLabel*>(m_widgets.at(label));
            if (!shown) continue;
            shown->setBuddy(m_widgets.at(control));
            take(const_cast<Control*>(label), letter);
        }
        for (Control* control : marked)
            show_state(*control);
    }
}

void MainWindow::group_options() {
    // The options of a captioned frame are one group, those in borderless panels inside it included
    // (the data vendors), so that the arrow keys move among all of them.
    std::map<std::pair<int, std::string>, std::vector<Control*>> groups;
    for (Control* control : m_form.all_controls()) {
        if (control->kind() != ControlKind::OptionButton) continue;
        std::string frame = control->parent();
        for (const Control* up = m_form.find_control(frame);
             up && up->caption().empty() && !up->parent().empty(); up = m_form.find_control(up->parent()))
            frame = up->parent();
        groups[{control->page(), frame}].push_back(control);
    }
    for (auto& [key, options] : groups) {
        if (options.size() < 2) continue;
        auto* group = new QButtonGroup(this);
        auto* arrows = new OptionArrows(group);
        for (Control* option : options) {
            auto* button = static_cast<QAbstractButton*>(m_widgets.at(option));
            group->addButton(button);
            button->installEventFilter(arrows);
        }
    }
}

namespace {

// The widgets of a page or frame that the Tab key stops at, in reading order. The parts are cut
// into bands at the gaps that run across all of them, top to bottom; a band that no such gap cuts is
// cut into columns, left to right; each band or column in turn likewise. Parts that no gap parts are
// read by their tops, then their lefts. A frame is read whole where it lies, a help pane as its
// buttons and then its page.
std::vector<QWidget*> reading_order(const QWidget* container);

bool takes_tab(const QWidget* widget) { return (widget->focusPolicy() & Qt::TabFocus) != 0; }

std::vector<QWidget*> stops_of(QWidget* part) {
    if (qobject_cast<QGroupBox*>(part)) return reading_order(part);
    if (auto* help = qobject_cast<HelpView*>(part))
        return {static_cast<QWidget*>(help->back_button()), static_cast<QWidget*>(help->home_button()), help};
    if (takes_tab(part)) return {part};
    return {};
}

void order_parts(std::vector<QWidget*> parts, std::vector<QWidget*>& order) {
    if (parts.empty()) return;
    for (bool across : {true, false}) {
        // Bands (across) or columns: sorted by where they begin, cut where none of the parts before
        // reaches past the start of the next.
        auto begin = [across](const QWidget* w) { return across ? w->geometry().top() : w->geometry().left(); };
        auto end = [across](const QWidget* w) {
            return across ? w->geometry().bottom() + 1 : w->geometry().right() + 1;
        };
        std::stable_sort(parts.begin(), parts.end(),
                         [&](const QWidget* a, const QWidget* b) { return begin(a) < begin(b); });
        std::vector<std::vector<QWidget*>> pieces(1);
        int reach = end(parts.front());
        pieces.back().push_back(parts.front());
        for (std::size_t i = 1; i < parts.size(); ++i) {
            if (begin(parts[i]) >= reach) pieces.emplace_back();
            pieces.back().push_back(parts[i]);
            reach = std::max(reach, end(parts[i]));
        }
        if (pieces.size() < 2) continue;
        for (std::vector<QWidget*>& piece : pieces)
            order_parts(std::move(piece), order);
        return;
    }
    std::stable_sort(parts.begin(), parts.end(), [](const QWidget* a, const QWidget* b) {
        const QRect pa = a->geometry();
        const QRect pb = b->geometry();
        return pa.top() != pb.top() ? pa.top() < pb.top() : pa.left() < pb.left();
    });
    order.insert(order.end(), parts.begin(), parts.end());
}

std::vector<QWidget*> reading_order(const QWidget* container) {
    // A borderless panel is read as one part: the controls that lie over it, in their own order.
    std::vector<QWidget*> panels;
    std::vector<QWidget*> parts;
    for (QObject* child : container->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow()) continue;
        if (widget->property(MainWindow::kPanelProperty).toBool())
            panels.push_back(widget);
        else if (!stops_of(widget).empty())
            parts.push_back(widget);
    }
    std::map<QWidget*, std::vector<QWidget*>> over;
    std::vector<QWidget*> loose;
    for (QWidget* part : parts) {
        QWidget* under = nullptr;
        for (QWidget* panel : panels)
            if (panel->geometry().contains(part->geometry().center()) &&
                (!under || under->geometry().contains(panel->geometry())))
                under = panel;
        if (under)
            over[under].push_back(part);
        else
            loose.push_back(part);
    }
    for (const auto& [panel, members] : over)
        loose.push_back(panel);
    std::vector<QWidget*> ordered;
    order_parts(loose, ordered);
    std::vector<QWidget*> stops;
    for (QWidget* part : ordered) {
        std::vector<QWidget*> members{part};
        if (auto it = over.find(part); it != over.end()) {
            members.clear();
            order_parts(it->second, members);
        }
        for (QWidget* member : members)
            for (QWidget* stop : stops_of(member))
                stops.push_back(stop);
    }
    return stops;
}

} // namespace

void MainWindow::order_focus() {
    // The tab bar, then each page's controls in reading order (frames read whole where they lie).
    std::vector<QWidget*> chain{m_tabs->tabBar()};
    for (QWidget* page : m_pages) {
        const std::vector<QWidget*> stops = reading_order(page);
        chain.insert(chain.end(), stops.begin(), stops.end());
    }
    for (std::size_t i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

QWidget* MainWindow::first_stop(int page) const {
    if (page < 0 || static_cast<std::size_t>(page) >= m_pages.size()) return nullptr;
    for (QWidget* stop : reading_order(m_pages[static_cast<std::size_t>(page)]))
        if (stop->isVisible() && stop->isEnabled()) return stop;
    return nullptr;
}

const Control* MainWindow::field_label(const Control& control) const {
    // The label beside it on the left, else the one above it.
    const Place here = control.place();
    const Control* left = nullptr;
    const Control* above = nullptr;
    for (Control* other : m_form.all_controls()) {
        if (other->kind() != ControlKind::Label || other->parent() != control.parent() ||
            other->page() != control.page() || other->caption().empty())
            continue;
        const Place p = other->place();
        const int middle = p.top + p.height / 2;
        if (p.left < here.left && middle >= here.top && middle <= here.top + here.height &&
            (!left || p.left > left->place().left))
            left = other;
        if (p.top < here.top && here.top - (p.top + p.height) < 300 &&
            overlaps(p.left, p.width, here.left, here.width) && (!above || p.top > above->place().top))
            above = other;
    }
    return left ? left : above;
}

std::string MainWindow::accessible_caption(const Control& control) const {
    std::string caption = control.caption();
    for (char& c : caption)
        if (c == '\n') c = ' ';
    if (caption.empty()) caption = own_name(control.name());
    if (caption.empty()) {
        const Control* label = field_label(control);
        if (label) caption = spoken(label->caption());
    }
    return QString::fromStdString(caption).simplified().toStdString();
}

void MainWindow::show_accessible_name(const Control& control, QWidget* widget) {
    if (control.kind() == ControlKind::Frame || control.kind() == ControlKind::Table ||
        control.kind() == ControlKind::Chart)
        return;
    // A label is heard by its text, without the blanks that set its words apart on the screen.
    if (control.kind() == ControlKind::Label) {
        const QString heard = heard_text(QString::fromStdString(control.caption()));
        if (widget->accessibleName() != heard) widget->setAccessibleName(heard);
        return;
    }
    // A control is heard by what it shows (its caption as it stands now), or by its label.
    const QString heard = QString::fromStdString(accessible_caption(control));
    if (widget->accessibleName() != heard) widget->setAccessibleName(heard);
    // The edit line of a choice list takes the focus: it carries the list's name too.
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
        combo->lineEdit()->setAccessibleName(heard);
}

void MainWindow::name_inputs() {
    // The frame a control is heard in: the captioned one round it, past any borderless panel.
    auto group_of = [this](const Control& control) {
        std::string frame = control.parent();
        for (const Control* up = m_form.find_control(frame); up && up->caption().empty() && !up->parent().empty();
             up = m_form.find_control(frame))
            frame = up->parent();
        return std::make_pair(control.page(), frame);
    };
    std::map<std::pair<std::pair<int, std::string>, std::string>, int> uses;
    for (Control* control : m_form.all_controls()) {
        show_accessible_name(*control, m_widgets.at(control));
        if (control->kind() == ControlKind::Frame || control->kind() == ControlKind::Label) continue;
        ++uses[{group_of(*control), accessible_caption(*control)}];
    }
    for (Control* control : m_form.all_controls()) {
        if (control->kind() == ControlKind::Frame || control->kind() == ControlKind::Label ||
            uses[{group_of(*control), accessible_caption(*control)}] < 2)
            continue;
        // Two like controls of a frame ("Browse To Directory", "Force Full") are told apart by the
        // label of their row, else by the control they share a panel with.
        const Control* beside = nullptr;
        for (Control* other : m_form.all_controls()) {
            if (other == control || other->parent() != control->parent() || other->page() != control->page() ||
                other->caption().empty() || other->kind() == ControlKind::Frame)
                continue;
            if (other->kind() == ControlKind::Label && other->place().top == control->place().top &&
                other->place().left < control->place().left) {
                beside = other;
                break;
            }
            if (!beside && !control->parent().empty() && m_form.find_control(control->parent())->caption().empty())
                beside = other;
        }
        if (beside) m_widgets.at(control)->setAccessibleDescription(heard_text(QString::fromStdString(beside->caption())));
    }
}

void MainWindow::install_accessible_names() {
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(window_interfaces);
        installed = true;
    }
}

} // namespace corvane
