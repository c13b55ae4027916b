// Keyboard and screen-reader access to the window: the mnemonics of tabs and buttons, the tab order
// of the rows of price file choices, and the accessible name of every input.
#include "app/qt/main_window.h"

#include "app/qt/model_tab_widget.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

#include <algorithm>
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

QAccessibleInterface* named_combo_boxes(const QString& class_name, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    // The window itself is a frame, named by its caption (not an unnamed filler).
    if (qobject_cast<MainWindow*>(object))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (class_name != QLatin1String("QComboBox")) return nullptr;
    auto* combo = static_cast<QComboBox*>(object);
    if (!qobject_cast<MainWindow*>(combo->window())) return nullptr;
    return new NamedComboBox(combo);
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

void MainWindow::order_rows() {
    // The price file choices are read row by row: each file's switch, then its six columns.
    std::vector<Control*> rows;
    for (Control* control : m_form.all_controls())
        if (control->parent() == "Frame14" && control->kind() != ControlKind::Label) rows.push_back(control);
    std::stable_sort(rows.begin(), rows.end(), [](const Control* a, const Control* b) {
        if (a->place().top != b->place().top) return a->place().top < b->place().top;
        return a->place().left < b->place().left;
    });
    for (std::size_t i = 1; i < rows.size(); ++i)
        setTabOrder(m_widgets.at(rows[i - 1]), m_widgets.at(rows[i]));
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
    // The frame it lies in, past any borderless panel.
    std::string frame;
    for (const Control* up = m_form.find_control(control.parent()); up;
         up = up->parent().empty() ? nullptr : m_form.find_control(up->parent()))
        if (!up->caption().empty()) {
            frame = up->caption();
            break;
        }
    if (frame.empty()) return caption;
    if (caption.empty()) return frame;
    return frame + ": " + caption;
}

void MainWindow::name_inputs() {
    std::map<std::pair<int, std::string>, int> uses;
    std::vector<std::pair<Control*, std::string>> named;
    for (Control* control : m_form.all_controls()) {
        if (control->kind() == ControlKind::Frame || control->kind() == ControlKind::Label) continue;
        named.emplace_back(control, accessible_caption(*control));
        ++uses[{control->page(), named.back().second}];
    }
    for (auto& [control, name] : named) {
        // Two like controls of a page ("Browse To Directory", "Force Full") are told apart by the label
        // of their row, else by the control they share a panel with.
        if (uses[{control->page(), name}] > 1) {
            const Control* beside = nullptr;
            for (Control* other : m_form.all_controls()) {
                if (other == control || other->parent() != control->parent() ||
                    other->page() != control->page() || other->caption().empty() ||
                    other->kind() == ControlKind::Frame)
                    continue;
                if (other->kind() == ControlKind::Label && other->place().top == control->place().top &&
                    other->place().left < control->place().left) {
                    beside = other;
                    break;
                }
                if (!beside && !control->parent().empty() &&
                    m_form.find_control(control->parent())->caption().empty())
                    beside = other;
            }
            if (beside) name += " (" + beside->caption() + ")";
        }
        QWidget* widget = m_widgets.at(control);
        // Captions padded with blanks ("List 5        ") are heard without them.
        const QString heard = QString::fromStdString(name).simplified();
        widget->setAccessibleName(heard);
        // The edit line of a choice list takes the focus: it carries the list's name too.
        if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
            combo->lineEdit()->setAccessibleName(heard);
    }
}

void MainWindow::install_accessible_names() {
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(named_combo_boxes);
        installed = true;
    }
}

} // namespace corvane
