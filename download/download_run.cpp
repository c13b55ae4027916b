// The download run: its checks, its preparation, the loop over the data periods and the follow-up
// steps, with the run's own helper DetermineInterval.
#include "form/form1.h"

#include "base/number_text.h"
#include "base/utf8_path.h"
#include "download/run_step.h"
#include "download/transfers_ahead.h"

#include <filesystem>
#include <utility>
#include <vector>

namespace corvane {

namespace fs = std::filesystem;

bool run_step(Form1& form, const std::function<void()>& statement, Form1::FailureKind kind,
              const std::string& named_file) {
    try {
        statement();
        return true;
    } catch (const AppError& e) {
        std::string line =
            "DownLoadButton_Click Error Number " + NumberText(e.number()) + " - " + e.description();
        if (e.number() == err::PathFileAccess)
            line += " - this is probably caused by an open MetaStock chart or function.";
        form.RecordFailure(line, form.PeriodName, kind, named_file);
        form.NoteFailureReason(e, false);
    } catch (const std::exception& e) {
        form.RecordFailure(std::string("DownLoadButton_Click Error - ") + e.what(), form.PeriodName, kind,
                           named_file);
    }
    return false;
}

namespace {

int list_number(const std::string& list) {
    return static_cast<int>(leading_number(list));
}

// The controls whose values the run reads (data set, login, server, directories, vendor, periods,
// full-download boxes, and every option of the statistic and price files): nothing the run depends
// on may change under it while it waits.
std::vector<Control*> controls_read_by_the_run(Form1& form) {
    std::vector<Control*> controls{
        &form.PaidSubscriptionPlus, &form.PaidAllUS, &form.UserName, &form.Password, &form.IPAddress,
        &form.RetryNumber, &form.ParallelTransfers, &form.PathToDataFiles, &form.BrowseToDownloadPath, &form.PathToLists,
        &form.BrowseToCompositeListPath, &form.ImplementSpecialFunctions, &form.VendoreSignal, &form.VendorYahoo,
        &form.VendorReuters, &form.VendorOther, &form.DailyInterval, &form.WeeklyInterval, &form.MonthlyInterval,
        &form.QuarterlyInterval, &form.AllDailyForceFull, &form.AllPeriodsForceFull, &form.ForceFullDownload,
        // The loaded list and every way of editing it, and the login test.
        &form.SaveDownloadList, &form.LoadDownloadFile, &form.MoveAllToDownloadList, &form.ClearList, &form.List5,
        &form.List6, &form.Text5, &form.AddByString, &form.TestLogin};
    auto inside = [&form](const Control* c, const std::string& frame) {
        for (std::string parent = c->parent(); !parent.empty();) {
            if (parent == frame) return true;
            const Control* up = form.find_control(parent);
            parent = up ? up->parent() : std::string();
        }
        return false;
    };
    for (Control* c : form.all_controls()) {
        bool input = c->kind() != ControlKind::Frame && c->kind() != ControlKind::Label;
        if (input && (inside(c, "Frame14") || inside(c, "Frame17"))) controls.push_back(c);
    }
    return controls;
}

// Marks the run as in progress and disables the buttons that would start another run or change the
// loaded list; on every way out of the run the flag is cleared and the buttons get back their state.
class RunInProgressScope {
  public:
    explicit RunInProgressScope(Form1& form) : m_form(form) {
        for (Button* b : {&form.DownLoadButton, &form.DownloadList1, &form.DownloadList2, &form.DownloadList3,
                          &form.DownloadList4, &form.DownloadList5, &form.DownloadList6, &form.DownloadList7,
                          &form.MakeList1StatFiles, &form.MakeList2StatFiles, &form.MakeList3StatFiles,
                          &form.MakeList4StatFiles, &form.MakeList5StatFiles, &form.MakeAllDailyStatFiles,
                          &form.MakeAllPeriodsStatFiles}) {
            m_buttons.emplace_back(b, b->enabled());
            b->set_enabled(false);
        }
        m_read_by_run = controls_read_by_the_run(form);
        for (Control* c : m_read_by_run) c->set_locked(true);
        form.RunInProgress = true;
    }
    ~RunInProgressScope() {
        for (Control* c : m_read_by_run) c->set_locked(false);
        for (auto& [button, enabled] : m_buttons)
            button->set_enabled(enabled);
        m_form.RunInProgress = false;
    }
    RunInProgressScope(const RunInProgressScope&) = delete;
    RunInProgressScope& operator=(const RunInProgressScope&) = delete;

  private:
    Form1& m_form;
    std::vector<std::pair<Button*, bool>> m_buttons;
    // Locked rather than disabled, so that procedures of the run that enable some of them (the list
    // captions do) cannot free them before the run ends.
    std::vector<Control*> m_read_by_run;
};

// Deletes every file directly in the directory (sub-directories and their contents stay). A missing
// directory raises "path not found"; a file that cannot be deleted raises a path/file access error
// after the others are gone.
void delete_files_in(const std::string& directory) {
    std::error_code ec;
    if (!fs::is_directory(path_of(directory), ec))
        throw AppError(err::PathNotFound, "Path not found: " + directory);
    std::string failed;
    std::string reason;
    for (const fs::directory_entry& entry : fs::directory_iterator(path_of(directory), ec)) {
        std::error_code kind_ec;
        if (!entry.is_regular_file(kind_ec)) continue;
        std::error_code remove_ec;
        fs::remove(entry.path(), remove_ec);
        if (remove_ec && failed.empty()) {
            failed = text_of(entry.path());
            reason = remove_ec.message();
        }
    }
    if (ec) throw AppError(err::PathFileAccess, "Path/File access error: " + directory + ": " + ec.message());
    if (!failed.empty())
        throw AppError(err::PathFileAccess, "Path/File access error: " + failed + ": " + reason);
}

} // namespace

void Form1::DownLoadButton_Click() {
    // A click while a run is in progress (the window reacts during the run's waits) is ignored.
    if (RunInProgress) return;
    RunInProgressScope in_progress(*this);
    auto step = [this](const std::function<void()>& statement) { return run_step(*this, statement); };
    auto fetch_step = [this](const std::function<void()>& statement, const std::string& named_file) {
        return run_step(*this, statement, FailureKind::NamedFile, named_file);
    };
    bool stop = false;
    // An unattended run answers for the start that led to it: a master file refresh that failed
    // there is one of its failures.
    Outcome = RunOutcome{};
    Outcome.FilesFailed = static_cast<int>(StartFailures.size());
    Outcome.Failures = std::move(StartFailures);
    if (!Outcome.Failures.empty()) Outcome.Counts.FilesNotFetched.push_back("the master file");
    StartFailures.clear();
    RunFailureReasons.clear();
    BeginRunRecord();
    // A run from the window is recorded however it ends; an unattended one at the end of its run.
    struct WindowRunRecord {
        Form1& form;
        ~WindowRunRecord() {
            if (form.RunListNumber == 0) form.RecordRunHistory(form.UnattendedExitStatus());
        }
    } window_run_record{*this};
    CheckedBaseFiles.clear();
    ServerAway = false;
    ServerSilent = false;
    // Up to ParallelTransfers requests in flight at once; with 1, one request at a time.
    struct TransfersScope {
        Form1& form;
        ~TransfersScope() { form.TransfersInFlight.reset(); }
    } transfers_scope{*this};
    if (ParallelTransferLimit() > 1)
        TransfersInFlight.reset(new TransfersAhead(platform.http, ParallelTransferLimit()));
    NormaliseDirectorySettings();

    step([&] {
        WriteLog("", "");
        WriteLog("DownLoadButton_Click", PeriodName);
    });

    // The checks: each one that fails ends the run after its message.
    step([&] {
        if (UserName.text().empty() || Password.text().empty() || UserName.text() == "Enter username here" ||
            Password.text() == "Enter password here") {
            stop = true;
            CheckUserNamePassword();
            SetTabs();
            SSTab1.select(2);
        }
    });
    if (stop) return;
    step([&] { SaveToINI_Click(); });
    step([&] {
        if (ListNumber == "0") {
            stop = true;
            MsgBox("Please load a download list!");
        }
    });
    if (stop) return;
    step([&] {
        if (!VendoreSignal.value() && !VendorReuters.value() && !VendorYahoo.value() &&
            !VendorOther.value()) {
            stop = true;
            MsgBox("Please select a Data Vendor!");
        }
    });
    if (stop) return;
    step([&] {
        if (!DailyInterval.checked() && !WeeklyInterval.checked() && !MonthlyInterval.checked() &&
            !QuarterlyInterval.checked()) {
            stop = true;
            MsgBox("Please select at least one data period and start download again.");
        }
    });
    if (stop) return;
    Outcome.Started = true;

    // Preparation.
    step([&] { PrepareFreshDataDirectory(); });
    step([&] { RemoveLeftoverTempFiles(); });
    step([&] { DownLoadButton.set_bold(true); });
    step([&] { SaveDownloadList_Click(); });
    step([&] { RunStartTimer = static_cast<float>(platform.clock.seconds_since_midnight()); });
    step([&] { RunStartTime = platform.clock.now(); });

    const int list = list_number(ListNumber);
    if (MakeMetaStockPxFiles.checked() && (list == 6 || list == 7)) {
        std::vector<std::string> periods{"Daily"};
        if (list == 7) periods = {"Daily", "Weekly", "Monthly", "Quarterly"};
        const std::string ms_directory = with_trailing_separator(PathToMSPxFiles.text());
        // A period directory that does not exist holds nothing to empty: it is passed over (price
        // files without MetaStock directories are sound work).
        std::erase_if(periods, [&](const std::string& period) {
            std::error_code ec;
            if (fs::is_directory(path_of(ms_directory + period), ec)) return false;
            WriteLog("DownLoadButton_Click Error Number " + NumberText(err::PathNotFound) +
                         " - Path not found: " + ms_directory + period,
                     PeriodName);
            return true;
        });
        // Each period directory first gets a file, so that it is never found empty, then loses all files.
        for (const std::string& period : periods)
            step([&] { make_empty_file(ms_directory + period + kSep + "temp.txt"); });
        for (const std::string& period : periods)
            step([&] { delete_files_in(ms_directory + period); });
    }

    step([&] {
        std::string started = " ... (Started at " + platform.formats.time_of_day(RunStartTime) + ")";
        if ((list == 6 && AllDailyForceFull.checked()) || (list == 7 && AllPeriodsForceFull.checked())) {
            ForceFullDownload.set_value(1);
            DownLoadButton.set_caption("Forcing a full download of " + DownLoadType() + started);
        } else {
            DownLoadButton.set_caption("Updating " + DownLoadType() + started);
        }
    });

    if (MakeMetaStockPxFiles.checked()) {
        for (const char* batch : {"MakePxFiles.bat", "MakeEqWtPxFiles.bat", "MakeFile1PxFiles.bat",
                                  "MakeFile2PxFiles.bat", "MakeFile3PxFiles.bat"})
            step([&] { make_empty_file(ListDirectory() + batch); });
    }

    step([&] { SelectDataSet(); });
    // The full lists run from the master file: without a local copy it is fetched first.
    if (list >= 6 && !file_exists(RootDirectory + MasterFileName))
        fetch_step([&] { RefreshMasterfile(); }, "the master file");
    std::int16_t max_counter = 0;
    step([&] { max_counter = CalculateMaxCounter(MasterFileName); });
    Outcome.Counts.DataFilesTotal = max_counter;
    step([&] { IssueCounter = 0; });

    // The periods.
    for (std::int16_t period = 1; period <= 4; ++period) {
        step([&] { DetermineInterval(period); });
        if (PeriodName.empty()) continue;
        step([&] { ProgressBar1.set_min(0); });
        step([&] { ProgressBar1.set_max(max_counter); });
        step([&] { ProgressBar1.set_visible(true); });
        step([&] { ProgressBar1.set_value(ProgressBar1.min()); });
        std::unique_ptr<FieldReader> source;
        step([&] { source = OpenDownloadList(); });
        const std::string update_name = "Update-" + PeriodName + ".csv";
        PeriodUpdateFileFetched = fetch_step([&] { RetrieveDataFile(update_name, update_name); },
                                             "the update file of " + PeriodName);
        // An older update file must not be merged again: the period's files are then rebuilt from
        // fresh full files, and the stale update file goes.
        if (!PeriodUpdateFileFetched) {
            std::error_code ignored;
            fs::remove(path_of(PathToDataFiles.text() + "Base" + kSep + update_name), ignored);
        }
        step([&] {
            if (!source) throw AppError(err::BadFileName, "Bad file name or number");
            SingleFileUpdate(*source, max_counter);
        });
        // The period's files were replaced without a flush of their own: one sync makes them durable.
        step([&] {
            std::error_code ec;
            if (fs::is_directory(path_of(PathToDataFiles.text()), ec))
                sync_file_system(PathToDataFiles.text());
        });
        step([&] {
            if (source) source->close();
        });
    }

    PeriodUpdateFileFetched = true;

    // Follow-up.
    step([&] {
        if (AutoCreateOneStatFiles.checked()) MakeSingleStatFiles();
    });
    if (!fetch_step([&] { RetrieveDataFile(GetSystemMessageFileName(), GetSystemMessageFileName()); },
                    "the system message file"))
        // An old message is not shown again: a failed fetch leaves an empty message file.
        step([&] { write_lines_atomically(PathToDataFiles.text() + "Base" + GetSystemMessageFileName(), {}); });
    fetch_step([&] { RefreshMasterfile(); }, "the master file");
    step([&] { WriteLog("Make MetaStock Price Files", PeriodName); });
    step([&] { ProgressBar1.set_visible(false); });
    step([&] { ProgressBar1.set_value(ProgressBar1.min()); });
    if (MakeMetaStockPxFiles.checked()) step([&] { RunConverterBatches(); });

    // Completion.
    step([&] { RefreshDataStatus(); });
    step([&] { Label13.set_caption("Update progress is displayed here"); });
    step([&] { ButtonBarFrame.set_caption("Select a Download List"); });
    std::string elapsed_text;
    step([&] {
        elapsed_text = ElapsedTimeText();
        Outcome.Elapsed = elapsed_text;
    });
    step([&] {
        // A run with failures says so in its first line, with what failed; the reasons follow.
        const bool failed = Outcome.FilesFailed > 0;
        std::string outcome = " Complete!";
        if (failed) {
            const std::vector<std::string> details = CompletionDetails();
            std::string what = details.empty() ? std::to_string(Outcome.FilesFailed) +
                                                     (Outcome.FilesFailed == 1 ? " failure" : " failures")
                                               : details[0];
            if (!what.empty() && what.back() == '.') what.pop_back();
            outcome = " finished: " + what;
        }
        std::string elapsed_part = outcome + " ... (Elapsed time:  " + elapsed_text + ")";
        for (const std::string& reason : FailureReasonLines()) elapsed_part += "\n" + reason;
        if (!LaggingIssuesLine().empty()) elapsed_part += "\n" + LaggingIssuesLine();
        const std::string frame = failed ? " Finished With Failures For List " : " Complete For List ";
        if (list >= 1 && list <= 5) {
            DownLoadButton.set_caption("Update " + DownLoadType() + elapsed_part);
            DownloadProgressFrame.set_caption("Update" + frame + DownLoadType());
        } else if (list == 6 || list == 7) {
            DownLoadButton.set_caption("Download " + DownLoadType() + elapsed_part);
            DownloadProgressFrame.set_caption("Download" + frame + DownLoadType());
        }
    });
    step([&] { DownLoadButton.set_bold(true); });
    step([&] { WriteLog("Make MetaStock Price Files - Complete!", PeriodName); });
    step([&] { RetrieveSystemMessages(elapsed_text); });
    step([&] { WriteLog("DownLoadButton_Click - Complete!", PeriodName); });
    step([&] { ForceFullDownload.set_value(0); });
}

void Form1::PrepareFreshDataDirectory() {
    const std::string data = PathToDataFiles.text();
    std::error_code ec;
    if (data.empty()) return;
    // A data directory without any period directory is fresh too: the installation makes it at its
    // first start, and the master file fetch of the start puts its Base directory there, before any
    // run has made the directories of the checked boxes.
    if (fs::exists(path_of(data), ec)) {
        if (!fs::is_directory(path_of(data), ec)) return;
        for (const char* period : {"Daily", "Weekly", "Monthly", "Quarterly"})
            if (fs::exists(path_of(data + period), ec)) return;
    } else {
        fs::create_directories(path_of(data), ec);
        if (ec) return; // the files written into it report the failure
    }
    WriteLog("PrepareFreshDataDirectory - " + data, PeriodName);
    // The directories the checked boxes' reactions would have made, had the directory existed then.
    const std::pair<CheckBox*, void (Form1::*)()> kinds[] = {{&OHLCVV, &Form1::OHLCVV_Click},
                                                             {&EqWtOHLCVV, &Form1::EqWtOHLCVV_Click},
                                                             {&UserDefFile1, &Form1::UserDefFile1_Click},
                                                             {&UserDefFile2, &Form1::UserDefFile2_Click},
                                                             {&UserDefFile3, &Form1::UserDefFile3_Click}};
    for (const auto& [box, reaction] : kinds)
        if (box->checked()) (this->*reaction)();
    const std::vector<CheckBox*> statistics = StatisticBoxes();
    for (std::size_t i = 0; i < statistics.size(); ++i)
        if (statistics[i]->checked()) PrepareStatisticDirectories(kStatisticNames[i]);
}

std::string Form1::ElapsedTimeText() {
    double elapsed = platform.clock.seconds_since_midnight() - RunStartTimer;
    // Work that passes midnight started on the day before.
    if (elapsed < 0) elapsed += 86400;
    if (elapsed > 60) return platform.formats.fixed_two_decimals(elapsed / 60) + " Minutes";
    return platform.formats.fixed_two_decimals(elapsed) + " Seconds";
}

void Form1::DetermineInterval(std::int16_t period) {
    WriteLog("DetermineInterval", "");
    PeriodName = "";
    if (DailyInterval.checked() && period == 1) PeriodName = "Daily";
    if (WeeklyInterval.checked() && period == 2) PeriodName = "Weekly";
    if (MonthlyInterval.checked() && period == 3) PeriodName = "Monthly";
    if (QuarterlyInterval.checked() && period == 4) PeriodName = "Quarterly";
}

} // namespace corvane
