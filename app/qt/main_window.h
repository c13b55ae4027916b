// The program's window: it renders the control model of Form1, follows every change of it, and
// forwards the user's actions to the model's setters and the form's procedures.
#pragma once

#include "form/form1.h"

#include <QWidget>

class QScreen;
class QScrollArea;

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corvane {

class ModelTabWidget;
class ModelListWidget;

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    explicit MainWindow(Form1& form, QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The widget that shows the named control; nullptr for a name the form does not have.
    QWidget* widget(const std::string& name) const;
    // The name a screen reader gives the control: its caption as shown (or its label's), trimmed.
    std::string accessible_caption(const Control& control) const;
    // The label that names a field without a caption: the one beside it on the left, else above it.
    const Control* field_label(const Control& control) const;
    ModelTabWidget* tabs() const { return m_tabs; }
    // What a screen reader finds in the window, in reading order: the version line, the tab bar and
    // the page shown.
    std::vector<QWidget*> accessible_parts() const;
    // The property that marks a borderless panel's widget, and the one that gives a page's canvas
    // its tab index.
    static constexpr const char* kPanelProperty = "corvane_panel";
    static constexpr const char* kPageProperty = "corvane_page";
    // True when some page is taller or wider than the room the window gives it and scrolls inside
    // itself, below the tab bar.
    bool scrolls() const;
    // The window's size with every page shown whole.
    QSize whole_size() const;
    // Scrolls the widget's page so that the widget is in view (nothing to do when the page fits).
    void scroll_to(QWidget* widget);

    // The form's procedures that the list boxes and the log-in boxes raise. They start as the
    // form's own; a window test may put recorders in their place.
    struct Procedures {
        std::function<std::string()> list5_start_drag;
        std::function<void(const std::string&)> list6_drop;
        std::function<void()> list6_double_click;
        std::function<void(int key_code, int shift)> list6_key_up;
        std::function<void()> user_name_got_focus;
        std::function<void()> password_got_focus;
    };
    Procedures procedures;

    // Pixels for a length in twips. At 96 dots per inch 15 twips make one pixel; the layout is drawn
    // a little larger, because the free sans-serif faces run wider than the one it was made for.
    static constexpr int kTwipsPerPixel = 13;
    static int pixels(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    QWidget* create_widget(Control& control, QWidget* parent);
    void connect_user_actions(Control& control, QWidget* widget);
    void connect_lists();
    void place(const Control& control, QWidget* widget) const;
    void show_state(Control& control);
    void show_kind_state(Control& control, QWidget* widget);
    void show_tabs();
    void size_window();
    // Keyboard and screen-reader access (keyboard_access.cpp).
    void assign_mnemonics();
    // The Tab key goes through each page in reading order: columns top to bottom, the left first.
    void order_focus();
    // The first control of the page that takes the focus (top left), or nullptr.
    QWidget* first_stop(int page) const;
    void group_options();
    void name_inputs();
    void show_accessible_name(const Control& control, QWidget* widget);
    static void install_accessible_names();
    QString with_mnemonic(const Control& control, const std::string& caption) const;
    std::map<const Control*, QChar> m_mnemonics;
    // Whether the inputs have their screen-reader names (from then on they follow their captions).
    bool m_named = false;
    // Sizes the window to its layout, or, when that does not fit the screen's available area, to that
    // area with the pages scrolling inside themselves below the tab bar.
    void fit_to_screen(QScreen* screen);
    static constexpr int kFrameBorder = 4;
    static constexpr int kTitleBarReserve = 32;
    // Runs a user action; no error of it may pass into Qt's event loop, so errors are logged here.
    void guarded(const std::string& what, const std::function<void()>& action);
    // The reaction of a text box that a mouse press left, kept until that press has reached its
    // widget (run then, or before the click it makes).
    std::function<void()> m_pending_leave;
    void run_pending_leave();
    std::string guarded_text(const std::string& what, const std::function<std::string()>& action);

    Form1& m_form;
    // Whether this window has set the busy pointer for a wait for the data server.
    bool m_busy_cursor = false;
    ModelTabWidget* m_tabs = nullptr;
    // The strip above the tab control (the version line), and each page's controls on a canvas of
    // the layout's size inside the page's own scroll area.
    QWidget* m_header = nullptr;
    std::vector<QWidget*> m_pages;
    std::vector<QScrollArea*> m_page_scrolls;
    std::map<const Control*, QWidget*> m_widgets;
    std::map<std::string, QWidget*> m_by_name;
    QWidget* m_user_name = nullptr;
    QWidget* m_password = nullptr;
};

} // namespace corvane
