// The window's control model.
#include "form/controls.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace corvane {

// Carries out the changes to the controls' state and tells the window about them. A typical setter
// returns at once when the value is the one already held, otherwise stores it and then calls
// appearance_changed, which tells the view, or state_changed, which tells the view and then runs
// the reaction. Because the value is stored before either call, callbacks read the new state.
// Lists and tables keep further vectors in step with their items or rows, and TabControl, which is
// no Control, notifies through callbacks of its own.
void Control::define(const char* name, int page, const char* parent, const char* caption, Place place) {
    m_name = name;
    m_page = page;
    m_parent = parent;
    m_caption = caption;
    m_place = place;
}

void Control::appearance_changed() {
    if (on_view_change) on_view_change(*this);
}

// The view is told first, so it already follows the new state when the reaction runs, and the
// reaction may itself change controls.
void Control::state_changed() {
    appearance_changed();
    if (reaction) reaction();
}

void Control::set_caption(const std::string& caption) {
    if (caption == m_caption) return;
    m_caption = caption;
    appearance_changed();
}

void Control::set_visible(bool visible) {
    if (visible == m_visible) return;
    m_visible = visible;
    appearance_changed();
}

void Control::set_enabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    appearance_changed();
}

// Leaves m_enabled alone, so a control disabled or enabled while locked shows that state once it
// is unlocked.
void Control::set_locked(bool locked) {
    if (locked == m_locked) return;
    m_locked = locked;
    appearance_changed();
}

void Control::set_bold(bool bold) {
    if (bold == m_bold) return;
    m_bold = bold;
    appearance_changed();
}

void Control::set_fore_colour(Rgb colour) {
    if (colour == m_fore) return;
    m_fore = colour;
    appearance_changed();
}

void Control::set_back_colour(Rgb colour) {
    if (colour == m_back) return;
    m_back = colour;
    appearance_changed();
}

void Control::set_size(int width, int height) {
    if (width == m_place.width && height == m_place.height) return;
    m_place.width = width;
    m_place.height = height;
    appearance_changed();
}

void Control::set_top_and_height(int top, int height) {
    if (top == m_place.top && height == m_place.height) return;
    m_place.top = top;
    m_place.height = height;
    appearance_changed();
}

void CheckBox::set_value(int value) {
    if (value == m_value) return;
    m_value = value;
    state_changed();
}

void OptionButton::set_value(bool value) {
    if (value == m_value) return;
    m_value = value;
    // m_value is already true here, so the reactions of the options turned off see this one on.
    // Their calls pass false and never enter this loop, which ends the recursion. This option's
    // own reaction runs last.
    if (value && m_group) {
        for (OptionButton* other : *m_group)
            if (other != this) other->set_value(false);
    }
    state_changed();
}

void TextBox::set_text(const std::string& text) {
    if (text == m_text) return;
    m_text = text;
    // The old selection counted positions in the old text.
    m_sel_start = 0;
    m_sel_length = 0;
    state_changed();
}

void TextBox::type_text(const std::string& text) {
    // The destructor clears the flag on every way out, also when a reaction throws.
    struct Typing {
        bool& flag;
        ~Typing() { flag = false; }
    } typing{m_typing};
    m_typing = true;
    set_text(text);
}

void TimeBox::set_time(int hour, int minute) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return;
    // Five characters and the terminating zero fit; 7 and 5 give "07:05".
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    set_text(text);
}

void TextBox::select(int start, int length) {
    m_sel_start = start;
    m_sel_length = length;
    appearance_changed();
}

void ComboBox::clear_items() {
    // Only the entries go; the box keeps its text.
    m_items.clear();
    appearance_changed();
}

void ComboBox::add_item(const std::string& item) {
    m_items.push_back(item);
    appearance_changed();
}

void ListBox::clear() {
    m_items.clear();
    m_selected.clear();
    m_item_colours.clear();
    appearance_changed();
}

void ListBox::add_item(const std::string& item) {
    m_items.push_back(item);
    // m_selected grows with m_items, one flag per item. m_item_colours does not; it is filled when
    // a colour is first set.
    m_selected.push_back(false);
    appearance_changed();
}

void ListBox::remove_item(int index) {
    if (index < 0 || index >= count()) throw std::out_of_range("list index");
    m_items.erase(m_items.begin() + index);
    m_selected.erase(m_selected.begin() + index);
    // The colours may be fewer than the items: with three colours and a fourth item added later,
    // removing index 3 touches no colour, while removing index 1 moves the later colours down with
    // their items.
    if (static_cast<std::size_t>(index) < m_item_colours.size()) m_item_colours.erase(m_item_colours.begin() + index);
    appearance_changed();
}

Rgb ListBox::item_fore_colour(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_item_colours.size()) return {};
    return m_item_colours[static_cast<std::size_t>(index)];
}

void ListBox::set_item_fore_colour(int index, Rgb colour) {
    if (index < 0 || index >= count()) throw std::out_of_range("list index");
    // New entries hold the system colour, so items without a colour of their own stay as they
    // were.
    if (m_item_colours.size() < m_items.size()) m_item_colours.resize(m_items.size());
    if (m_item_colours[static_cast<std::size_t>(index)] == colour) return;
    m_item_colours[static_cast<std::size_t>(index)] = colour;
    appearance_changed();
}

void ListBox::set_selected(int index, bool selected) {
    if (index < 0 || index >= count()) throw std::out_of_range("list index");
    if (m_selected[static_cast<std::size_t>(index)] == selected) return;
    // The other flags are cleared directly, not through set_selected, so moving the selection runs
    // the reaction once.
    if (selected && !m_multi)
        for (std::size_t i = 0; i < m_selected.size(); ++i) m_selected[i] = false;
    m_selected[static_cast<std::size_t>(index)] = selected;
    state_changed();
}

void ProgressBar::set_min(int v) {
    if (v == m_min) return;
    m_min = v;
    appearance_changed();
}

void ProgressBar::set_max(int v) {
    if (v == m_max) return;
    m_max = v;
    appearance_changed();
}

void ProgressBar::set_value(int v) {
    if (v == m_value) return;
    m_value = v;
    appearance_changed();
}

void Browser::navigate(const std::string& page) {
    m_page_shown = page;
    // Counted even when the page is the same, since the text alone would not show that a reload
    // was asked for.
    ++m_navigations;
    appearance_changed();
}

void Table::set_contents(std::vector<std::string> headings, std::vector<Row> rows) {
    m_headings = std::move(headings);
    m_rows = std::move(rows);
    // The selection is kept by index, not by content: with row 4 selected, four new rows (0 to 3)
    // reset it to -1. The reaction does not run for this.
    if (m_selected >= static_cast<int>(m_rows.size())) m_selected = -1;
    order_rows();
    ++m_revision;
    appearance_changed();
}

void Table::sort_by(int column) {
    if (column < 0 || column >= static_cast<int>(m_headings.size())) return;
    // Must come before m_sort_column is replaced, as it compares with the old column. Clicking
    // column 2 three times gives ascending, descending, ascending; another column starts
    // ascending.
    m_sort_descending = column == m_sort_column && !m_sort_descending;
    m_sort_column = column;
    order_rows();
    ++m_revision;
    appearance_changed();
}

namespace {

// -1, 0 or 1 as the text a sorts before, with or after the text b, letter case aside.
int compare_without_case(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // tolower is undefined for negative values other than EOF, which a plain char above 127
        // could be.
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // One text is the start of the other here, and the shorter sorts first: "ab" before "abc".
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// A numeric cell sorts before a text cell; a missing cell (a short row) before both.
int compare_cells(const Table::Row& a, const Table::Row& b, std::size_t column) {
    const bool has_a = column < a.cells.size(), has_b = column < b.cells.size();
    if (!has_a || !has_b) return has_a == has_b ? 0 : has_a ? 1 : -1;
    const Table::Cell& x = a.cells[column];
    const Table::Cell& y = b.cells[column];
    if (x.numeric != y.numeric) return x.numeric ? -1 : 1;
    if (x.numeric) return x.number < y.number ? -1 : y.number < x.number ? 1 : 0;
    return compare_without_case(x.text, y.text);
}

} // namespace

void Table::order_rows() {
    // Starts again from the given order each time, so that equal rows fall back to it and not to
    // the previous sort.
    m_shown.resize(m_rows.size());
    for (std::size_t i = 0; i < m_shown.size(); ++i)
        m_shown[i] = static_cast<int>(i);
    if (m_sort_column < 0) return;
    const std::size_t column = static_cast<std::size_t>(m_sort_column);
    std::stable_sort(m_shown.begin(), m_shown.end(), [&](int a, int b) {
        const int order =
            compare_cells(m_rows[static_cast<std::size_t>(a)], m_rows[static_cast<std::size_t>(b)], column);
        // Descending tests for order > 0 instead of reversing the result, so equal rows still keep
        // their given order. Missing cells, first when ascending, come last.
        return m_sort_descending ? order > 0 : order < 0;
    });
}

void Table::select(int row) {
    // The row is an index into m_rows, not a place on screen, so sorting leaves the selection on
    // the same row. Any index outside the rows means no selection.
    if (row < -1 || row >= static_cast<int>(m_rows.size())) row = -1;
    if (row == m_selected) return;
    m_selected = row;
    state_changed();
}

void Chart::set_contents(std::vector<Series> series, std::string description) {
    m_series = std::move(series);
    m_description = std::move(description);
    appearance_changed();
}

TabControl::TabControl()
    : m_pages{{"I&ntroduction"}, {"&Step By Step Setup"}, {"General Settings"}, {"&Download File Settings"},
              {"Special Functions"}} {
    // Each insert lands at the current end, 5 and then 6, so the order of these two lines matters:
    // position 6 does not exist until the first is done.
    m_pages.insert(m_pages.begin() + kDataStatusPage, Page{"Data Status"});
    m_pages.insert(m_pages.begin() + kScheduledRunsPage, Page{"Scheduled Runs"});
}

void TabControl::changed() {
    if (on_view_change) on_view_change();
}

void TabControl::set_page_visible(int index, bool visible) {
    // at() throws std::out_of_range for a bad index, before anything is changed or told.
    m_pages.at(static_cast<std::size_t>(index)).visible = visible;
    changed();
}

void TabControl::set_page_enabled(int index, bool enabled) {
    m_pages.at(static_cast<std::size_t>(index)).enabled = enabled;
    changed();
}

void TabControl::select(int index) {
    if (index < 0 || index >= page_count()) throw std::out_of_range("tab index");
    const bool other = index != m_selected;
    m_selected = index;
    changed();
    // Runs after the view has been told, and not when the page was already selected.
    if (other && page_selected) page_selected(index);
}

void TabControl::set_tabs_per_row(int tabs) {
    m_tabs_per_row = tabs;
    changed();
}

} // namespace corvane
