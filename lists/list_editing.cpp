// Editing the loaded download list: select by text, clear, move all, drag from the left list,
// remove by double click or Delete key.
#include "form/form1.h"

#include "base/number_text.h"

#include <cctype>
#include <optional>
#include <vector>

namespace corvane {

namespace {

int list_number(const Form1& form) { return static_cast<int>(leading_number(form.ListNumber)); }

// The List5 indexes a drag carries ("3|7|12"); nothing when any part is not an index of List5, as
// for text dragged in from another program.
std::optional<std::vector<int>> drag_indexes(const std::string& data, int item_count) {
    std::vector<int> indexes;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = data.find('|', start);
        std::string part = data.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part.size() > 9) return std::nullopt;
        for (char c : part)
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        int index = std::stoi(part);
        if (index >= item_count) return std::nullopt;
        indexes.push_back(index);
        if (end == std::string::npos) return indexes;
        start = end + 1;
    }
}

// The name without its parenthesised part: the characters before the one that precedes the first
// "(" (normally the blank that introduces it). A name that begins with "(" stays whole.
std::string short_name(const std::string& name) {
    std::size_t bracket = name.find('(');
    if (bracket == std::string::npos || bracket == 0) return name;
    return name.substr(0, bracket - 1);
}

void remove_selected(Form1& form) {
    ListBox& list = form.List6;
    if (list.count() == 0) return;
    int index = 0;
    do {
        if (list.selected(index)) {
            list.remove_item(index);
        } else {
            ++index;
        }
        form.platform.events.process_pending();
    } while (index < list.count());
}

} // namespace

bool ListContains(const ListBox& list, const std::string& text) {
    if (text.empty()) return false;
    for (const std::string& item : list.items())
        if (iequals(item, text)) return true;
    return false;
}

void Form1::AddByString_Click() {
    WriteLog("AddByString_Click", PeriodName);
    if (RunInProgress) return; // the run reads the loaded list: it stays as it is
    int number = list_number(*this);
    if (ListNumber == "0") {
        MsgBox("Please load a download list!");
        return;
    }
    if (number == 6 || number == 7) {
        MsgBox("Cannot add to or change this download list.");
        return;
    }
    std::string wanted = to_lower(Text5.text());
    for (const std::string& item : List5.items())
        if (to_lower(item).find(wanted) != std::string::npos && !ListContains(List6, item)) List6.add_item(item);
    ChangeCaptionsOnButtons();
}

void Form1::ClearList_Click() {
    WriteLog("ClearList_Click", PeriodName);
    if (RunInProgress) return; // the run reads the loaded list: it stays as it is
    int number = list_number(*this);
    if (number == 6 || number == 7) {
        MsgBox("Cannot clear this download list.");
        return;
    }
    List6.clear();
    if (ListNumber == "0") {
        MsgBox("Please load a download list!");
    } else {
        ChangeCaptionsOnButtons();
    }
}

void Form1::MoveAllToDownloadList_Click() {
    WriteLog("MoveAllToDownloadList_Click", PeriodName);
    if (RunInProgress) return; // the run reads the loaded list: it stays as it is
    int number = list_number(*this);
    if (ListNumber == "0") {
        MsgBox("Please load a download list!");
        return;
    }
    if (number == 6 || number == 7) {
        MsgBox("Cannot change this download list.");
        return;
    }
    ClearList_Click();
    try {
        FieldReader file(RootDirectory + MasterFileName);
        while (!file.at_end()) {
            IssueName = trim(file.read_field());
            IssueSymbol = trim(file.read_field());
            List6.add_item(short_name(IssueName) + "," + IssueSymbol);
        }
    } catch (const AppError& e) {
        // As for the left list: a missing or damaged master file ends the move, the issues moved so
        // far stay.
        WriteLog("MoveAllToDownloadList_Click Error Number " + NumberText(e.number()) + " - " + e.description(),
                 PeriodName);
    }
    ChangeCaptionsOnButtons();
}

std::string Form1::List5_OLEStartDrag() {
    WriteLog("List5_OLEStartDrag", PeriodName);
    if (RunInProgress) return "";
    if (ListNumber == "0") {
        MsgBox("Please load a download list!");
        return "";
    }
    std::string drag_index_text;
    for (int index = 0; index < List5.count(); ++index) {
        if (!List5.selected(index)) continue;
        if (!drag_index_text.empty()) drag_index_text += "|";
        drag_index_text += std::to_string(index);
    }
    return drag_index_text;
}

void Form1::List6_OLEDragDrop(const std::string& data) {
    WriteLog("List6_OLEDragDrop", PeriodName);
    if (RunInProgress) return; // the run reads the loaded list: it stays as it is
    if (ListNumber == "0") return;
    std::optional<std::vector<int>> indexes = drag_indexes(data, List5.count());
    if (!indexes) return;
    for (int index : *indexes) {
        const std::string& item = List5.item(index);
        if (!ListContains(List6, item)) List6.add_item(item);
    }
    ChangeCaptionsOnButtons();
}

void Form1::List6_DblClick() {
    WriteLog("List6_DblClick", PeriodName);
    if (RunInProgress) return; // the run reads the loaded list: it stays as it is
    remove_selected(*this);
}

void Form1::List6_KeyUp(int key_code, int /*shift*/) {
    WriteLog("List6_KeyUp", PeriodName);
    if (RunInProgress) return; // the run reads the loaded list: it stays as it is
    constexpr int kDeleteKey = 46;
    if (key_code == kDeleteKey) remove_selected(*this);
}

} // namespace corvane
