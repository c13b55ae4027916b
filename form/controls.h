// The window's control model: every control's kind and state, without any toolkit. Setting a state
// that differs from the current one runs the control's reaction; setting the same state runs nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvane {

// The tab pages shown after the five pages of the window's original layout: the data status of the
// loaded list, then the scheduled runs and the run history.
constexpr int kDataStatusPage = 5;
constexpr int kScheduledRunsPage = 6;

enum class ControlKind { Frame, Label, Button, CheckBox, OptionButton, TextBox, ComboBox, ListBox, ProgressBar, Browser, Table, Chart };

struct Place {
    int left = 0, top = 0, width = 0, height = 0; // twips
};

struct Rgb {
    int red = -1, green = -1, blue = -1; // -1: the system colour
    bool operator==(const Rgb&) const = default;
};

class Control {
public:
    Control(ControlKind kind) : m_kind(kind) {}
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control() = default;

    void define(const char* name, int page, const char* parent, const char* caption, Place place);

    ControlKind kind() const { return m_kind; }
    const std::string& name() const { return m_name; }
    int page() const { return m_page; }             // tab page, -1 for the window itself
    const std::string& parent() const { return m_parent; } // frame name, empty on a page
    Place place() const { return m_place; }

    const std::string& caption() const { return m_caption; }
    void set_caption(const std::string& caption);
    bool visible() const { return m_visible; }
    void set_visible(bool visible);
    // A locked control counts as disabled whatever its own state, until it is unlocked.
    bool enabled() const { return m_enabled && !m_locked; }
    void set_enabled(bool enabled);
    bool locked() const { return m_locked; }
    void set_locked(bool locked);
    bool bold() const { return m_bold; }
    void set_bold(bool bold);
    Rgb fore_colour() const { return m_fore; }
    void set_fore_colour(Rgb colour);
    Rgb back_colour() const { return m_back; }
    void set_back_colour(Rgb colour);
    void set_size(int width, int height);
    void set_top_and_height(int top, int height);

    // Runs when the control's state changes (value, text, selection of an option).
    std::function<void()> reaction;
    // Told about every change of appearance or state, so that a window can follow.
    std::function<void(Control&)> on_view_change;

protected:
    void appearance_changed();
    void state_changed();

private:
    ControlKind m_kind;
    std::string m_name;
    int m_page = -1;
    std::string m_parent;
    std::string m_caption;
    Place m_place;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_locked = false;
    bool m_bold = false;
    Rgb m_fore;
    Rgb m_back;
};

class Frame : public Control {
public:
    Frame() : Control(ControlKind::Frame) {}
    std::string tip;
};

class Label : public Control {
public:
    Label() : Control(ControlKind::Label) {}
};

class Button : public Control {
public:
    Button() : Control(ControlKind::Button) {}
    // Runs the button's click procedure, as a click by the user does; a disabled button ignores it.
    void click() {
        if (enabled() && reaction) reaction();
    }
};

class CheckBox : public Control {
public:
    CheckBox() : Control(ControlKind::CheckBox) {}
    int value() const { return m_value; }
    bool checked() const { return m_value == 1; }
    void set_value(int value);

private:
    int m_value = 0;
};

class OptionButton : public Control {
public:
    OptionButton() : Control(ControlKind::OptionButton) {}
    bool value() const { return m_value; }
    // Turning one option on turns the others of its frame off.
    void set_value(bool value);
    void join_group(std::vector<OptionButton*>* group) { m_group = group; }

private:
    bool m_value = false;
    std::vector<OptionButton*>* m_group = nullptr;
};

class TextBox : public Control {
public:
    TextBox() : Control(ControlKind::TextBox) {}
    explicit TextBox(ControlKind kind) : Control(kind) {}
    const std::string& text() const { return m_text; }
    void set_text(const std::string& text);
    // The user's typing: set_text, with typing() true while the reaction runs, so that a check can
    // wait until the user leaves the box.
    void type_text(const std::string& text);
    bool typing() const { return m_typing; }
    // Runs when the user leaves the box (or presses Enter in it) after changing its text.
    std::function<void()> leave_reaction;
    bool masked() const { return m_masked; }
    void set_masked(bool masked) { m_masked = masked; }
    // A box that holds a time of day "HH:MM" and is edited as one (a time field, not free text).
    bool time_of_day() const { return m_time_of_day; }
    int sel_start() const { return m_sel_start; }
    int sel_length() const { return m_sel_length; }
    void select(int start, int length);

  protected:
    bool m_time_of_day = false;

  private:
    std::string m_text;
    bool m_masked = false;
    bool m_typing = false;
    int m_sel_start = 0;
    int m_sel_length = 0;
};

// A time of day "HH:MM", 00:00 to 23:59, shown as a time field.
class TimeBox : public TextBox {
  public:
    TimeBox() {
        m_time_of_day = true;
        set_text("18:30");
    }
    // Sets "HH:MM"; a value outside the day is refused.
    void set_time(int hour, int minute);
};

// An editable drop-down choice list: a text plus its entries.
class ComboBox : public TextBox {
public:
    ComboBox() : TextBox(ControlKind::ComboBox) {}
    const std::vector<std::string>& items() const { return m_items; }
    void clear_items();
    void add_item(const std::string& item);

private:
    std::vector<std::string> m_items;
};

class ListBox : public Control {
public:
    ListBox() : Control(ControlKind::ListBox) {}
    int count() const { return static_cast<int>(m_items.size()); }
    const std::vector<std::string>& items() const { return m_items; }
    const std::string& item(int index) const { return m_items.at(static_cast<std::size_t>(index)); }
    void clear();
    void add_item(const std::string& item);
    void remove_item(int index);
    bool selected(int index) const { return m_selected.at(static_cast<std::size_t>(index)); }
    void set_selected(int index, bool selected);
    // The colour of one item's text (the list's own colour when none is set).
    Rgb item_fore_colour(int index) const;
    void set_item_fore_colour(int index, Rgb colour);
    bool multi_select() const { return m_multi; }
    void set_multi_select(bool multi) { m_multi = multi; }
    std::string tip;

private:
    std::vector<std::string> m_items;
    std::vector<bool> m_selected;
    std::vector<Rgb> m_item_colours;
    bool m_multi = false;
};

class ProgressBar : public Control {
public:
    ProgressBar() : Control(ControlKind::ProgressBar) {}
    int min() const { return m_min; }
    int max() const { return m_max; }
    int value() const { return m_value; }
    void set_min(int v);
    void set_max(int v);
    void set_value(int v);

private:
    int m_min = 0, m_max = 100, m_value = 0;
};

// A pane that shows a local HTML page, optionally at an anchor ("page.htm#anchor").
class Browser : public Control {
public:
    Browser() : Control(ControlKind::Browser) {}
    const std::string& page_shown() const { return m_page_shown; }
    // Shows the page; the page already shown is shown afresh (reloaded, at its anchor).
    void navigate(const std::string& page);
    // How many times a page was asked for: a change tells the window to show it afresh.
    std::uint64_t navigations() const { return m_navigations; }

private:
    std::string m_page_shown;
    std::uint64_t m_navigations = 0;
};

// A read-only table, one row per item, that the user sorts by any column: each cell has its text and
// the key it sorts by (a number where `numeric`), each row a mark colour. The selection is one row.
class Table : public Control {
public:
    struct Cell {
        std::string text;
        double number = 0; // the sort key of a numeric cell
        bool numeric = false;
    };
    struct Row {
        std::vector<Cell> cells;
        Rgb mark; // the row's background; the system colour when not marked
    };
    Table() : Control(ControlKind::Table) {}
    const std::vector<std::string>& headings() const { return m_headings; }
    const std::vector<Row>& rows() const { return m_rows; }
    void set_contents(std::vector<std::string> headings, std::vector<Row> rows);
    // Counts the changes of the contents, so that a view rebuilds its rows only when they changed.
    int revision() const { return m_revision; }
    // The selected row (an index into rows()), -1 when none is. Selecting another runs the reaction.
    int selected() const { return m_selected; }
    void select(int row);

    // The column the user sorted the rows by, -1 while they keep the order they were given in.
    int sort_column() const { return m_sort_column; }
    bool sort_descending() const { return m_sort_descending; }
    // A click on a column's heading: the rows by that column, ascending; a second click on the same
    // heading turns the order round. The sort holds for the contents set afterwards.
    void sort_by(int column);
    // The rows in the order they are shown (indexes into rows()): by the sort column's cells, numbers
    // by their value and texts by their text without regard to letter case; rows that compare equal,
    // and every row while no column is sorted by, keep the order they were given in.
    const std::vector<int>& shown_order() const { return m_shown; }

  private:
    void order_rows();
    std::vector<std::string> m_headings;
    std::vector<Row> m_rows;
    std::vector<int> m_shown;
    int m_selected = -1;
    int m_revision = 0;
    int m_sort_column = -1;
    bool m_sort_descending = false;
};

// A line chart of up to two series over dates, each on an axis of its own, with a text that says what
// it shows for those who cannot see it.
class Chart : public Control {
public:
    struct Point {
        int date = 0; // YYYYMMDD
        double value = 0;
    };
    struct Series {
        std::string name;
        std::vector<Point> points;
    };
    Chart() : Control(ControlKind::Chart) {}
    const std::vector<Series>& series() const { return m_series; }
    const std::string& description() const { return m_description; }
    void set_contents(std::vector<Series> series, std::string description);

private:
    std::vector<Series> m_series;
    std::string m_description;
};

// The tab control SSTab1.
class TabControl {
public:
    struct Page {
        std::string caption;
        bool visible = true;
        bool enabled = true;
    };
    TabControl();
    int page_count() const { return static_cast<int>(m_pages.size()); }
    const Page& page(int index) const { return m_pages.at(static_cast<std::size_t>(index)); }
    void set_page_visible(int index, bool visible);
    void set_page_enabled(int index, bool enabled);
    int selected() const { return m_selected; }
    void select(int index);
    int tabs_per_row() const { return m_tabs_per_row; }
    void set_tabs_per_row(int tabs);
    std::function<void()> on_view_change;
    // Runs when another page than the one shown is selected, with the page's index.
    std::function<void(int)> page_selected;

private:
    void changed();
    std::vector<Page> m_pages;
    int m_selected = 0;
    int m_tabs_per_row = 5;
};

} // namespace corvane
