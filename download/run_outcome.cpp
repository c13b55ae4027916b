// What a download run achieved: the data files updated, the failures with their log lines, and the
// texts that report them (completion captions, pop-up, the unattended run's summary line).
#include "app/form1.h"

#include "app/number_text.h"

namespace corvane {

void Form1::RecordFailure(const std::string& message, const std::string& context) {
    WriteLog(message, context);
    ++Outcome.FilesFailed;
    std::string line = context.empty() ? message : context + " - " + message;
    Outcome.Failures.push_back(line);
    if (RunListNumber >= 1) platform.console.error_line("CorvaneSync: " + with_controls_escaped(line));
}

void Form1::RecordDerivedFileFailure(const std::string& message) {
    // Derived files that a download run could not make are failures of that run; on their own (a
    // statistic file button) they are logged.
    if (RunInProgress)
        RecordFailure(message, PeriodName);
    else
        WriteLog(message, PeriodName);
}

std::string Form1::FailedFilesLine() const {
    if (Outcome.FilesFailed == 0) return "";
    return Outcome.FilesFailed == 1 ? "1 file could not be updated."
                                    : std::to_string(Outcome.FilesFailed) + " files could not be updated.";
}

std::string Form1::RunSummaryLine() const {
    std::string periods;
    const std::pair<const CheckBox*, const char*> boxes[] = {{&DailyInterval, "Daily"},
                                                             {&WeeklyInterval, "Weekly"},
                                                             {&MonthlyInterval, "Monthly"},
                                                             {&QuarterlyInterval, "Quarterly"}};
    for (const auto& [box, name] : boxes) {
        if (!box->checked()) continue;
        if (!periods.empty()) periods += ", ";
        periods += name;
    }
    std::string line =
        "CorvaneSync: " + DownLoadType() + " (" + (periods.empty() ? "no period" : periods) + "): ";
    if (!Outcome.Started) return line + "the download did not start; nothing was updated";
    line += std::to_string(Outcome.FilesUpdated) + (Outcome.FilesUpdated == 1 ? " file" : " files") +
            " updated, " + std::to_string(Outcome.FilesFailed) + " failed";
    if (!Outcome.Elapsed.empty()) line += ", elapsed time " + Outcome.Elapsed;
    return line;
}

void Form1::NoteFailureReason(const AppError& error, bool of_issue) {
    RunFailureReasons.note(error, of_issue ? ListSymbol : std::string(), of_issue);
}

std::vector<std::string> Form1::FailureReasonLines() const {
    return RunFailureReasons.lines(server_host_and_port(IPAddress.text()));
}

int Form1::UnattendedExitStatus() const {
    if (!Outcome.Started) return kExitRunNotStarted;
    return Outcome.FilesFailed == 0 ? 0 : kExitFilesFailed;
}

void Form1::ReportActionError(const std::string& action, int number, const std::string& description) {
    WriteLog(action + " Error Number " + NumberText(number) + " - " + description, PeriodName);
    MsgBox("Error Number " + std::to_string(number) + " - " + description, Buttons::OK, Icon::Critical);
}

} // namespace corvane
