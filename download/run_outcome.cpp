// What a download run achieved: the data files updated, the failures with their log lines, and the
// texts that report them (completion captions, pop-up, the unattended run's summary line).
#include "form/form1.h"

#include "base/number_text.h"

#include <algorithm>
#include <cctype>

namespace corvane {

// Each call counts one failure in two places: FilesFailed, the total that UnattendedExitStatus and
// the pop-up icon go by, and the count of its kind, from which CompletionDetails words its
// clauses. The text itself goes to the log and to Outcome.Failures. named_file is read only for
// FailureKind::NamedFile.
void Form1::RecordFailure(const std::string& message, const std::string& context, FailureKind kind,
                          const std::string& named_file) {
    WriteLog(message, context);
    ++Outcome.FilesFailed;
    RunCounts& counts = Outcome.Counts;
    switch (kind) {
    case FailureKind::DataFile:
        ++counts.DataFilesFailed;
        break;
    case FailureKind::StatisticFile:
        ++counts.StatisticFilesNotMade;
        break;
    case FailureKind::PriceFile:
        ++counts.PriceFilesNotMade;
        break;
    case FailureKind::Conversion:
        ++counts.ConversionsFailed;
        break;
    case FailureKind::NamedFile:
        // A file that fails again is listed once, so that the completion text doesn't repeat its
        // name; FilesFailed has still gone up for each failure.
        if (std::find(counts.FilesNotFetched.begin(), counts.FilesNotFetched.end(), named_file) ==
            counts.FilesNotFetched.end())
            counts.FilesNotFetched.push_back(named_file);
        break;
    case FailureKind::Other:
        ++counts.OtherFailures;
        break;
    }
    std::string line = context.empty() ? message : context + " - " + message;
    Outcome.Failures.push_back(line);
    // Only the console copy has its controls escaped; the line kept in Outcome.Failures stays as
    // built.
    if (RunListNumber >= 1) platform.console.error_line("CorvaneSync: " + with_controls_escaped(line));
}

// One failure can cost several derived files: files says how many, while the log and
// Outcome.Failures get a single line.
void Form1::RecordDerivedFileFailure(const std::string& message, FailureKind kind, int files) {
    // Derived files that a download run could not make are failures of that run; on their own (a
    // statistic file button) they are logged.
    if (!RunInProgress) {
        WriteLog(message, PeriodName);
        return;
    }
    RecordFailure(message, PeriodName, kind);
    // RecordFailure has already counted one, so files = 5 adds 4 more. Zero or less adds nothing,
    // and the failure still counts as one.
    const int more = files > 1 ? files - 1 : 0;
    Outcome.FilesFailed += more;
    if (kind == FailureKind::StatisticFile) Outcome.Counts.StatisticFilesNotMade += more;
    if (kind == FailureKind::PriceFile) Outcome.Counts.PriceFilesNotMade += more;
}

namespace {

std::string counted(int count, const std::string& singular, const std::string& plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// "a", "a and b", "a, b and c".
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The conditional is the whole right-hand side of +=. With three items, i = 1 puts ", "
        // and i = 2, the last, puts " and ".
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

} // namespace

// Returns either nothing or a single sentence, with the clauses in a fixed order and joined by ";
// ". RunSummaryLine and RetrieveSystemMessages both use it, so a change of wording shows in both.
std::vector<std::string> Form1::CompletionDetails() const {
    const RunCounts& counts = Outcome.Counts;
    std::vector<std::string> clauses;
    if (counts.DataFilesFailed > 0) {
        const bool one =
            counts.DataFilesTotal == 1 || (counts.DataFilesTotal == 0 && counts.DataFilesFailed == 1);
        std::string files = one ? " data file could not be updated" : " data files could not be updated";
        // With 1 failure in 12 the clause reads "1 of 12 data files could not be updated". When
        // the total is below the failures, as with a total of 0 and 3 failures, "of" is left out:
        // "3 data files could not be updated".
        if (counts.DataFilesTotal >= counts.DataFilesFailed)
            clauses.push_back(std::to_string(counts.DataFilesFailed) + " of " +
                              std::to_string(counts.DataFilesTotal) + files);
        else
            clauses.push_back(std::to_string(counts.DataFilesFailed) + files);
    }
    // Both derived kinds share one verb: "2 statistic files and 1 price file could not be made".
    std::vector<std::string> derived;
    if (counts.StatisticFilesNotMade > 0)
        derived.push_back(counted(counts.StatisticFilesNotMade, "statistic file", "statistic files"));
    if (counts.PriceFilesNotMade > 0)
        derived.push_back(counted(counts.PriceFilesNotMade, "price file", "price files"));
    if (!derived.empty()) clauses.push_back(joined(derived) + " could not be made");
    if (counts.ConversionsFailed > 0)
        clauses.push_back(
            counted(counts.ConversionsFailed, "MetaStock conversion failed", "MetaStock conversions failed"));
    if (!counts.FilesNotFetched.empty())
        clauses.push_back(joined(counts.FilesNotFetched) + " could not be fetched");
    if (counts.OtherFailures > 0)
        clauses.push_back(
            counted(counts.OtherFailures, "other step of the run failed", "other steps of the run failed"));
    if (clauses.empty()) return {};
    std::string line;
    for (const std::string& clause : clauses)
        line += (line.empty() ? "" : "; ") + clause;
    // The early return above ensures that line[0] exists. The cast is needed because toupper is
    // undefined for negative char values. A leading digit stays as it is; "the master file"
    // becomes "The master file".
    line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    return {line + "."};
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
    // Without a start the counts mean nothing, so they are left out.
    if (!Outcome.Started) return line + "the download did not start; nothing was updated";
    // The two numbers count data files: they add up to the data files of the list.
    line += std::to_string(Outcome.FilesUpdated) + (Outcome.FilesUpdated == 1 ? " file" : " files") +
            " updated, " + std::to_string(Outcome.Counts.DataFilesFailed) + " failed";
    if (!Outcome.Elapsed.empty()) line += ", elapsed time " + Outcome.Elapsed;
    const std::vector<std::string> details = CompletionDetails();
    // The count text has no full stop of its own, so the first detail supplies it: "11 files
    // updated, 1 failed. 1 of 12 data files could not be updated."
    for (std::size_t i = 0; i < details.size(); ++i)
        line += (i == 0 ? ". " : " ") + details[i];
    return line;
}

// The current ListSymbol is passed on only for a failure of an issue; otherwise the symbol is
// empty.
void Form1::NoteFailureReason(const AppError& error, bool of_issue) {
    RunFailureReasons.note(error, of_issue ? ListSymbol : std::string(), of_issue);
}

// The server address is read from its field when the lines are built, not when the failure was
// noted.
std::vector<std::string> Form1::FailureReasonLines() const {
    return RunFailureReasons.lines(server_host_and_port(IPAddress.text()));
}

// Started is tested first, since a run that never began can have no failures and would otherwise
// return 0. Failures of every kind count here, not just data files.
int Form1::UnattendedExitStatus() const {
    if (!Outcome.Started) return kExitRunNotStarted;
    return Outcome.FilesFailed == 0 ? 0 : kExitFilesFailed;
}

void Form1::DownLoadButton_Details() {
    // While a run is going on the caption shows progress, not a result.
    if (RunInProgress) return;
    std::string text = DownLoadButton.caption();
    // Message box texts here break lines with "\r", so the caption's "\n" is changed in a copy.
    for (char& c : text)
        if (c == '\n') c = '\r';
    MsgBox(text, Buttons::OK, Outcome.FilesFailed > 0 ? Icon::Exclamation : Icon::Information,
           "CorvaneSync Download");
}

// Leaves Outcome alone, so an error reported here doesn't alter the run's counts or exit status.
void Form1::ReportActionError(const std::string& action, int number, const std::string& description) {
    WriteLog(action + " Error Number " + NumberText(number) + " - " + description, PeriodName);
    MsgBox("Error Number " + std::to_string(number) + " - " + description, Buttons::OK, Icon::Critical);
}

} // namespace corvane
