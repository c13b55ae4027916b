// The run history as the program keeps it, the end of an unattended run (its boxes after the
// installation is given up, its notification), refused starts and the requests they leave.
#include "form/form1.h"

#include "base/number_text.h"
#include "base/utf8_path.h"
#include "history/run_history.h"

#include <filesystem>

namespace corvane {

namespace fs = std::filesystem;

namespace {

std::string periods_run(const Form1& form) {
    std::string periods;
    const std::pair<const CheckBox*, const char*> boxes[] = {{&form.DailyInterval, "Daily"},
                                                             {&form.WeeklyInterval, "Weekly"},
                                                             {&form.MonthlyInterval, "Monthly"},
                                                             {&form.QuarterlyInterval, "Quarterly"}};
    for (const auto& [box, name] : boxes) {
        if (!box->checked()) continue;
        if (!periods.empty()) periods += ' ';
        periods += name;
    }
    return periods;
}

} // namespace

void Form1::BeginRunRecord() {
    Outcome.StartedAt = platform.clock.now();
    Outcome.StartedMonotonic = platform.clock.monotonic_seconds();
    Outcome.StartKnown = true;
}

void Form1::RecordRunHistory(int status, const std::vector<std::string>& extra_lines) {
    std::vector<std::string> removals;
    removals.swap(ListRemovals);
    if (ProgramDirectory.empty()) return;
    if (!Outcome.StartKnown) BeginRunRecord();
    RunRecord record;
    record.start = iso8601_local(Outcome.StartedAt);
    record.list = static_cast<int>(leading_number(ListNumber));
    record.list_name = DownLoadType();
    record.periods = periods_run(*this);
    record.updated = Outcome.FilesUpdated;
    record.failed = Outcome.Counts.DataFilesFailed; // the summary line's numbers: data files
    record.elapsed_seconds = platform.clock.monotonic_seconds() - Outcome.StartedMonotonic;
    record.status = status;
    std::vector<std::string> lines{RunSummaryLine()};
    lines.insert(lines.end(), extra_lines.begin(), extra_lines.end());
    // What the run took from the lists is no failure, but its record tells it.
    lines.insert(lines.end(), removals.begin(), removals.end());
    // The reasons in plain words, then the log's lines of the failures.
    if (!Outcome.Failures.empty()) {
        const std::vector<std::string> reasons = FailureReasonLines();
        lines.insert(lines.end(), reasons.begin(), reasons.end());
        lines.push_back(kLogLinesHeading);
    }
    lines.insert(lines.end(), Outcome.Failures.begin(), Outcome.Failures.end());
    try {
        add_run_record(RunHistoryPath(), RunHistoryDirectory(), record, lines);
        if (RunListNumber == 0) ShowScheduledRuns();
        if (RunListNumber >= 1) {
            if (status != 0) {
                write_lines_atomically(UntoldFailurePath(), {record.start});
            } else {
                std::error_code ec;
                fs::remove(path_of(UntoldFailurePath()), ec);
            }
        }
    } catch (const AppError& e) {
        WriteLog("RecordRunHistory Error Number " + NumberText(e.number()) + " - " + e.description(),
                 PeriodName);
        if (RunListNumber >= 1)
            platform.console.error_line("CorvaneSync: the run history could not be written: " +
                                        e.description());
    }
}

void Form1::TellUntoldFailure() {
    ShowScheduledRuns();
    std::string start;
    try {
        if (!file_exists(UntoldFailurePath())) return;
        FieldReader file(UntoldFailurePath());
        if (!file.at_end()) start = trim(file.read_line());
    } catch (const AppError&) {
        return;
    }
    std::error_code ec;
    fs::remove(path_of(UntoldFailurePath()), ec);
    if (start.empty()) return;
    std::vector<std::string> lines = read_failure_lines(RunHistoryDirectory(), start);
    // Runs that started in the same second share a file, each run's lines after an empty line: the
    // latest run's summary opens the last of them.
    std::string summary = "CorvaneSync: (no summary was kept)";
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (i == 0 || lines[i - 1].empty()) summary = lines[i];
    MsgBox("The latest unattended run, started " + start + ", did not end well:\r" + summary +
               "\r\rThe run history is in " + RunHistoryPath() + ", the failure lines of the last runs in " +
               RunHistoryDirectory() + ". The Scheduled Runs page shows them.",
           Buttons::OK, Icon::Exclamation, "CorvaneSync Unattended Run");
    ShowScheduledRunsPage();
}

void Form1::NotifyRunSummary(const std::string& summary) {
    if (platform.notifier) platform.notifier->notify("CorvaneSync unattended run", summary);
}

void Form1::RefuseUnattendedStart(std::int16_t list) {
    const std::string line = "CorvaneSync: another CorvaneSync program is running on this installation (" +
                             ProgramDirectory + "); list " + std::to_string(list) + " was not run";
    platform.console.error_line(line);
    const std::string loaded = ListNumber;
    const std::int16_t run_list = RunListNumber;
    ListNumber = std::to_string(list);
    RunListNumber = list;
    // The program holding the installation offers to run the list.
    try {
        write_lines_atomically(RunRequestPath(), {std::to_string(list), iso8601_local(platform.clock.now())});
    } catch (const AppError& e) {
        platform.console.error_line("CorvaneSync: " + e.description());
    }
    RecordRunHistory(kExitInstallationInUse, {line});
    NotifyRunSummary(line);
    ListNumber = loaded;
    RunListNumber = run_list;
}

std::int16_t Form1::TakeRunRequest(std::string* when) {
    if (!file_exists(RunRequestPath())) return 0;
    double number = 0;
    try {
        FieldReader file(RunRequestPath());
        if (!file.at_end()) number = leading_number(file.read_line());
        if (!file.at_end() && when) *when = trim(file.read_line());
    } catch (const AppError&) {
    }
    std::error_code ec;
    fs::remove(path_of(RunRequestPath()), ec);
    return number >= 1 && number <= 7 ? static_cast<std::int16_t>(number) : 0;
}

bool Form1::DeferringBoxes() const {
    return RunListNumber >= 1 && !InstallationReleased && platform.dialogs.can_show_boxes();
}

void Form1::ReleaseInstallationAndShowBoxes() {
    platform.lock.release();
    InstallationReleased = true;
    std::vector<DeferredBox> boxes;
    boxes.swap(BoxesAfterRun);
    // The launcher may end with the run's status now: a box nobody answers then keeps no
    // scheduler's job running either.
    if (!boxes.empty()) platform.ending.announce_status(ExitStatus);
    for (const DeferredBox& box : boxes) {
        Answer answer = MsgBox(box.text, box.buttons, box.icon, box.title);
        if (answer == Answer::Yes && !box.address_on_yes.empty()) GoToURL(box.address_on_yes);
    }
}

} // namespace corvane
