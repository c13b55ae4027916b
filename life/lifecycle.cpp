// Start-up, shut-down, unattended runs, the tab set-up and the program's only way of waiting.
#include "form/form1.h"

#include "files/leftover_files.h"
#include "base/number_text.h"
#include "base/utf8_path.h"
#include "base/version.h"
#include "download/transfers_ahead.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace corvane {

namespace fs = std::filesystem;

namespace {

// The list number held by "RunListNum.txt": its first field, when that is a decimal number that fits
// the program's 16-bit integers; 0 for a missing, empty or non-numeric file.
std::int16_t read_run_list_number(const std::string& path) {
    try {
        FieldReader file(path);
        if (file.at_end()) return 0;
        std::string field = trim(file.read_field());
        // Decimal digits only (with a sign and a fraction): "0x7" or "1e1" are no list numbers.
        std::size_t i = 0;
        if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
        std::size_t digits = 0;
        while (i < field.size() && std::isdigit(static_cast<unsigned char>(field[i]))) ++i, ++digits;
        if (i < field.size() && field[i] == '.') {
            ++i;
            while (i < field.size() && std::isdigit(static_cast<unsigned char>(field[i]))) ++i, ++digits;
        }
        if (digits == 0 || i != field.size()) return 0;
        double value = std::strtod(field.c_str(), nullptr);
        if (!std::isfinite(value)) return 0;
        long long whole = std::llround(value);
        if (whole < -32768 || whole > 32767) return 0;
        return static_cast<std::int16_t>(whole);
    } catch (const AppError&) {
        return 0;
    }
}

// Resets "RunListNum.txt" to "0": replaced whole, or, when its directory refuses that, rewritten in
// place. False when neither works.
bool reset_run_list_file(const std::string& path) {
    try {
        write_lines_atomically(path, {"0"});
        return true;
    } catch (const AppError&) {
    }
    files::WriteFile file;
    files::Error error;
    if (!file.open_empty(path, error)) return false;
    bool ok = file.write("0\r\n", error);
    ok = file.close(error) && ok;
    return ok;
}

// The installation's root: the parent of the program directory RootDirectory/Feedlet/, which holds
// the master files and data.
fs::path installation_root(const std::string& program_directory) {
    fs::path parent = path_of(program_directory).lexically_normal();
    if (!parent.has_filename()) parent = parent.parent_path();
    return parent.parent_path();
}

// The one lock of the installation, which every CorvaneSync program takes.
std::string installation_lock(const std::string& program_directory) {
    return program_directory + "corvanesync.lock";
}

} // namespace

void Form1::Form_Load() {
    PeriodName = "Not Set";
    for (Control* pane : std::initializer_list<Control*>{&WebBrowser1, &WebBrowser2, &Frame7})
        pane->set_top_and_height(570, 8295);

    // The program lives in RootDirectory/Feedlet/; its parent holds the master files and data.
    std::string program_directory = with_trailing_separator(RootDirectory);
    fs::path parent = installation_root(RootDirectory);

    // One program per installation, decided before "RunListNum.txt" is read or changed.
    std::string run_list_file = text_of(fs::current_path() / "RunListNum.txt");
    bool locked = true;
    try {
        locked = platform.lock.try_lock(installation_lock(program_directory));
    } catch (const AppError& e) {
        // A program directory that cannot hold the lock file still starts the program.
        platform.console.error_line("CorvaneSync: " + e.description());
    }
    if (!locked) {
        std::int16_t waiting = read_run_list_number(run_list_file);
        if (waiting >= 1) {
            ProgramDirectory = program_directory;
            RefuseUnattendedStart(waiting);
        } else {
            MsgBox("Another CorvaneSync program is already running on this installation. This one ends now.",
                   Buttons::OK, Icon::Exclamation);
        }
        platform.ending.end_program(kExitInstallationInUse);
    }

    RunListNumber = 0;
    RunListNumber = read_run_list_number(run_list_file);
    if (!reset_run_list_file(run_list_file)) {
        // A list run that cannot be marked as done would run again at every start: none runs.
        WriteLog("Form_Load - RunListNum.txt could not be reset; no list is run", PeriodName);
        if (RunListNumber >= 1) {
            const std::string line = "CorvaneSync: " + run_list_file + " could not be reset to 0; list " +
                                     std::to_string(RunListNumber) + " was not run";
            platform.console.error_line(line);
            ProgramDirectory = program_directory;
            ListNumber = std::to_string(RunListNumber);
            RecordRunHistory(kExitRunListNotReset, {line});
            NotifyRunSummary(line);
            platform.ending.end_program(kExitRunListNotReset);
        }
    }

    RootDirectory = with_trailing_separator(text_of(parent));
    PathToDataFiles.set_text(RootDirectory + "CSVFiles" + kSep);
    InstallSubdirectory = std::string("Feedlet") + kSep;
    VersionText = kVersion;
    ProgramDirectory = program_directory;

    LogSettings();

    Caption = "CorvaneSync for CorvaneFiles";
    DisplayVersionNum.set_caption("Version " + VersionText + " - For CorvaneFiles Subscribers");

    std::error_code ec;
    fs::current_path(path_of(ProgramDirectory), ec);
    ListNumber = "0";
    ProgressBar1.set_visible(false);

    LoadConfiguration_Click();
    SetUpOverview_Click();
    // The choice lists handle their own failures; nothing here may end the start-up.
    try {
        FillStatisticChoices();
    } catch (const std::exception&) {
    }

    if (RunListNumber >= 1) AutomatedRuns();
    InteractiveStartDone = true;
}

bool Form1::LoadForSetUp() {
    PeriodName = "Not Set";
    const std::string program_directory = with_trailing_separator(RootDirectory);
    // The settings and lists are only changed while no other program works on them; a lock file
    // that cannot be made leaves nothing to change either.
    if (!platform.lock.try_lock(installation_lock(program_directory))) return false;
    RootDirectory = with_trailing_separator(text_of(installation_root(program_directory)));
    PathToDataFiles.set_text(RootDirectory + "CSVFiles" + kSep);
    InstallSubdirectory = std::string("Feedlet") + kSep;
    VersionText = kVersion;
    ProgramDirectory = program_directory;
    ListNumber = "0";
    std::error_code ec;
    fs::current_path(path_of(ProgramDirectory), ec);
    LoadINI();
    FillStatisticChoices();
    return true;
}

void Form1::LoadConfiguration_Click() {
    WriteLog("LoadConfiguration_Click", PeriodName);
    // No step of the start-up ends the program: a failure is logged and the next step runs.
    auto step = [this](const char* name, const std::function<void()>& procedure) {
        try {
            procedure();
        } catch (const AppError& e) {
            WriteLog(std::string("LoadConfiguration_Click - ") + name + " Error Number " + NumberText(e.number()) +
                         " - " + e.description(),
                     PeriodName);
        } catch (const std::exception& e) {
            WriteLog(std::string("LoadConfiguration_Click - ") + name + " Error - " + e.what(), PeriodName);
        }
    };
    step("LoadINI", [this] { LoadINI(); });
    step("RemoveLeftoverTempFiles", [this] { RemoveLeftoverTempFiles(); });
    step("Lists", [this] {
        List5.clear();
        List6.clear();
        DownLoadButton.set_caption("When a Download List Is Loaded, Click Here To Download");
        DownLoadButton.set_bold(true);
    });
    step("SelectDataSet", [this] { SelectDataSet(); });
    step("RefreshMasterfile", [this] {
        // An interactive start fetches the master file once its window is shown (AfterWindowShown).
        StartupRefreshPending = DeferStartupRefresh && RunListNumber < 1;
        if (!StartupRefreshPending) RefreshMasterfileAtStart();
    });
    step("SetTabs", [this] { SetTabs(); });
}

void Form1::AfterWindowShown() {
    TellUntoldFailure();
    if (!StartupRefreshPending) return;
    StartupRefreshPending = false;
    RefreshMasterfileAtStart();
}

void Form1::RefreshMasterfileAtStart() {
    std::string failure;
    try {
        RefreshMasterfile();
        return;
    } catch (const AppError& e) {
        failure = "LoadConfiguration_Click - RefreshMasterfile Error Number " + NumberText(e.number()) +
                  " - " + e.description();
    } catch (const std::exception& e) {
        failure = std::string("LoadConfiguration_Click - RefreshMasterfile Error - ") + e.what();
    }
    // The program goes on with the old master file. An unattended run answers for its start too:
    // the failure is on standard error and counts against the run like the refresh at its end.
    if (RunListNumber >= 1) {
        RecordFailure(failure, PeriodName, FailureKind::NamedFile, "the master file");
        StartFailures.push_back(Outcome.Failures.back());
    } else {
        WriteLog(failure, PeriodName);
    }
}

void Form1::AutomatedRuns() {
    WriteLog("AutomatedRuns", PeriodName);
    if (RunListNumber >= 1 && RunListNumber <= 7) {
        BeginRunRecord();
        try {
            switch (RunListNumber) {
            case 1: DownloadList1_Click(); break;
            case 2: DownloadList2_Click(); break;
            case 3: DownloadList3_Click(); break;
            case 4: DownloadList4_Click(); break;
            case 5: DownloadList5_Click(); break;
            case 6: DownloadList6_Click(); break;
            default: DownloadList7_Click(); break;
            }
            DownLoadButton_Click();
        } catch (const AppError& e) {
            RecordFailure("AutomatedRuns Error Number " + NumberText(e.number()) + " - " + e.description(), PeriodName);
        }
        // The run's failures are on standard error already; their reasons, the issues that end
        // early and the summary close them, so that the run still ends with its summary line.
        for (const std::string& reason : FailureReasonLines()) platform.console.error_line("CorvaneSync: " + reason);
        if (!LaggingIssuesLine().empty()) platform.console.error_line("CorvaneSync: " + LaggingIssuesLine());
        const std::string summary = RunSummaryLine();
        platform.console.error_line(summary);
        ExitStatus = UnattendedExitStatus();
        if (ListNumber == "0") ListNumber = std::to_string(RunListNumber);
        // A run that removed issues from the lists notifies too, however it ended.
        std::string notice = summary;
        for (const std::string& removal : ListRemovals)
            notice += "\n" + removal;
        const bool removed_issues = !ListRemovals.empty();
        RecordRunHistory(ExitStatus);
        if (ExitStatus != 0 || removed_issues) NotifyRunSummary(notice);
    }
    // A converter batch still running ends before the installation is given up.
    if (ConverterBatch && platform.processes.is_running(*ConverterBatch)) platform.processes.end_batch(*ConverterBatch);
    ReleaseInstallationAndShowBoxes();
    std::int16_t cancel = 0;
    Form_Unload(cancel);
    platform.ending.end_program(ExitStatus);
}

void Form1::RemoveLeftoverTempFiles() {
    static const char* const kPeriods[] = {"Daily", "Weekly", "Monthly", "Quarterly"};
    static const char* const kStatistics[] = {
        "UpTrends",   "NewUpTrends", "DownTrends", "NewDownTrends",  "Advances",  "Declines",        "Unchanged",
        "Traded",     "UpVolume",    "DownVolume", "TotalVolume",    "NewHighs",  "NewHighs1stDay",  "NewLows",
        "NewLows1stDay", "QNewHighs", "QNewHighs1stDay", "QNewLows", "QNewLows1stDay", "Above200ma", "Below200ma",
        "Equal200ma", "Above30ma",   "Below30ma",  "Equal30ma",      "Above18ma", "Below18ma",       "Equal18ma",
        "Above9ma",   "Below9ma",    "Equal9ma",   "Above4ma",       "Below4ma",  "Equal4ma"};
    std::vector<std::string> directories{ProgramDirectory, ListDirectory(), RootDirectory, RunHistoryDirectory()};
    // Only the directories the program itself writes, never a whole tree: a data directory may be
    // a directory the user keeps other files in.
    const std::string data = with_trailing_separator(PathToDataFiles.text());
    if (!data.empty()) {
        directories.push_back(data);
        directories.push_back(data + "Base");
        for (const char* period : kPeriods) {
            directories.push_back(data + period);
            for (const char* kind : {"PX", "PxEqWt", "PxFile1", "PxFile2", "PxFile3"})
                directories.push_back(data + kind + kSep + period);
            for (const char* statistic : kStatistics) {
                directories.push_back(data + statistic + kSep + period);
                directories.push_back(data + period + kSep + statistic);
            }
        }
    }
    const std::string metastock = with_trailing_separator(PathToMSPxFiles.text());
    if (!metastock.empty()) {
        for (const char* period : kPeriods) {
            directories.push_back(metastock + period);
            for (const char* kind : {"EqWtPriceFiles", "PxFile1", "PxFile2", "PxFile3"})
                directories.push_back(metastock + kind + kSep + period);
        }
    }
    int removed = 0;
    for (const std::string& directory : directories) removed += remove_leftover_temp_files(directory);
    if (removed > 0)
        WriteLog("RemoveLeftoverTempFiles - removed " + std::to_string(removed) + " temporary file(s)", PeriodName);
}

void Form1::SetTabs() {
    WriteLog("SetTabs", PeriodName);
    for (int tab = 0; tab <= 3; ++tab) SSTab1.set_page_visible(tab, true);
    bool special = ImplementSpecialFunctions.checked();
    SSTab1.set_page_visible(4, special);
    SSTab1.set_page_enabled(4, special);
    // The pages added after the five of the original layout are always shown, in the same row.
    for (int tab = 5; tab < SSTab1.page_count(); ++tab) SSTab1.set_page_visible(tab, true);
    SSTab1.set_tabs_per_row((special ? 5 : 4) + (SSTab1.page_count() - 5));
    SSTab1.select(0);
}

void Form1::Form_Unload(std::int16_t& cancel) {
    if (RunListNumber == 0) {
        Answer answer = MsgBox("Save CorvaneSync settings before closing?", Buttons::YesNoCancel, Icon::Question,
                               "Save Dialog");
        if (answer == Answer::Cancel) {
            WriteLog("Form_Unload - Exit canceled", PeriodName);
            cancel = -1;
            return;
        }
        if (answer == Answer::Yes) {
            bool saved = false;
            try {
                SaveToINI_Click();
                saved = SettingsWereSaved;
            } catch (const AppError& e) {
                WriteLog("Form_Unload Error Number " + NumberText(e.number()) + " - " + e.description(), PeriodName);
            }
            // Only a save that happened is reported as one.
            if (saved) {
                WriteLog("Form_Unload - Settings saved", PeriodName);
                MsgBox("CorvaneSync settings saved.");
            } else {
                WriteLog("Form_Unload - Settings not saved", PeriodName);
            }
        } else {
            WriteLog("Form_Unload - Settings not saved", PeriodName);
        }
    } else {
        cancel = 0;
    }
    if (cancel == 0) {
        // A converter batch that is still running would go on writing after the program ends, beside
        // the next program's own: it ends with the program.
        if (ConverterBatch && platform.processes.is_running(*ConverterBatch)) platform.processes.end_batch(*ConverterBatch);
        // The transfers in flight stop; the files they were filling are temporary files, which go
        // with the fetches begun ahead now, and with the next start for the one waited for.
        TransfersInFlight.reset();
        platform.http.cancel_all();
        platform.ending.end_program(ExitStatus);
    }
}

void Form1::Exit1_Click() {
    WriteLog("Exit1_Click", PeriodName);
    std::int16_t cancel = 0;
    Form_Unload(cancel);
}

void Form1::Exit2_Click() {
    WriteLog("Exit2_Click", PeriodName);
    std::int16_t cancel = 0;
    Form_Unload(cancel);
}

void Form1::Exit3_Click() {
    WriteLog("Exit3_Click", PeriodName);
    std::int16_t cancel = 0;
    Form_Unload(cancel);
}

void Form1::Exit4_Click() {
    WriteLog("Exit4_Click", PeriodName);
    std::int16_t cancel = 0;
    Form_Unload(cancel);
}

// The Exit button of the Step By Step Setup page ends the program like the other pages' buttons.
void Form1::Exit6_Click() {
    WriteLog("Exit6_Click", PeriodName);
    std::int16_t cancel = 0;
    Form_Unload(cancel);
}

void Form1::PauseSeconds(double seconds) {
    double start = platform.clock.monotonic_seconds();
    for (;;) {
        double remaining = seconds - (platform.clock.monotonic_seconds() - start);
        if (remaining <= 0) return;
        platform.events.process_for(remaining);
    }
}

} // namespace corvane
