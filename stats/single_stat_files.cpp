// Single statistic files: one date,value file per checked statistic, issue and period, made after a
// download run or by the seven list buttons, each read from the issue's data file in one pass.
#include "form/form1.h"

#include "base/number_text.h"
#include "platform/files.h"
#include "stats/value_text.h"

#include <string>
#include <utility>
#include <vector>

namespace corvane {

namespace {

// The same three symbols that LoadedListDataFiles leaves out for Quarterly; the two tests have to
// agree for the Data Status page to list the files that are used here.
bool has_no_quarterly_data(const std::string& symbol) {
    return symbol == "$XAX" || symbol == "$NYA" || symbol == "$COMPQ";
}

// The last two texts say what was being worked on: a file name or path with the period, or a
// symbol with the statistic.
std::string error_line(const char* procedure, const AppError& e, const std::string& first,
                       const std::string& second) {
    return std::string(procedure) + " Error # " + NumberText(e.number()) + " - " + e.description() + " - " +
           first + " - " + second;
}

// The file name without ".csv": the symbol, or the symbol and the statistic, cut to the limit the
// file name setting gives (8 to 15 for its "Limit to" choices, else 100).
std::string stat_file_base(const std::string& setting, const std::string& symbol,
                           const std::string& statistic) {
    // With "Limit to 8 Characters", symbol "ABC" and statistic "ClosePx", the base "ABC-ClosePx"
    // has 11 characters and is cut to "ABC-Clos". Statistics whose cut names become equal do not
    // collide, because OpenOneStatFile gives each statistic its own directory. The limit of 100
    // holds for a symbol alone too.
    std::size_t limit = 100;
    std::string base = symbol;
    if (setting != "Use Issue Symbol") {
        base += "-" + statistic;
        for (int n = 8; n <= 15; ++n)
            if (setting == "Limit to " + std::to_string(n) + " Characters")
                limit = static_cast<std::size_t>(n);
    }
    if (base.size() > limit) base.resize(limit);
    return base;
}

// Whether the zero replacement text's leading number is not 0. The text is the same for every line
// of a pass, so its value is kept between calls.
bool replaces_zeros(const std::string& replacement) {
    // The text is parsed again only when it differs from the last one seen. An empty text matches
    // the starting value, so it gives false without being parsed.
    static std::string last_text;
    static bool last_result = false;
    if (replacement != last_text) {
        last_text = replacement;
        last_result = leading_number(replacement) != 0;
    }
    return last_result;
}

// Whether the text's leading number is 0; a text that starts with a digit other than 0 is not.
bool reads_as_zero(const std::string& text) {
    // A shortcut that spares most values the parsing: "12.5" is answered here, while "0.5" and
    // "-3" go on to leading_number.
    if (!text.empty() && text[0] >= '1' && text[0] <= '9') return false;
    return leading_number(text) == 0;
}

// Marks the program busy while a list's files are made, so that a click on the download button
// meanwhile (the window reacts during the waits) is refused.
class BusyScope {
  public:
    // The destructor sets the flag to false and does not restore an earlier value, so the caller
    // must check first that no run is in progress. The flag has to outlive the scope, which keeps
    // just a reference to it.
    explicit BusyScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }
    // A copy would clear the flag when it is destroyed, while the first scope is still at work.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    bool& m_flag;
};

// The check comes before ListNumber is changed, since a run in progress reads it. The list's box
// is ticked because MakeSingleStatFiles makes files only for a list whose box is checked.
void make_list_stat_files(Form1& form, const char* list_number, CheckBox& run_with) {
    if (form.RunInProgress) return;
    form.ListNumber = list_number;
    run_with.set_value(1);
    form.MakeListStatFiles();
}

} // namespace

// Each of the seven buttons passes a list number with its own box. The pairs must match the
// run_with array in MakeSingleStatFiles, where list n is looked up at index n - 1.
void Form1::MakeList1StatFiles_Click() {
    WriteLog("MakeList1StatFiles_Click", PeriodName);
    make_list_stat_files(*this, "1", RunWithList1);
}
void Form1::MakeList2StatFiles_Click() {
    WriteLog("MakeList2StatFiles_Click", PeriodName);
    make_list_stat_files(*this, "2", RunWithList2);
}
void Form1::MakeList3StatFiles_Click() {
    WriteLog("MakeList3StatFiles_Click", PeriodName);
    make_list_stat_files(*this, "3", RunWithList3);
}
void Form1::MakeList4StatFiles_Click() {
    WriteLog("MakeList4StatFiles_Click", PeriodName);
    make_list_stat_files(*this, "4", RunWithList4);
}
void Form1::MakeList5StatFiles_Click() {
    WriteLog("MakeList5StatFiles_Click", PeriodName);
    make_list_stat_files(*this, "5", RunWithList5);
}
void Form1::MakeAllDailyStatFiles_Click() {
    WriteLog("MakeAllDailyStatFiles_Click", PeriodName);
    make_list_stat_files(*this, "6", RunWithAllDaily);
}
void Form1::MakeAllPeriodsStatFiles_Click() {
    WriteLog("MakeAllPeriodsStatFiles_Click", PeriodName);
    make_list_stat_files(*this, "7", RunWithAllPeriods);
}

// Loads the list chosen in ListNumber, sets the data file names and then makes the files. The busy
// flag is taken after the check and released by the scope's destructor, so it is also cleared when
// a step throws.
void Form1::MakeListStatFiles() {
    WriteLog("MakeListStatFiles", PeriodName);
    if (RunInProgress) return;
    BusyScope busy(RunInProgress);
    try {
        SSTab1.select(3);
        PauseSeconds(0.025);
        RunStartTimer = static_cast<float>(platform.clock.seconds_since_midnight());
        // Set before the files are made, because MakeSingleStatFiles shows this time in its
        // caption.
        RunStartTime = platform.clock.now();
        LoadDownloadFile_Click();
        SetDataFileNames();
        MakeSingleStatFiles();
    } catch (const AppError& e) {
        WriteLog("MakeListStatFiles Error # " + NumberText(e.number()) + " - " + e.description(), PeriodName);
    }
}

// Goes through the four periods and reads the download list from its start for each, handing every
// usable issue to MakeIndividualStatFile. The sync and the closing captions run even when the
// list's box is not checked and no files are made.
void Form1::MakeSingleStatFiles() {
    // A failure of one step is logged and the next step runs, so that the closing captions always
    // follow; a failure inside a period ends that period only.
    auto step = [this](const std::function<void()>& statement) {
        // Only AppError is held back here; any other exception leaves the method.
        try {
            statement();
        } catch (const AppError& e) {
            RecordDerivedFileFailure("MakeSingleStatFiles Error # " + NumberText(e.number()) + " - " +
                                         e.description() + " - " + DownLoadType() + " - " + PeriodName,
                                     FailureKind::Other);
        }
    };
    const int list = static_cast<int>(leading_number(ListNumber));
    CheckBox* const run_with[] = {&RunWithList1, &RunWithList2,    &RunWithList3,     &RunWithList4,
                                  &RunWithList5, &RunWithAllDaily, &RunWithAllPeriods};
    // The range test comes first because it guards the index: list 0 would otherwise read before
    // the array.
    if (list >= 1 && list <= 7 && run_with[list - 1]->checked()) {
        // Stays 0 when the count fails, and the run then goes on with a progress bar whose maximum
        // is 0.
        std::int16_t total = 0;
        step([&] { SelectDataSet(); });
        step([&] { total = CalculateMaxCounter(MasterFileName); });
        ProgressBar1.set_min(0);
        ProgressBar1.set_max(total);
        ProgressBar1.set_visible(true);
        ProgressBar1.set_value(0);
        DownloadProgressFrame.set_caption("Generating Single Statistic Files");
        Frame2.set_caption("Create One Stat Datafiles Started at " +
                           platform.formats.time_of_day(RunStartTime));
        PauseSeconds(0.025);
        for (std::int16_t period = 1; period <= 4; ++period) {
            // Cleared so that a name left by the period before cannot be taken for this one. If
            // DetermineInterval throws before giving a name, or gives none, the period is skipped.
            PeriodName = "";
            step([&] { DetermineInterval(period); });
            if (PeriodName.empty()) continue;
            WriteLog("MakeSingleStatFiles", PeriodName);
            step([&] {
                std::unique_ptr<FieldReader> entries = OpenDownloadList();
                IssueCounter = 0;
                while (!entries->at_end()) {
                    // IssueCounter holds the issues already taken, so 1 more is the one about to
                    // be read. Symbols passed over for Quarterly are not counted, so that period
                    // can end below the total.
                    ProgressBar1.set_value(IssueCounter + 1);
                    DownLoadButton.set_caption("Making single statistic datafiles for " +
                                               trimmed_number_text(IssueCounter + 1) + " composites of " +
                                               trimmed_number_text(total) + " for " + DownLoadType());
                    PauseSeconds(0.025);
                    IssueName = trim(entries->read_field());
                    IssueSymbol = trim(entries->read_field());
                    bool exhausted = false;
                    // A loop, because several symbols without quarterly data may follow each
                    // other. When the list ends on one of them, exhausted stops the outer loop
                    // too, since IssueSymbol still holds the symbol to be left out.
                    while (PeriodName == "Quarterly" && has_no_quarterly_data(IssueSymbol)) {
                        if (entries->at_end()) {
                            exhausted = true;
                            break;
                        }
                        IssueName = trim(entries->read_field());
                        IssueSymbol = trim(entries->read_field());
                    }
                    if (exhausted) break;
                    IssueCounter = to_int16(IssueCounter + 1);
                    WebSymbolCorrection(IssueSymbol);
                    // The issue was counted above, so one whose names cannot be set still moves
                    // the progress on.
                    if (!SetDataFileNames()) continue;
                    MakeIndividualStatFile();
                }
                entries->close();
            });
        }
    }

    // The files were replaced without a flush of their own: one sync makes them durable.
    step([&] {
        const std::string directory = with_trailing_separator(PathToDataFiles.text());
        if (!directory.empty() && files::type_of(directory) == files::FileType::Directory)
            sync_file_system(directory);
    });
    // Stays empty if the elapsed time cannot be worked out; the captions below are set all the
    // same.
    std::string elapsed_text;
    step([&] { elapsed_text = ElapsedTimeText(); });
    ProgressBar1.set_visible(false);
    DownLoadButton.set_caption("Single Statistic Files Created ... (Elapsed time:  " + elapsed_text + ")");
    DownloadProgressFrame.set_caption("File creation complete");
    Label13.set_caption("Single statistic files created");
}

// Opens one output per checked statistic, writes a line to each for every row of the data file,
// and commits them only after the last row. A failure while reading therefore leaves the earlier
// outputs in place.
void Form1::MakeIndividualStatFile() {
    WriteLog("MakeIndividualStatFile", PeriodName);
    struct StatFile {
        int column;
        std::unique_ptr<AtomicTextFile> file;
    };
    // An entry whose file is null failed to open or lost a line. It stays in the vector and is
    // passed over by the writing, counting and committing below.
    std::vector<StatFile> files;
    try {
        const std::vector<CheckBox*> boxes = StatisticBoxes();
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (!boxes[i]->checked()) continue;
            // The same index is used for the boxes and for kStatisticNames, so both must list the
            // statistics in the same order; otherwise a box would produce another statistic's
            // file.
            StatFile stat{column_number(kStatisticNames[i]), nullptr};
            OpenOneStatFile(IssueSymbol, kStatisticNames[i], stat.file);
            files.push_back(std::move(stat));
        }
        std::string path = with_trailing_separator(PathToDataFiles.text());
        if (!VendorOther.value()) path += PeriodName + kSep;
        path += DataFileName;
        CompositeRowReader data(path);
        data.skip_heading();
        const bool column_date = DateFormatMMDDYYYY.value();
        while (!data.at_end()) {
            data.read_row(CompositeRow);
            // Either the date as the row has it, trimmed, or its number, such as 20240105.
            const std::string date =
                column_date ? trim(CompositeRow.RowDateText()) : trimmed_number_text(CompositeRow.RowDate());
            for (StatFile& stat : files)
                if (stat.file)
                    WriteStatLine(stat.file, date,
                                  trimmed_number_text(CompositeRow.column(stat.column).number));
        }
        // Closed inside the try and before any commit, so an error on closing also drops the
        // files.
        data.close();
    } catch (const AppError& e) {
        // The files not yet complete are dropped: their old versions stay whole.
        int dropped = 0;
        // Counts only the files still open. Those that failed on opening or writing were recorded
        // at that time and would otherwise be counted twice.
        for (const StatFile& stat : files)
            if (stat.file) ++dropped;
        RecordDerivedFileFailure(error_line("MakeIndividualStatFile", e, DataFileName, PeriodName),
                                 dropped > 0 ? FailureKind::StatisticFile : FailureKind::Other, dropped);
        return;
    }
    for (StatFile& stat : files) {
        if (!stat.file) continue;
        // Each commit has its own try, so that one file that cannot be put in place does not keep
        // the others from it.
        try {
            stat.file->commit(Durability::Deferred);
        } catch (const AppError& e) {
            RecordDerivedFileFailure(error_line("MakeIndividualStatFile", e, DataFileName, PeriodName),
                                     FailureKind::StatisticFile);
        }
    }
}

void Form1::OpenOneStatFile(const std::string& symbol, const std::string& statistic,
                            std::unique_ptr<AtomicTextFile>& handle) {
    // Emptied first, so that a failure below leaves a null handle, which the callers read as no
    // file.
    handle.reset();
    try {
        std::string directory = with_trailing_separator(PathToDataFiles.text());
        // The order of the two directories must match the one PrepareStatisticDirectories creates:
        // statistic then period here, period then statistic otherwise.
        if (StatPeriodFileName.value())
            directory += statistic + kSep + PeriodName + kSep;
        else
            directory += PeriodName + kSep + statistic + kSep;
        handle = std::make_unique<AtomicTextFile>(
            directory + stat_file_base(MaxFilenameLength.text(), symbol, statistic) + ".csv");
    } catch (const AppError& e) {
        RecordDerivedFileFailure(error_line("OpenOneStatFile", e, symbol, statistic),
                                 FailureKind::StatisticFile);
    }
}

void Form1::WriteStatLine(std::unique_ptr<AtomicTextFile>& handle, const std::string& date_text,
                          const std::string& value_text) {
    // Does nothing for a statistic whose file failed earlier. With a replacement of "-1", a value
    // of "0" on 20240105 becomes "20240105,-1"; with a replacement of "0" the value's own text is
    // written.
    if (!handle) return;
    std::string line = date_text;
    line += ',';
    if (replaces_zeros(ReplaceZeroValues.text()) && reads_as_zero(value_text))
        line += trim(ReplaceZeroValues.text());
    else
        line += value_text;
    try {
        handle->write_line(line);
    } catch (const AppError& e) {
        // A file that lost a line is not put in place: its old version stays.
        RecordDerivedFileFailure(error_line("WriteStatLine", e, handle->path(), PeriodName),
                                 FailureKind::StatisticFile);
        // Done after the path has been used for the message. The null handle makes later rows skip
        // this file and keeps it from being committed.
        handle.reset();
    }
}

} // namespace corvane
