// The Scheduled Runs page: schedules through the same code as corvanesync-schedule, the run history
// latest first with its failures in red, the log file and the data directory, and the requests of
// refused launchers.
#include "form/form1.h"

#include "base/number_text.h"
#include "base/utf8_path.h"
#include "history/run_history.h"
#include "schedules/schedule.h"
#include "schedules/task_scheduler.h"

#include <array>
#include <filesystem>

namespace corvane {

namespace {

// The first selected row, or -1 when none is. The schedule list holds list N in row N - 1, so
// callers pass row + 1 to the scheduler.
int selected_row(const ListBox& list) {
    for (int row = 0; row < list.count(); ++row)
        if (list.selected(row)) return row;
    return -1;
}

std::string time_text(int hour, int minute) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    return text;
}

// The separator goes in only once some text is there, so {"a", "b"} with " / " gives "a / b" and
// no lines give an empty text. Callers choose " / " for the log, "\n" for the label and "\r" for
// message boxes.
std::string joined(const std::vector<std::string>& lines, const char* separator) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += separator;
        text += line;
    }
    return text;
}

} // namespace

// Windows schedules through Task Scheduler, which has no crontab form to offer.
#ifdef _WIN32
constexpr bool kCrontabOffered = false;
#else
// An ordinary constant rather than a preprocessor branch at each use: the code for both schedulers
// is compiled on every system, so both classes have to build everywhere.
constexpr bool kCrontabOffered = true;
#endif

// Makes a fresh scheduler for each call, so nothing is remembered between two operations. It
// dereferences platform.commands without a test; callers check that pointer first.
std::unique_ptr<Schedules> Form1::InstallationScheduler() {
    ScheduleTarget target = schedule_target(LauncherPath, ProgramDirectory, InstallationEnvironment);
    if (!kCrontabOffered)
        return std::make_unique<TaskScheduler>(*platform.commands, std::move(target),
                                               ProgramDirectory + "ScheduledTasks",
                                               TaskScheduler::default_launcher_home());
    return std::make_unique<Scheduler>(*platform.commands, std::move(target),
                                       Scheduler::default_unit_directory());
}

// The list's name for items and messages, taken from its download button without the "&" signs.
// For list 3, "Sm&all" becomes "Small (list 3)" while "List &3" stays "List 3", as it holds the
// number already. An empty caption, or a list outside 1 to 7, which has no button here, gives
// "List N".
std::string Form1::ScheduleListName(int list) const {
    const Button* buttons[7] = {&DownloadList1, &DownloadList2, &DownloadList3, &DownloadList4,
                                &DownloadList5, &DownloadList6, &DownloadList7};
    std::string caption;
    if (list >= 1 && list <= 7)
        for (char c : buttons[list - 1]->caption())
            if (c != '&') caption += c;
    caption = trim(caption);
    const std::string number = std::to_string(list);
    if (caption.empty()) return "List " + number;
    return caption.find(number) == std::string::npos ? caption + " (list " + number + ")" : caption;
}

void Form1::ShowScheduledRuns() {
    WriteLog("ShowScheduledRuns", PeriodName);
    // Clearing the list below drops the selection, so the row is kept and selected again at the
    // end.
    const int keep = selected_row(ScheduleList);
    ScheduleWithCron.set_visible(kCrontabOffered);
    std::vector<ScheduleEntry> entries;
    if (platform.commands) entries = InstallationScheduler()->entries(std::time(nullptr));
    ShownSchedules.clear();
    // The entries are kept for ScheduleList_Click, which fills the time, the days and the crontab
    // box from them without asking the scheduler again.
    for (const ScheduleEntry& entry : entries)
        ShownSchedules.push_back({entry.list, entry.days, entry.hour, entry.minute, entry.cron});
    {
        // Listing the schedules again keeps the time and days the user set.
        struct Listing {
            // ScheduleList_Click returns at once while this flag is set. The destructor clears it
            // however the block is left, an exception included; otherwise later clicks would be
            // ignored.
            bool& flag;
            ~Listing() { flag = false; }
        } listing{ListingSchedules};
        ListingSchedules = true;
        ScheduleList.clear();
        // The window has seven lists although the schedulers accept nine. When a list has two
        // entries, such as a timer and a crontab line, the later one gives the words, and
        // ScheduleList_Click ends with the same one.
        for (int list = 1; list <= 7; ++list) {
            std::string item = ScheduleListName(list) + ": not scheduled";
            for (const ScheduleEntry& entry : entries) {
                if (entry.list != list) continue;
                item = ScheduleListName(list) + ": " + week_days_text(entry.days) + " " +
                       time_text(entry.hour, entry.minute) + " - " + schedule_state_words(entry);
            }
            ScheduleList.add_item(item);
        }
        // Selected while ListingSchedules is still set, so a click event raised by this cannot
        // overwrite the controls.
        if (keep >= 0 && keep < ScheduleList.count()) ScheduleList.set_selected(keep, true);
    }

    RunHistoryList.clear();
    std::vector<RunRecord> records = read_run_history(RunHistoryPath());
    // Walks backwards to put the newest run in row 0. RunHistoryList_DblClick turns a row back
    // into a record by the same rule, so the two must change together.
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        std::string item = r->start + "   " + r->list_name + " (" +
                           (r->periods.empty() ? "no period" : r->periods) + "): " + RunOutcomeWords(*r);
        RunHistoryList.add_item(item);
        if (r->status != 0 || r->failed > 0)
            RunHistoryList.set_item_fore_colour(RunHistoryList.count() - 1, {192, 0, 0});
    }
}

// Tells three outcomes apart: clean, finished with failures, and not started. With 2 failed and 5
// updated it gives "finished with 2 failures, 5 files updated". The failure lines are read only
// for the third outcome, where neither the status nor the failure count says that files were
// tried.
std::string Form1::RunOutcomeWords(const RunRecord& record) const {
    const std::string updated =
        std::to_string(record.updated) + (record.updated == 1 ? " file updated" : " files updated");
    if (record.status == 0 && record.failed == 0) return "all files updated (" + updated + ")";
    if (record.status == kExitFilesFailed || record.failed > 0) {
        if (record.failed == 0) return "finished with failures, " + updated;
        return "finished with " + std::to_string(record.failed) + (record.failed == 1 ? " failure, " : " failures, ") +
               updated;
    }
    // A run that did not start: its reason is the line after its summary (the latest run's lines
    // come last in a file that runs of one second share).
    std::vector<std::string> lines = plain_run_lines(read_failure_lines(RunHistoryDirectory(), record.start));
    std::size_t summary = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (i == 0 || lines[i - 1].empty()) summary = i;
    std::string reason;
    // The bound also covers a run whose lines are gone: with no lines, 0 + 1 < 0 is false and the
    // reason stays empty.
    if (summary + 1 < lines.size() && !lines[summary + 1].empty()) reason = lines[summary + 1];
    const std::string prefix = "CorvaneSync: ";
    if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
    return reason.empty() ? "could not start, nothing was updated" : "could not start: " + reason;
}

// Copies the chosen list's schedule into the controls. For a list without a schedule nothing
// matches and the controls keep their values, so one time and set of days can be given to several
// lists in turn. With no row selected, row + 1 is 0, which is no list number.
void Form1::ScheduleList_Click() {
    if (ListingSchedules) return;
    const int row = selected_row(ScheduleList);
    for (const ShownSchedule& entry : ShownSchedules) {
        if (entry.list != row + 1) continue;
        ScheduleTime.set_time(entry.hour, entry.minute);
        const std::array<CheckBox*, 7> days = ScheduleDayBoxes();
        // Box number and bit number are the same, so ScheduleDayBoxes has to give Monday first and
        // Sunday last, as WeekDays counts them.
        for (std::size_t day = 0; day < days.size(); ++day)
            days[day]->set_value((entry.days >> day) & 1u);
        ScheduleWithCron.set_value(entry.cron ? 1 : 0);
    }
}

void Form1::ScheduleAdd_Click() {
    WriteLog("ScheduleAdd_Click", PeriodName);
    const int row = selected_row(ScheduleList);
    if (row < 0) {
        MsgBox("Please select the list to schedule.");
        return;
    }
    // Monday and Friday ticked give 1 | 16 = 17.
    WeekDays chosen = 0;
    const std::array<CheckBox*, 7> day_boxes = ScheduleDayBoxes();
    for (std::size_t day = 0; day < day_boxes.size(); ++day)
        if (day_boxes[day]->checked()) chosen |= 1u << day;
    // Stopped here because add takes an empty days text as Mon..Fri, which is not what a user who
    // ticked nothing asked for.
    if (chosen == 0) {
        MsgBox("Please tick the days on which " + ScheduleListName(row + 1) + " is to run.");
        return;
    }
    if (!platform.commands) return;
    std::unique_ptr<Schedules> scheduler = InstallationScheduler();
    const std::string list = std::to_string(row + 1);
    // The same checks as corvanesync-schedule add N HH:MM DAYS.
    const std::string time = trim(ScheduleTime.text());
    // The days go through their text form because add takes the same words as the command line and
    // checks them itself.
    const std::string days = week_days_text(chosen);
    ScheduleResult result = scheduler->add(list, time, days, kCrontabOffered && ScheduleWithCron.checked());
    WriteLog("ScheduleAdd_Click - " + joined(result.lines, " / "), PeriodName);
    if (result.no_user_manager) {
        // Without a user manager no timer can run: the crontab form is offered in its place.
        ScheduleMessage.set_caption("No systemd user manager answers: a timer needs a logged-in session or a "
                                    "user manager (loginctl enable-linger). Nothing was left behind.");
        const Answer answer = MsgBox(
            "A systemd timer cannot be set up: no systemd user manager answers. Timers need a logged-in "
            "session, or a user manager that runs without one (loginctl enable-linger).\r\rSchedule " +
                ScheduleListName(row + 1) + " with a crontab line instead?",
            Buttons::YesNo, Icon::Question, "CorvaneSync Scheduled Runs");
        WriteLog(std::string("ScheduleAdd_Click - crontab line ") +
                     (answer == Answer::Yes ? "chosen" : "declined"),
                 PeriodName);
        // After a refusal of the crontab line the label keeps the explanation set above, and the
        // list is read again.
        if (answer != Answer::Yes) {
            ShowScheduledRuns();
            return;
        }
        ScheduleWithCron.set_value(1);
        // The second attempt replaces the first result, so the label and the message box below
        // report just the crontab attempt.
        result = scheduler->add(list, time, days, true);
        WriteLog("ScheduleAdd_Click - " + joined(result.lines, " / "), PeriodName);
    }
    ScheduleMessage.set_caption(joined(result.lines, "\n"));
    // Success is told in the label alone; a failure also opens a message box.
    if (result.status != 0) MsgBox(joined(result.lines, "\r"), Buttons::OK, Icon::Exclamation);
    ShowScheduledRuns();
}

// Removes whichever form of schedule the selected list has. The list is read again after a failure
// too, so the page shows what the scheduler reports rather than what was asked for.
void Form1::ScheduleRemove_Click() {
    WriteLog("ScheduleRemove_Click", PeriodName);
    const int row = selected_row(ScheduleList);
    if (row < 0) {
        MsgBox("Please select the list whose schedule is to go.");
        return;
    }
    if (!platform.commands) return;
    ScheduleResult result = InstallationScheduler()->remove(std::to_string(row + 1));
    ScheduleMessage.set_caption(joined(result.lines, "\n"));
    WriteLog("ScheduleRemove_Click - " + joined(result.lines, " / "), PeriodName);
    if (result.status != 0) MsgBox(joined(result.lines, "\r"), Buttons::OK, Icon::Exclamation);
    ShowScheduledRuns();
}

void Form1::RunHistoryList_DblClick() {
    WriteLog("RunHistoryList_DblClick", PeriodName);
    const int row = selected_row(RunHistoryList);
    std::vector<RunRecord> records = read_run_history(RunHistoryPath());
    // Besides refusing "no selection", this keeps the unsigned subtraction below from wrapping
    // round.
    if (row < 0 || row >= static_cast<int>(records.size())) return;
    // Row 0 is the newest run, the last record: with 10 records, row 2 is record 7.
    const RunRecord& record = records[records.size() - 1 - static_cast<std::size_t>(row)];
    std::vector<std::string> lines = read_failure_lines(RunHistoryDirectory(), record.start);
    // The window shows the plain lines; the log's own lines of the failures stay in the file.
    std::string text = lines.empty()
                           ? "The lines of this run are no longer kept (only those of the last 50 runs are)."
                           : joined(plain_run_lines(lines), "\r");
    MsgBox(text, Buttons::OK,
           record.status == 0 && record.failed == 0 ? Icon::Information : Icon::Exclamation,
           "CorvaneSync Run " + record.start);
}

void Form1::OpenLogFile_Click() {
    WriteLog("OpenLogFile_Click", PeriodName);
    platform.urls.open_path(LogFilePath());
}

void Form1::OpenDataDirectory_Click() {
    WriteLog("OpenDataDirectory_Click", PeriodName);
    const std::string directory = with_trailing_separator(PathToDataFiles.text());
    std::error_code ec;
    // With an error code, is_directory answers false for a path it cannot examine instead of
    // throwing.
    if (directory.empty() || !std::filesystem::is_directory(path_of(directory), ec)) {
        MsgBox("The data directory " + directory + " does not exist yet; the first download makes it.");
        return;
    }
    platform.urls.open_path(directory);
}

// The page is filled before it is made visible and selected, so it does not open with old
// contents.
void Form1::ShowScheduledRunsPage() {
    ShowScheduledRuns();
    SSTab1.set_page_visible(kScheduledRunsPage, true);
    SSTab1.select(kScheduledRunsPage);
}

// Offers to run a list whose scheduled start was refused because this window holds the
// installation. A request is taken first, then its stored notice is removed, then the user is
// asked; on Yes the run starts through the same handlers as the user's own clicks.
void Form1::CheckRunRequests() {
    // A request waits while a run or an offer is in progress.
    if (RunInProgress || OfferingRunRequest) return;
    std::string when;
    // A number below 1 means that no request waits.
    const std::int16_t list = TakeRunRequest(&when);
    if (list < 1) return;
    // Told here, the refusal is not told again at the next start.
    std::error_code ec;
    // The error code makes a missing notice no error.
    std::filesystem::remove(path_of(UntoldFailurePath()), ec);
    // Keeps a further call from making a second offer while the question is open. It stays set
    // until this method returns, so also while the handlers below run, and Done clears it on every
    // way out.
    OfferingRunRequest = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{OfferingRunRequest};
    ShowScheduledRuns();
    Answer answer = MsgBox("A scheduled run of " + ScheduleListName(list) +
                               (when.empty() ? std::string() : " (" + when + ")") +
                               " could not start because this window holds the installation.\r\rRun " +
                               ScheduleListName(list) + " now?",
                           Buttons::YesNo, Icon::Question, "CorvaneSync Scheduled Run");
    WriteLog(std::string("CheckRunRequests - list ") + std::to_string(list) +
                 (answer == Answer::Yes ? " run" : " not run"),
             PeriodName);
    if (answer != Answer::Yes) return;
    switch (list) {
    // The list's own handler goes first because DownLoadButton_Click, called last, takes no list
    // number.
    case 1:
        DownloadList1_Click();
        break;
    case 2:
        DownloadList2_Click();
        break;
    case 3:
        DownloadList3_Click();
        break;
    case 4:
        DownloadList4_Click();
        break;
    case 5:
        DownloadList5_Click();
        break;
    case 6:
        DownloadList6_Click();
        break;
    default:
        DownloadList7_Click();
        break;
    }
    SSTab1.select(3);
    DownLoadButton_Click();
}

} // namespace corvane
