// The main window object: control registration, option groups and the reactions of the controls.
#include "form/form1.h"

#include "base/number_text.h"

namespace corvane {

namespace {

// The text with its line ends (CR, LF or CR LF) shown as " / ".
std::string on_one_line(const std::string& text) {
    std::string one_line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            one_line += " / ";
        } else {
            one_line += text[i];
        }
    }
    return one_line;
}

} // namespace

Form1::~Form1() = default;

Form1::Form1(Platform& p, std::string program_directory) : platform(p) {
    RootDirectory = std::move(program_directory);
    register_controls();
    Password.set_masked(true);
    List5.set_multi_select(true);
    List5.tip = "Click and drag a single item from this column, to your download list in the right column. or "
                "multiselect from the left column and drag all into the right column.";
    List6.tip = "This column contains your download list.  Double clicking an item in this list will remove it.";
    Frame20.tip = "For no limit, leave this field blank.";
    Label9.set_fore_colour({0, 0, 255});
    for (Label* blue : {&Label7, &Label34, &Label1, &Label2, &Label33, &Label26, &Label24, &Label39, &Label8, &Label37})
        blue->set_fore_colour({0, 0, 255});
    PathToMSPxFiles.set_fore_colour({0, 0, 255});
    DisplayVersionNum.set_fore_colour({128, 128, 128});
    const Rgb light_green{192, 255, 192};
    for (Control* c : std::initializer_list<Control*>{&Label9, &Frame23, &MakeMetaStockPxFiles, &AutoCreateOneStatFiles})
        c->set_back_colour(light_green);
    Frame25.set_back_colour({255, 255, 192});
    Frame24.set_back_colour({192, 255, 255});
    Frame27.set_back_colour({255, 192, 203});
    Frame28.set_back_colour({255, 224, 192});
    // Two further "Exit" buttons of the lowest row have no behaviour of their own and would lie under
    // the working Exit buttons of their pages; they are not shown.
    for (Button* b : {&Delete1, &Delete2}) b->set_visible(false);

    // Initial values of the settings, where they differ from an empty or unchecked control.
    RetryNumber.set_text("1");
    ParallelTransfers.set_text("4");
    DownloadCompleteMessageYes.set_value(true);
    SystemMessagesYes.set_value(true);
    MaxFilenameLength.set_text("Select One");
    for (ComboBox* c : {&Stat1File1, &Stat2File1, &Stat3File1, &Stat4File1, &Stat5File1, &Stat6File1,
                        &Stat1File2, &Stat2File2, &Stat3File2, &Stat4File2, &Stat5File2, &Stat6File2,
                        &Stat1File3, &Stat2File3, &Stat3File3, &Stat4File3, &Stat5File3, &Stat6File3})
        c->set_text("Select One");
    ReplaceZeroValues.set_text("0");
    ChartStatistic.set_text("Advances");
    ChartSpan1Year.set_value(true);
    // A new schedule runs on weekdays, as corvanesync-schedule's does without days.
    for (CheckBox* day : ScheduleDayBoxes())
        if (day != &ScheduleSaturday && day != &ScheduleSunday) day->set_value(1);
    // Reactions run from here on; the initial values above are the controls' start states.
    connect_reactions();
}

void Form1::register_controls() {
#define CONTROL(Kind, Name, Page, Parent, Caption, L, T, W, H)                                          \
    Name.define(#Name, Page, Parent, Caption, Place{L, T, W, H});                                      \
    m_controls.push_back(&Name);                                                                       \
    m_by_name[#Name] = &Name;
#include "form/controls.def"
#undef CONTROL
    // Option buttons exclude the others of their own frame only. A borderless frame is a panel behind
    // some of a frame's controls, not a group of its own: its options belong to the frame around it.
    for (Control* c : m_controls) {
        if (c->kind() != ControlKind::OptionButton) continue;
        std::string frame = c->parent();
        for (Control* up = find_control(frame); up && up->caption().empty() && !up->parent().empty();
             up = find_control(frame))
            frame = up->parent();
        auto& group = m_option_groups[frame];
        if (!group) group = std::make_unique<std::vector<OptionButton*>>();
        group->push_back(static_cast<OptionButton*>(c));
        static_cast<OptionButton*>(c)->join_group(group.get());
    }
}

Control* Form1::find_control(const std::string& name) {
    auto it = m_by_name.find(name);
    return it == m_by_name.end() ? nullptr : it->second;
}

std::vector<OptionButton*> Form1::option_group(const OptionButton& option) const {
    for (const auto& [frame, group] : m_option_groups)
        for (OptionButton* member : *group)
            if (member == &option) return *group;
    return {};
}

void Form1::connect_reactions() {
    auto on = [](Control& control, std::function<void()> procedure) { control.reaction = std::move(procedure); };
    on(Exit1, [this] { Exit1_Click(); });
    on(Exit2, [this] { Exit2_Click(); });
    on(Exit3, [this] { Exit3_Click(); });
    on(Exit4, [this] { Exit4_Click(); });
    on(Exit6, [this] { Exit6_Click(); });
    on(DownLoadDetails, [this] { DownLoadButton_Details(); });
    on(GenerateLogFile, [this] { GenerateLogFile_Click(); });
    on(SetUpOverview, [this] { SetUpOverview_Click(); });
    on(GeneralSettings, [this] { GeneralSettings_Click(); });
    on(TestSettings, [this] { TestSettings_Click(); });
    on(DownloadSettings, [this] { DownloadSettings_Click(); });
    on(FullDownloads, [this] { FullDownloads_Click(); });
    on(AutomatedDownloads, [this] { AutomatedDownloads_Click(); });
    on(SpecialFunctions, [this] { SpecialFunctions_Click(); });
    on(CorvaneFilesWebSite, [this] { CorvaneFilesWebSite_Click(); });
    on(SaveToINI, [this] { SaveToINI_Click(); });
    on(SaveSettings, [this] { SaveSettings_Click(); });
    on(SaveSettings2, [this] { SaveSettings2_Click(); });
    on(RetryNumber, [this] { RetryNumber_Change(); });
    RetryNumber.leave_reaction = [this] { RetryNumber_LostFocus(); };
    for (TextBox* box : {&UserName, &Password, &IPAddress}) box->leave_reaction = [this] { LoginOrServer_LostFocus(); };
    on(TestLogin, [this] { TestLogin_Click(); });
    on(BrowseToDownloadPath, [this] { BrowseToDownloadPath_Click(); });
    on(BrowseToCompositeListPath, [this] { BrowseToCompositeListPath_Click(); });
    on(BrowseToMSPxFilePath, [this] { BrowseToMSPxFilePath_Click(); });
    on(ImplementSpecialFunctions, [this] { ImplementSpecialFunctions_Click(); });
    on(PaidSubscriptionPlus, [this] { PaidSubscriptionPlus_Click(); });
    on(PaidAllUS, [this] { PaidAllUS_Click(); });
    on(DownloadList1, [this] { DownloadList1_Click(); });
    on(DownloadList2, [this] { DownloadList2_Click(); });
    on(DownloadList3, [this] { DownloadList3_Click(); });
    on(DownloadList4, [this] { DownloadList4_Click(); });
    on(DownloadList5, [this] { DownloadList5_Click(); });
    on(DownloadList6, [this] { DownloadList6_Click(); });
    on(DownloadList7, [this] { DownloadList7_Click(); });
    on(LoadDownloadFile, [this] { LoadDownloadFile_Click(); });
    on(SaveDownloadList, [this] { SaveDownloadList_Click(); });
    on(AddByString, [this] { AddByString_Click(); });
    on(ClearList, [this] { ClearList_Click(); });
    on(MoveAllToDownloadList, [this] { MoveAllToDownloadList_Click(); });
    on(DownLoadButton, [this] { DownLoadButton_Click(); });
    on(SelectAllStatFiles, [this] { SelectAllStatFiles_Click(); });
    on(ClearAllStatFiles, [this] { ClearAllStatFiles_Click(); });
#define STATISTIC(Name) on(Name, [this] { Name##_Click(); });
#include "records/statistics.def"
#undef STATISTIC
    on(MakeList1StatFiles, [this] { MakeList1StatFiles_Click(); });
    on(MakeList2StatFiles, [this] { MakeList2StatFiles_Click(); });
    on(MakeList3StatFiles, [this] { MakeList3StatFiles_Click(); });
    on(MakeList4StatFiles, [this] { MakeList4StatFiles_Click(); });
    on(MakeList5StatFiles, [this] { MakeList5StatFiles_Click(); });
    on(MakeAllDailyStatFiles, [this] { MakeAllDailyStatFiles_Click(); });
    on(MakeAllPeriodsStatFiles, [this] { MakeAllPeriodsStatFiles_Click(); });
    on(ScheduleList, [this] { ScheduleList_Click(); });
    on(ScheduleAdd, [this] { ScheduleAdd_Click(); });
    on(ScheduleRemove, [this] { ScheduleRemove_Click(); });
    on(RefreshScheduledRuns, [this] { ShowScheduledRuns(); });
    on(OpenLogFile, [this] { OpenLogFile_Click(); });
    on(OpenDataDirectory, [this] { OpenDataDirectory_Click(); });
    on(OHLCVV, [this] { OHLCVV_Click(); });
    on(EqWtOHLCVV, [this] { EqWtOHLCVV_Click(); });
    on(UserDefFile1, [this] { UserDefFile1_Click(); });
    on(UserDefFile2, [this] { UserDefFile2_Click(); });
    on(UserDefFile3, [this] { UserDefFile3_Click(); });
    on(RefreshStatus, [this] { RefreshStatus_Click(); });
    on(DataStatusTable, [this] { DataStatusTable_Click(); });
    on(ChartStatistic, [this] { ChartStatistic_Change(); });
    // Of the span options only the one turned on redraws.
    for (OptionButton* span : {&ChartSpan3Months, &ChartSpan1Year, &ChartSpan5Years, &ChartSpanAll})
        on(*span, [this, span] {
            if (span->value()) ChartSpan_Click();
        });
    SSTab1.page_selected = [this](int page) {
        if (page == kDataStatusPage) RefreshDataStatus();
    };
}

Answer Form1::MsgBox(const std::string& text, Buttons buttons, Icon icon, const std::string& title) {
    // An unattended run's box waits for the end of the run, and the run goes on as without a user.
    if (DeferringBoxes()) {
        BoxesAfterRun.push_back({text, title, buttons, icon, {}});
        return buttons == Buttons::OK ? Answer::OK : Answer::No;
    }
    if (platform.dialogs.can_show_boxes()) return platform.dialogs.message_box(text, title, buttons, icon);
    // Nobody could answer a box: its text goes to standard error and the log, and it takes the
    // answer that lets the program go on by itself. A box's text may come from the data server
    // (the system message, removed symbols).
    platform.console.error_line(box_as_one_line(title, text));
    WriteLog("Message box - " + title + " - " + on_one_line(text), PeriodName);
    switch (buttons) {
    case Buttons::OK:
        return Answer::OK;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        return Answer::No;
    }
    return Answer::OK;
}

std::string box_as_one_line(const std::string& title, const std::string& text) {
    // Every line begins with the program's name, once: a title that is the program's name, or
    // begins with it, gives only what follows the name.
    std::string shown_title = title;
    if (shown_title == "CorvaneSync")
        shown_title.clear();
    else if (shown_title.rfind("CorvaneSync ", 0) == 0)
        shown_title.erase(0, 12);
    std::string line = "CorvaneSync: " + (shown_title.empty() ? "" : shown_title + ": ") + on_one_line(text);
    return with_controls_escaped(line);
}

} // namespace corvane
