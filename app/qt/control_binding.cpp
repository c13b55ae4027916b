// The widget of each kind of control: how it is made, how the user's changes reach the model, and
// how it shows the model's state.
#include "app/qt/main_window.h"

#include "app/qt/model_list_widget.h"
#include "app/qt/fitting_captions.h"
#include "app/qt/help_view.h"
#include "app/qt/status_widgets.h"
#include "app/qt/window_layout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBrowser>
#include <QTimeEdit>
#include <QTimer>
#include <QUrl>

namespace corvane {

namespace {

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

template <class W> W* as(QWidget* widget) { return static_cast<W*>(widget); }


// The page a browser pane shows: a local file, with the anchor after its last "#" when the whole
// text is no file of its own. A relative name is taken from the current directory at the moment of
// navigation, and made absolute so that the page's own links resolve beside it.
QUrl page_url(const std::string& page) {
    QString text = qt_text(page);
    QFileInfo whole(text);
    if (whole.isFile()) return QUrl::fromLocalFile(whole.absoluteFilePath());
    int hash = static_cast<int>(text.lastIndexOf(QLatin1Char('#')));
    if (hash < 0) return {};
    QFileInfo file(text.left(hash));
    if (!file.isFile()) return {};
    QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
    url.setFragment(text.mid(hash + 1));
    return url;
}

// The property of a browser pane that remembers which page of the model it shows.
constexpr const char* kPageShown = "page_shown";

// The download button shows the run's progress in its caption; during the run it ignores clicks
// but stays readable instead of being greyed out.
bool readable_while_disabled(const Form1& form, const Control& control) {
    return &control == &form.DownLoadButton;
}

// The property of a text box that says whether it last lost the focus to a mouse press.
constexpr const char* kLeftByMouse = "left_by_mouse";

// Notes on a text box why it loses the focus, before the box itself reacts to it.
class FocusOutReason : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut)
            watched->setProperty(kLeftByMouse, static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason);
        return false;
    }
};

} // namespace

QWidget* MainWindow::create_widget(Control& control, QWidget* parent) {
    switch (control.kind()) {
    case ControlKind::Frame:
        if (is_panel(control)) {
            auto* panel = new QFrame(parent);
            panel->setFrameShape(QFrame::NoFrame);
            panel->setProperty(kPanelProperty, true);
            // A background lies behind the controls beside it, whatever their order in the table, so
            // that it never takes their clicks.
            panel->lower();
            return panel;
        }
        return new QGroupBox(parent);
    case ControlKind::Label: {
        auto* label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(control.place().height > 300);
        return label;
    }
    case ControlKind::Button: {
        auto* button = new WrappingButton(parent);
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(parent);
    case ControlKind::OptionButton: {
        // The model clears the other options of a frame. Qt's own exclusivity is kept, so that
        // screen readers and the arrow keys treat them as radio buttons; the model's state wins.
        return new QRadioButton(parent);
    }
    case ControlKind::TextBox: {
        if (static_cast<TextBox&>(control).time_of_day()) {
            auto* time = new QTimeEdit(parent);
            time->setDisplayFormat(QStringLiteral("HH:mm"));
            return time;
        }
        auto* edit = new QLineEdit(parent);
        if (&control == &m_form.UserName) m_user_name = edit;
        if (&control == &m_form.Password) m_password = edit;
        if (&control == &m_form.UserName || &control == &m_form.Password) edit->installEventFilter(this);
        return edit;
    }
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(parent);
        // The chart's statistic is chosen from its list only; the other boxes also take typing.
        combo->setEditable(&control != &m_form.ChartStatistic);
        combo->setInsertPolicy(QComboBox::NoInsert);
        return combo;
    }
    case ControlKind::ListBox: {
        auto* list = new ModelListWidget(parent);
        auto& box = static_cast<ListBox&>(control);
        list->setSelectionMode(box.multi_select() ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::SingleSelection);
        return list;
    }
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(parent);
        bar->setTextVisible(false);
        return bar;
    }
    case ControlKind::Browser: {
        auto* browser = new HelpView(parent);
        browser->setOpenLinks(false);
        // Home shows the pane's own page again, afresh.
        browser->on_home = [this, &control, browser] {
            browser->setProperty(kPageShown, QVariant());
            show_state(control);
        };
        return browser;
    }
    case ControlKind::Table:
        return new StatusTableWidget(parent);
    case ControlKind::Chart:
        return new StatusChartView(parent);
    }
    throw std::logic_error("unknown kind of control " + control.name());
}

void MainWindow::connect_user_actions(Control& control, QWidget* widget) {
    const std::string& name = control.name();
    switch (control.kind()) {
    case ControlKind::Frame:
    case ControlKind::Label:
    case ControlKind::ProgressBar:
    case ControlKind::Chart:
        break;
    case ControlKind::Table: {
        auto* table = as<StatusTableWidget>(widget);
        connect(table, &QTableWidget::itemSelectionChanged, this, [this, &control, table, name] {
            guarded(name, [&control, table] { static_cast<Table&>(control).select(table->selected_model_row()); });
        });
        connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, &control, name](int column) {
                    guarded(name, [&control, column] { static_cast<Table&>(control).sort_by(column); });
                });
        break;
    }
    case ControlKind::Button:
        connect(as<QPushButton>(widget), &QPushButton::clicked, this, [this, &control, name] {
            // A box left for this button reacts first, as it would have without the deferral.
            run_pending_leave();
            guarded(name, [this, &control] { m_form.ClickButton(static_cast<Button&>(control)); });
        });
        // The download button's caption may hold more lines than it has room for: its Details
        // button, or a right click on it, shows the whole text in a box.
        if (&control == &m_form.DownLoadButton) {
            widget->setContextMenuPolicy(Qt::CustomContextMenu);
            widget->setToolTip(QStringLiteral("Details, or a right click here, shows the whole text of the last run"));
            connect(widget, &QWidget::customContextMenuRequested, this,
                    [this] { guarded("DownLoadButton_Details", [this] { m_form.DownLoadButton_Details(); }); });
        }
        break;
    case ControlKind::CheckBox:
        connect(as<QCheckBox>(widget), &QCheckBox::clicked, this, [this, &control, name](bool checked) {
            guarded(name, [&control, checked] { static_cast<CheckBox&>(control).set_value(checked ? 1 : 0); });
        });
        break;
    case ControlKind::OptionButton:
        // A click always selects the option, even one already selected.
        connect(as<QRadioButton>(widget), &QRadioButton::clicked, this, [this, &control, name] {
            guarded(name, [&control] { static_cast<OptionButton&>(control).set_value(true); });
            show_state(control);
        });
        break;
    case ControlKind::TextBox:
        if (static_cast<TextBox&>(control).time_of_day()) {
            connect(as<QTimeEdit>(widget), &QTimeEdit::timeChanged, this, [this, &control, name](QTime time) {
                guarded(name, [&control, time] {
                    static_cast<TextBox&>(control).type_text(
                        time.toString(QStringLiteral("HH:mm")).toStdString());
                });
            });
            break;
        }
        connect(as<QLineEdit>(widget), &QLineEdit::textEdited, this, [this, &control, name](const QString& text) {
            guarded(name, [&control, &text] { static_cast<TextBox&>(control).type_text(text.toStdString()); });
        });
        // Enter in the select box presses select.
        if (&control == &m_form.Text5)
            connect(as<QLineEdit>(widget), &QLineEdit::returnPressed, this,
                    [this] { guarded("AddByString", [this] { m_form.AddByString.click(); }); });
        widget->installEventFilter(new FocusOutReason(widget));
        connect(as<QLineEdit>(widget), &QLineEdit::editingFinished, this, [this, &control, name, widget] {
            auto leave = [this, &control, name] {
                guarded(name + "_LostFocus", static_cast<TextBox&>(control).leave_reaction);
            };
            if (!widget->property(kLeftByMouse).toBool()) {
                leave();
                return;
            }
            // The press that took the focus away has not reached its widget yet. The box's reaction
            // (which may wait for the data server) runs after it, so that the press and its release
            // still make their click.
            widget->setProperty(kLeftByMouse, false);
            m_pending_leave = leave;
            QTimer::singleShot(0, this, [this] { run_pending_leave(); });
        });
        break;
    case ControlKind::ComboBox:
        connect(as<QComboBox>(widget),
                as<QComboBox>(widget)->isEditable() ? &QComboBox::editTextChanged
                                                    : &QComboBox::currentTextChanged,
                this, [this, &control, name](const QString& text) {
                    guarded(name, [&control, &text] {
                        static_cast<ComboBox&>(control).set_text(text.toStdString());
                    });
                });
        break;
    case ControlKind::ListBox: {
        auto* list = as<ModelListWidget>(widget);
        connect(list, &QListWidget::itemSelectionChanged, this, [this, &control, list, name] {
            guarded(name, [&control, list] {
                auto& box = static_cast<ListBox&>(control);
                // The view's selection is taken whole first: each change of the model shows the
                // model's selection in the view again, which would undo rows not yet taken.
                std::vector<bool> selected;
                for (int row = 0; row < box.count() && row < list->count(); ++row)
                    selected.push_back(list->item(row)->isSelected());
                for (std::size_t row = 0; row < selected.size(); ++row)
                    box.set_selected(static_cast<int>(row), selected[row]);
            });
        });
        break;
    }
    case ControlKind::Browser:
        connect(as<QTextBrowser>(widget), &QTextBrowser::anchorClicked, this, [this, widget](const QUrl& url) {
            QString scheme = url.scheme().toLower();
            if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) {
                guarded("GoToURL", [this, &url] { m_form.GoToURL(url.toString().toStdString()); });
            } else if (url.isLocalFile() || url.isRelative()) {
                // A link followed inside the pane: the model's page is no longer the one shown, so
                // that the next help button shows its page again.
                widget->setProperty(kPageShown, QVariant());
                as<QTextBrowser>(widget)->setSource(url);
            }
        });
        break;
    }
}

void MainWindow::connect_lists() {
    auto* source = as<ModelListWidget>(m_widgets.at(&m_form.List5));
    source->make_drag_source([this] { return guarded_text("List5_OLEStartDrag", procedures.list5_start_drag); });
    auto* target = as<ModelListWidget>(m_widgets.at(&m_form.List6));
    target->make_drop_target([this](const std::string& text) {
        guarded("List6_OLEDragDrop", [this, &text] { procedures.list6_drop(text); });
    });
    connect(target, &QListWidget::itemDoubleClicked, this,
            [this] { guarded("List6_DblClick", procedures.list6_double_click); });
    connect(as<ModelListWidget>(m_widgets.at(&m_form.RunHistoryList)), &QListWidget::itemDoubleClicked, this,
            [this] { guarded("RunHistoryList_DblClick", [this] { m_form.RunHistoryList_DblClick(); }); });
    target->on_key_up = [this](int key, int shift) {
        guarded("List6_KeyUp", [this, key, shift] { procedures.list6_key_up(key, shift); });
    };
}

void MainWindow::show_state(Control& control) {
    auto it = m_widgets.find(&control);
    if (it == m_widgets.end()) return;
    QWidget* widget = it->second;
    QSignalBlocker block(widget);
    widget->setVisible(control.visible());
    widget->setEnabled(control.enabled() || readable_while_disabled(m_form, control));
    // The details of the download button's text are there whenever the button itself takes clicks
    // (not while a run shows its progress in it).
    if (&control == &m_form.DownLoadButton || &control == &m_form.DownLoadDetails) {
        auto details = m_widgets.find(&m_form.DownLoadDetails);
        if (details != m_widgets.end())
            details->second->setEnabled(m_form.DownLoadDetails.enabled() && m_form.DownLoadButton.enabled());
    }
    QFont font = widget->font();
    if (font.bold() != control.bold()) {
        font.setBold(control.bold());
        widget->setFont(font);
    }
    QPalette palette = widget->palette();
    Rgb fore = control.fore_colour();
    if (fore.red >= 0) {
        QColor colour(fore.red, fore.green, fore.blue);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, colour);
    }
    Rgb back = control.back_colour();
    if (back.red >= 0) {
        palette.setColor(QPalette::Window, QColor(back.red, back.green, back.blue));
        widget->setAutoFillBackground(true);
    }
    widget->setPalette(palette);
    show_kind_state(control, widget);
    if (m_named) show_accessible_name(control, widget);
    place(control, widget);
}

void MainWindow::show_kind_state(Control& control, QWidget* widget) {
    QString caption = qt_text(control.caption());
    switch (control.kind()) {
    case ControlKind::Frame:
        if (!is_panel(control)) as<QGroupBox>(widget)->setTitle(caption);
        widget->setToolTip(qt_text(static_cast<Frame&>(control).tip));
        break;
    case ControlKind::Label:
        as<QLabel>(widget)->setText(as<QLabel>(widget)->buddy() ? with_mnemonic(control, control.caption())
                                                                : caption);
        break;
    case ControlKind::Button:
        as<QPushButton>(widget)->setText(with_mnemonic(control, control.caption()));
        break;
    case ControlKind::CheckBox: {
        auto* box = as<QCheckBox>(widget);
        int value = static_cast<CheckBox&>(control).value();
        box->setText(with_mnemonic(control, control.caption()));
        box->setTristate(value == 2);
        box->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
        break;
    }
    case ControlKind::OptionButton: {
        auto* option = as<QRadioButton>(widget);
        option->setText(with_mnemonic(control, control.caption()));
        bool on = static_cast<OptionButton&>(control).value();
        if (option->isChecked() != on) {
            // An exclusive option refuses to be turned off by itself; the model may leave none on.
            QButtonGroup* group = option->group();
            if (group) group->setExclusive(false);
            option->setAutoExclusive(false);
            option->setChecked(on);
            option->setAutoExclusive(true);
            if (group) group->setExclusive(true);
        }
        break;
    }
    case ControlKind::TextBox: {
        auto& box = static_cast<TextBox&>(control);
        if (box.time_of_day()) {
            auto* time = as<QTimeEdit>(widget);
            const QTime shown = QTime::fromString(qt_text(box.text()), QStringLiteral("HH:mm"));
            if (shown.isValid() && time->time() != shown) time->setTime(shown);
            break;
        }
        auto* edit = as<QLineEdit>(widget);
        edit->setEchoMode(box.masked() ? QLineEdit::Password : QLineEdit::Normal);
        if (edit->text() != qt_text(box.text())) edit->setText(qt_text(box.text()));
        break;
    }
    case ControlKind::ComboBox: {
        auto& box = static_cast<ComboBox&>(control);
        auto* combo = as<QComboBox>(widget);
        QStringList items;
        for (const std::string& item : box.items()) items << qt_text(item);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
        if (combo->isEditable()) {
            if (items != shown) {
                combo->clear();
                combo->addItems(items);
            }
            if (combo->currentText() != qt_text(box.text())) combo->setEditText(qt_text(box.text()));
            break;
        }
        // A list to choose from shows the model's choice; filling it is no choice of the user's.
        QSignalBlocker quiet(combo);
        if (items != shown) {
            combo->clear();
            combo->addItems(items);
        }
        combo->setCurrentIndex(static_cast<int>(combo->findText(qt_text(box.text()))));
        break;
    }
    case ControlKind::ListBox: {
        auto& box = static_cast<ListBox&>(control);
        auto* list = as<ModelListWidget>(widget);
        list->setToolTip(qt_text(box.tip));
        bool same = list->count() == box.count();
        for (int row = 0; same && row < box.count(); ++row) same = list->item(row)->text() == qt_text(box.item(row));
        if (!same) {
            list->clear();
            for (const std::string& item : box.items()) list->addItem(qt_text(item));
        }
        for (int row = 0; row < box.count(); ++row) {
            list->item(row)->setSelected(box.selected(row));
            Rgb colour = box.item_fore_colour(row);
            if (colour.red >= 0) list->item(row)->setForeground(QColor(colour.red, colour.green, colour.blue));
        }
        break;
    }
    case ControlKind::ProgressBar: {
        auto& model = static_cast<ProgressBar&>(control);
        auto* bar = as<QProgressBar>(widget);
        bar->setRange(model.min(), model.max());
        bar->setValue(model.value());
        break;
    }
    case ControlKind::Browser: {
        auto* browser = as<QTextBrowser>(widget);
        const auto& model = static_cast<Browser&>(control);
        QString page = qt_text(model.page_shown());
        const QString request = page + QChar(u'\n') + QString::number(model.navigations());
        QVariant shown = browser->property(kPageShown);
        if (shown.isValid() && shown.toString() == request) break;
        const bool same_page = shown.isValid() && shown.toString().section(QChar(u'\n'), 0, 0) == page;
        browser->setProperty(kPageShown, request);
        QUrl url = page_url(page.toStdString());
        // A missing page leaves the pane empty; nothing is reported.
        if (url.isEmpty()) {
            browser->setSource(QUrl());
            browser->clear();
        } else if (same_page && browser->source() == url) {
            // Asked for again: the page is read afresh and shown at its anchor (or its top).
            browser->reload();
            if (url.hasFragment())
                browser->scrollToAnchor(url.fragment());
            else
                browser->verticalScrollBar()->setValue(0);
        } else {
            browser->setSource(url);
        }
        break;
    }
    case ControlKind::Table:
        widget->setAccessibleName(caption);
        as<StatusTableWidget>(widget)->show_table(static_cast<Table&>(control));
        break;
    case ControlKind::Chart:
        widget->setAccessibleName(caption);
        as<StatusChartView>(widget)->show_chart(static_cast<Chart&>(control));
        break;
    }
}

} // namespace corvane
