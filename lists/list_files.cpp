// The seven download lists: the list buttons, loading a list file into the controls and saving the
// controls back into the list file.
#include "form/form1.h"

#include "base/number_text.h"
#include "base/utf8_path.h"
#include "lists/list_records.h"

#include <cmath>
#include <filesystem>
#include <optional>

namespace corvane {

namespace {

int list_number(const Form1& form) { return static_cast<int>(leading_number(form.ListNumber)); }

void load_list(Form1& form, int number) {
    form.WriteLog("DownloadList" + std::to_string(number) + "_Click", form.PeriodName);
    form.ListNumber = std::to_string(number);
    form.LoadDownloadFile_Click();
    form.ChangeCaptionsOnButtons();
    form.RefreshDataStatus();
}

// The check box value a period record holds: its leading number as a whole number, when that is a
// value a check box takes (0 or 1).
std::optional<int> period_flag(const std::string& text) {
    double whole = std::nearbyint(leading_number(text));
    if (whole == 0) return 0;
    if (whole == 1) return 1;
    return std::nullopt;
}

// Everything a list file holds, read before any control is touched.
struct ListFileContent {
    std::string vendor_code;
    int flags[4] = {0, 0, 0, 0};
    std::vector<std::string> items;
};

std::optional<ListFileContent> read_list_file(Form1& form) {
    static const char* const kPeriodLabels[] = {"DailyInterval.Value =", "WeeklyInterval.Value =",
                                                "MonthlyInterval.Value =", "QuarterlyInterval.Value ="};
    ListFileContent content;
    bool header_read = false;
    try {
        FieldReader file(form.ListFileName());
        file.read_field();
        content.vendor_code = trim(file.read_field());
        form.WriteLog(content.vendor_code, "");
        for (int period = 0; period < 4; ++period) {
            file.read_field();
            std::string value = file.read_field();
            form.WriteLog(kPeriodLabels[period] + value, "");
            std::optional<int> flag = period_flag(value);
            if (!flag) return std::nullopt;
            content.flags[period] = *flag;
        }
        header_read = true;
        bool fixed_list = list_number(form) >= 6;
        while (!file.at_end()) {
            if (fixed_list) {
                content.items.push_back(file.read_line());
            } else {
                form.IssueName = trim(file.read_field());
                std::string symbol = trim(file.read_field());
                content.items.push_back(form.IssueName + "," + symbol);
            }
        }
    } catch (const AppError& e) {
        form.WriteLog("LoadDownloadFile_Click Error Number " + NumberText(e.number()) + " - " + e.description(),
                      form.PeriodName);
        // A broken last issue line loses only itself: the issues read before it stay, so that a
        // later save does not drop them from the file.
        if (header_read) return content;
        return std::nullopt;
    }
    return content;
}

bool known_vendor_code(const std::string& code) {
    return code == "eSignal" || code == "Reuters" || code == "Yahoo" || code == "ORG";
}

// The vendor a new full list starts with: the one chosen on the page, else the one of the first
// other list file that names one (6 and 7 first, then 1 to 5), else eSignal, the first of the four.
std::string vendor_for_new_full_list(Form1& form, int number) {
    if (form.VendoreSignal.value()) return "eSignal";
    if (form.VendorReuters.value()) return "Reuters";
    if (form.VendorYahoo.value()) return "Yahoo";
    if (form.VendorOther.value()) return "ORG";
    for (int other : {6, 7, 1, 2, 3, 4, 5}) {
        const std::string other_file = form.ListDirectory() + "Download" + std::to_string(other) + ".csv";
        if (other == number || !file_exists(other_file)) continue;
        try {
            FieldReader file(other_file);
            file.read_field();
            std::string code = trim(file.read_field());
            if (known_vendor_code(code)) return code;
        } catch (const AppError&) {
            // An unreadable list names no vendor; the next one may.
        }
    }
    return "eSignal";
}

// Writes the file of list 6 or 7 whole: its vendor, its fixed periods and, as its shown issues, the
// records of the data set's master file (none while there is no master file yet).
void make_full_list_file(Form1& form, int number, const std::string& path) {
    const std::string code = vendor_for_new_full_list(form, number);
    form.SelectDataSet(); // the data set's master file, as the captions that follow name it
    std::vector<std::string> issues;
    const std::string master_file = form.RootDirectory + form.MasterFileName;
    if (!form.MasterFileName.empty() && file_exists(master_file)) {
        try {
            FieldReader master(master_file);
            while (!master.at_end()) {
                std::string name = trim(master.read_field());
                std::string symbol = trim(master.read_field());
                issues.push_back(name + "," + symbol);
            }
        } catch (const AppError& e) {
            // The issues read so far are shown; a run reads the master file itself.
            form.WriteLog("LoadDownloadFile_Click Error Number " + NumberText(e.number()) + " - " +
                              e.description(),
                          form.PeriodName);
        }
    }
    const char all_periods = number == 7 ? '1' : '0';
    AtomicTextFile file(path);
    file.write_line(code + "," + code);
    file.write_line("DailyInterval,1");
    file.write_line(std::string("WeeklyInterval,") + all_periods);
    file.write_line(std::string("MonthlyInterval,") + all_periods);
    file.write_line(std::string("QuarterlyInterval,") + all_periods);
    for (const std::string& issue : issues)
        file.write_line(issue);
    file.commit();
    form.WriteLog("LoadDownloadFile_Click - made " + path + " with the vendor " + code, form.PeriodName);
}

} // namespace

void Form1::DownloadList1_Click() { load_list(*this, 1); }
void Form1::DownloadList2_Click() { load_list(*this, 2); }
void Form1::DownloadList3_Click() { load_list(*this, 3); }
void Form1::DownloadList4_Click() { load_list(*this, 4); }
void Form1::DownloadList5_Click() { load_list(*this, 5); }
void Form1::DownloadList6_Click() { load_list(*this, 6); }
void Form1::DownloadList7_Click() { load_list(*this, 7); }

void Form1::LoadDownloadFile_Click() {
    WriteLog("LoadDownloadFile_Click", PeriodName);
    List6.clear();
    LoadedListDamaged = false;
    if (ListNumber == "0") {
        MsgBox("Please load a download list!");
        return;
    }
    const int number = list_number(*this);
    const std::string path = ListFileName();
    if (number >= 6 && !file_exists(path)) {
        // A full list has no issues of its own to lose: its missing file (every new installation's)
        // is made at once and then loaded like any other.
        try {
            make_full_list_file(*this, number, path);
        } catch (const AppError& e) {
            WriteLog("LoadDownloadFile_Click Error Number " + NumberText(e.number()) + " - " +
                         e.description(),
                     PeriodName);
            const int all_periods = number == 7 ? 1 : 0;
            DailyInterval.set_value(1);
            WeeklyInterval.set_value(all_periods);
            MonthlyInterval.set_value(all_periods);
            QuarterlyInterval.set_value(all_periods);
            MsgBox("The download list file " + path + " of the list " + DownLoadType() +
                   " could not be written: " + e.description());
            ChangeCaptionsOnButtons();
            return;
        }
    }
    std::error_code no_entry;
    if (number <= 5 && RunListNumber < 1 && !std::filesystem::exists(path_of(path), no_entry) && !no_entry) {
        // A list the user has not saved yet (every list of a new installation) loads empty, ready to
        // be built and saved; only an unattended run, which cannot build it, reports it below.
        ChangeCaptionsOnButtons();
        return;
    }
    // A missing or damaged file changes nothing but the emptied list, so the user can build the
    // list afresh and save it; a damaged file is kept beside it first, so that no save loses it.
    std::optional<ListFileContent> content = read_list_file(*this);
    if (!content) {
        LoadedListDamaged = true;
        std::string kept;
        if (file_exists(path)) {
            try {
                AtomicTextFile copy(path + ".damaged");
                copy.write(read_whole_file(path));
                copy.commit();
                kept = " A copy of it was kept as " + path + ".damaged.";
            } catch (const AppError& e) {
                WriteLog("LoadDownloadFile_Click Error Number " + NumberText(e.number()) + " - " + e.description(),
                         PeriodName);
            }
        }
        MsgBox("The download list file " + path + " is missing or damaged." + kept);
        ChangeCaptionsOnButtons();
        return;
    }
    const std::string& code = content->vendor_code;
    VendoreSignal.set_value(code == "eSignal");
    VendorReuters.set_value(code == "Reuters");
    VendorYahoo.set_value(code == "Yahoo");
    VendorOther.set_value(code == "ORG");
    DailyInterval.set_value(content->flags[0]);
    WeeklyInterval.set_value(content->flags[1]);
    MonthlyInterval.set_value(content->flags[2]);
    QuarterlyInterval.set_value(content->flags[3]);
    for (const std::string& item : content->items) List6.add_item(item);
    ChangeCaptionsOnButtons();
}

std::string Form1::DownloadListRefusal() const {
    if (ListNumber == "0") return "Please load a download list!";
    if (DailyInterval.value() == 0 && WeeklyInterval.value() == 0 && MonthlyInterval.value() == 0 &&
        QuarterlyInterval.value() == 0)
        return "Please select a Data Period!";
    if (!VendoreSignal.value() && !VendorReuters.value() && !VendorYahoo.value() && !VendorOther.value())
        return "Please select a Data Vendor!";
    return "";
}

void Form1::SaveDownloadList_Click() {
    WriteLog("SaveDownloadList_Click", PeriodName);
    if (const std::string refusal = DownloadListRefusal(); !refusal.empty()) {
        MsgBox(refusal);
        return;
    }
    SaveToINI_Click();
    WriteDownloadList();
}

void Form1::WriteDownloadList() {
    if (!VendoreSignal.value() && !VendorReuters.value() && !VendorYahoo.value() && !VendorOther.value())
        throw AppError(err::InvalidCall, "the list " + DownLoadType() + " has no data vendor");
    std::string code = VendoreSignal.value()   ? "eSignal"
                       : VendorReuters.value() ? "Reuters"
                       : VendorYahoo.value()   ? "Yahoo"
                                               : "ORG";
    ChangeCaptionsOnButtons();

    int number = list_number(*this);
    AtomicTextFile file(ListFileName());
    file.write_line(code + "," + code);
    int flags[4] = {DailyInterval.value(), WeeklyInterval.value(), MonthlyInterval.value(), QuarterlyInterval.value()};
    if (number == 6) {
        flags[0] = 1, flags[1] = 0, flags[2] = 0, flags[3] = 0;
    } else if (number == 7) {
        flags[0] = 1, flags[1] = 1, flags[2] = 1, flags[3] = 1;
    }
    file.write_line("DailyInterval," + std::to_string(flags[0]));
    file.write_line("WeeklyInterval," + std::to_string(flags[1]));
    file.write_line("MonthlyInterval," + std::to_string(flags[2]));
    file.write_line("QuarterlyInterval," + std::to_string(flags[3]));
    for (const std::string& item : List6.items()) file.write_line(number >= 6 ? trim(item) : list_file_record(item));
    file.commit();
    LoadedListDamaged = false;
    ChangeCaptionsOnButtons();
}

std::string Form1::DownLoadType() const {
    double number = leading_number(ListNumber);
    if (number == 6) return "'All Daily' Periods";
    if (number == 7) return "'All Periods'";
    return "Download List " + ListNumber;
}

std::string Form1::ListDirectory() const { return with_trailing_separator(PathToLists.text()); }

// The loaded list's issues for a pass over them: the list file past its five header records, or
// the master file for All Daily and All Periods. The download run and the statistic files read it.
std::unique_ptr<FieldReader> Form1::OpenDownloadList() {
    WriteLog("OpenDownloadList", "");
    int list = list_number(*this);
    if (list > 5) return std::make_unique<FieldReader>(RootDirectory + MasterFileName);
    auto source = std::make_unique<FieldReader>(ListFileName());
    // The list file's five header records.
    for (int record = 0; record < 5; ++record) {
        IssueName = source->read_field();
        IssueSymbol = source->read_field();
    }
    return source;
}

} // namespace corvane
