// The main window: its controls, its form members and all of its procedures. The procedures are
// grouped by subsystem, each group in a source file of its subsystem's folder.
#pragma once

#include "base/app_error.h"
#include "form/controls.h"
#include "files/text_files.h"
#include "records/failure_reasons.h"
#include "platform/platform.h"
#include "records/composite_row.h"
#include "records/data_status.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

struct RunRecord;

class UpdateFileCache;
class Schedules;
class TransfersAhead;

class Form1 {
public:
    // program_directory: the directory of the program file, as the system reports it.
    Form1(Platform& platform, std::string program_directory);
    ~Form1();
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    Platform& platform;

    // ---- controls (one typed member per row of the control table) ----
#define CONTROL(Kind, Name, Page, Parent, Caption, L, T, W, H) Kind Name;
#include "form/controls.def"
#undef CONTROL
    TabControl SSTab1;
    std::string Caption; // the window title

    // Every control by its name, in the order of the control table.
    Control* find_control(const std::string& name);
    const std::vector<Control*>& all_controls() const { return m_controls; }
    // The option buttons that exclude one another with this one, itself included.
    std::vector<OptionButton*> option_group(const OptionButton& option) const;

    // ---- form members ----
    std::string RootDirectory;
    std::string ProgramDirectory;
    // The directory of the outside programs the converter batches start (PxFiles, Complete); the
    // program directory when left empty, as in a portable installation.
    std::string ProgramsDirectory;
    std::string InstallSubdirectory;
    std::string VersionText;
    std::int16_t RunListNumber = 0;
    std::string ListNumber = "0";
    std::string PeriodName;
    float RunStartTimer = 0;
    DateTime RunStartTime;
    std::int16_t IssueCounter = 0;
    std::string MasterFileName;
    std::string DownloadURLPath;
    std::string IssueSymbol;
    std::string IssueName;
    std::string WebSymbol;
    std::string ServerStatsFileName;
    std::string BaseFileName;
    std::string DataFileName;
    std::int16_t GetFileCount = 0;
    // The address of the data service's web site, an installation value.
    std::string ServiceWebSiteAddress;
    // True from the start of a download run to its end; further runs are refused meanwhile.
    bool RunInProgress = false;
    // True when the loaded list's file could not be read: the list shows empty, counts no data
    // files, and its damaged file has been kept beside it.
    bool LoadedListDamaged = false;

    // ---- application lifecycle (life/lifecycle.cpp) ----
    void Form_Load();
    void LoadConfiguration_Click();
    void AutomatedRuns();
    void SetTabs();
    void Form_Unload(std::int16_t& cancel);
    void Exit1_Click();
    void Exit2_Click();
    void Exit3_Click();
    void Exit4_Click();
    void Exit6_Click();
    void PauseSeconds(double seconds);
    // The exit status of an unattended run: 0 when every file was updated.
    int UnattendedExitStatus() const;
    // The status the program ends with.
    int ExitStatus = 0;
    static constexpr int kExitFilesFailed = 1;
    static constexpr int kExitRunNotStarted = 2;
    static constexpr int kExitInstallationInUse = 3;
    static constexpr int kExitRunListNotReset = 4;
    // Removes the temporary files of replacements that an earlier program left behind (when it was
    // killed) in the directories the program writes.
    void RemoveLeftoverTempFiles();
    // Set by the program before Form_Load: an interactive start shows its window before the master
    // file refresh, which AfterWindowShown then makes. Unattended starts keep their order.
    bool DeferStartupRefresh = false;
    bool StartupRefreshPending = false;
    void AfterWindowShown();
    // Opens the installation to set it up without the window (corvanesync-config), as Form_Load opens
    // it: the installation lock, the directories, the settings and the choice lists; without reading
    // "RunListNum.txt", fetching the master file or running a list. False when another program holds
    // the installation.
    bool LoadForSetUp();
    // The master file refresh of the start: a failure is logged and, in an unattended run, written
    // on standard error and counted as a failure of the run; the old master file stays in use.
    void RefreshMasterfileAtStart();
    // The failures of an unattended start, counted by the run that follows it.
    std::vector<std::string> StartFailures;

    // ---- run history and the end of unattended runs (history/run_records.cpp) ----
    // Marks the start of a run (its history record's start and elapsed time).
    void BeginRunRecord();
    // Adds the run's record to the history with its summary line, the extra lines, the removals
    // from the lists it told (which it takes) and its failure lines; a history that cannot be
    // written is logged and never stops the program. An unattended run that did not end with
    // status 0 is also kept for the next interactive start to tell.
    void RecordRunHistory(int status, const std::vector<std::string>& extra_lines = {});
    std::string RunHistoryPath() const { return ProgramDirectory + "RunHistory.csv"; }
    std::string RunHistoryDirectory() const { return ProgramDirectory + "RunHistory" + kSep; }
    // The start of the latest unattended run that failed, could not start or was refused, while no
    // interactive start has told of it yet.
    std::string UntoldFailurePath() const { return RunHistoryDirectory() + "UntoldFailure.start"; }
    // An interactive start tells of the latest unattended run when it did not end well.
    void TellUntoldFailure();
    // A desktop notification of an unattended run's summary (its standard error has it already).
    void NotifyRunSummary(const std::string& summary);
    // A start refused because another program holds the installation: recorded, told on standard
    // error, and left as a request that the program holding it offers to run.
    void RefuseUnattendedStart(std::int16_t list);
    std::string RunRequestPath() const { return ProgramDirectory + "RunRequest.txt"; }
    // The list a refused launcher asked for, taken from its request (0 when there is none), and
    // when it asked.
    std::int16_t TakeRunRequest(std::string* when = nullptr);
    // Boxes of an unattended run wait until the run has given the installation up, so that a box
    // nobody answers never keeps the next run out.
    struct DeferredBox {
        std::string text, title;
        Buttons buttons = Buttons::OK;
        Icon icon = Icon::None;
        std::string address_on_yes; // opened when the box is answered Yes
    };
    std::vector<DeferredBox> BoxesAfterRun;
    bool InstallationReleased = false;
    bool DeferringBoxes() const;
    // Gives the installation up ("RunListNum.txt" is reset already) and shows the waiting boxes.
    void ReleaseInstallationAndShowBoxes();

    // ---- the Scheduled Runs page (schedules/scheduled_runs.cpp) ----
    // This installation's launcher, which schedules start (beside the program file).
    std::string LauncherPath;
    // The variables a scheduled start must be given to reach this installation (a per-user one).
    std::vector<std::pair<std::string, std::string>> InstallationEnvironment;
    // Fills the page: the seven lists with their schedules, states and next runs, the history
    // latest first.
    void ShowScheduledRuns();
    // A run of the history in plain words: "all files updated (4 files updated)", "finished with 2
    // failures, 3 files updated", "could not start: ...".
    std::string RunOutcomeWords(const RunRecord& record) const;
    // The scheduler of this window's installation: systemd timers and crontab lines, or on Windows
    // Task Scheduler tasks.
    std::unique_ptr<Schedules> InstallationScheduler();
    // The seven day boxes, Monday first (the order of the scheduler's days, whatever the locale).
    std::array<CheckBox*, 7> ScheduleDayBoxes() {
        return {&ScheduleMonday, &ScheduleTuesday,  &ScheduleWednesday, &ScheduleThursday,
                &ScheduleFriday, &ScheduleSaturday, &ScheduleSunday};
    }
    // A list as the page names it: the caption of its button, with its number when the caption
    // does not hold it ("List 3", "All Daily (list 6)").
    std::string ScheduleListName(int list) const;
    // The schedule of a list selected in the list box fills the time and the days.
    void ScheduleList_Click();
    // The schedules the page shows, as the scheduler reported them when it was last filled: list,
    // days (Monday bit 0), time and form.
    struct ShownSchedule {
        int list = 0;
        unsigned days = 0;
        int hour = 0, minute = 0;
        bool cron = false;
    };
    std::vector<ShownSchedule> ShownSchedules;
    bool ListingSchedules = false;
    void ScheduleAdd_Click();
    void ScheduleRemove_Click();
    void RunHistoryList_DblClick();
    void OpenLogFile_Click();
    void OpenDataDirectory_Click();
    void ShowScheduledRunsPage();
    // A request left by a launcher that this window's program refused: the window offers to run
    // the list now. Called from time to time while the window is open.
    void CheckRunRequests();
    bool OfferingRunRequest = false;

    // ---- log (life/log.cpp) ----
    void WriteLog(const std::string& message, const std::string& context);
    void LogSettings();
    void GenerateLogFile_Click();
    std::string LogFilePath() const { return ProgramDirectory + "LogFile.txt"; }

    // ---- help pages and outside links (help/help_pages.cpp) ----
    // Where a help page ("Page.htm" or "Page.htm#anchor") is: under "Docs" of the list directory, or
    // under the program's own "Docs" when the list directory has no such page.
    std::string HelpPagePath(const std::string& page) const;
    void SetUpButtonFontsUnBold();
    void SetUpOverview_Click();
    void GeneralSettings_Click();
    void TestSettings_Click();
    void DownloadSettings_Click();
    void FullDownloads_Click();
    void AutomatedDownloads_Click();
    void SpecialFunctions_Click();
    void GoToURL(const std::string& address);
    void CorvaneFilesWebSite_Click();

    // ---- settings file (settings/settings_file.cpp) ----
    void LoadINI();
    void SaveToINI_Click();
    // True when the last SaveToINI_Click wrote the file (it refuses without a login).
    bool SettingsWereSaved = false;
    std::string SettingsFilePath() const { return ProgramDirectory + "Feedlet.ini"; }
    // Puts a value as the settings file holds it into the control of the key, as the reading does;
    // false for a key the file has not or a value that does not fit its kind (nothing changes then).
    bool ReadSettingValue(const std::string& key, const std::string& value);
    // The value of the key's control as the settings file holds it (the password in its protected form).
    std::string SettingFileValue(const std::string& key);
    // Writes every setting into the settings file, replacing it whole; raises the AppError of a file
    // that cannot be written. SaveToINI_Click writes through it once the login is filled in.
    void WriteSettingsFile();
    // True when the last reading found a sealed password that could not be unsealed: the file still
    // holds it, and a save would replace it by an empty one.
    bool PasswordUnreadable = false;

    // ---- settings editing (settings/settings_editing.cpp) ----
    void RetryNumber_Change();
    void BrowseToDownloadPath_Click();
    void BrowseToCompositeListPath_Click();
    void BrowseToMSPxFilePath_Click();
    void BrowseToDirectory(std::int16_t kind);
    void SaveSettings_Click();
    void SaveSettings2_Click();
    void ImplementSpecialFunctions_Click();
    void PaidSubscriptionPlus_Click();
    void PaidAllUS_Click();
    void UserName_GotFocus();
    void Password_GotFocus();
    // The user left a box of the login or the server address, or the retry box, after a change.
    void LoginOrServer_LostFocus();
    void RetryNumber_LostFocus();
    // Whether the retry box may hold the text: a number of retries above 0.
    static bool RetryNumberAccepted(const std::string& text);
    // Changes the setting of the key as a user changes its control: the value is checked as the
    // control checks it and as the settings file holds it, and the control's reaction runs. The
    // reason, in plain words, when it is refused; nothing is changed then. The password is not
    // changed this way.
    std::optional<std::string> ChangeSetting(const std::string& key, const std::string& value);

    // ---- master file and data sets (lists/data_sets.cpp) ----
    void SelectDataSet();
    void LoadMasterfile();
    // Fetches the data set's master file at once and tells the user what the data server answered.
    void TestLogin_Click();
    // Fetches the data set's master file when there is no local copy yet and a login and a server
    // address are filled in, so that a new installation's issues appear without a restart.
    void FetchMasterfileWhenMissing();
    // Set once an interactive start-up is done; the fetch above waits for it.
    bool InteractiveStartDone = false;

    // ---- waits for the data server outside a run (download/retrieval.cpp) ----
    // What a request made from the window is waiting for ("" when none); the window shows it with a
    // busy cursor and tells the window through on_waiting_change when it starts and ends. A button
    // clicked meanwhile (but an Exit button) is not run inside the wait: its click waits in
    // ClicksWaiting, once each, and runs when the wait is over (RunWaitingClicks).
    std::string WaitingFor;
    std::function<void()> on_waiting_change;
    std::vector<Button*> ClicksWaiting;
    // A click on a button by the user: run at once, or kept while the window waits for the server.
    void ClickButton(Button& button);
    // Runs the clicks kept during a wait, in the order they came, once no wait is going on; the
    // error of one is reported and the next still runs.
    void RunWaitingClicks();
    // Marks a wait for the server for as long as it lives; the outermost one says what is waited for.
    class ServerWait {
      public:
        ServerWait(Form1& form, const std::string& what);
        ~ServerWait();
        ServerWait(const ServerWait&) = delete;
        ServerWait& operator=(const ServerWait&) = delete;

      private:
        Form1& m_form;
        bool m_outermost;
    };

    // ---- download list files (lists/list_files.cpp) ----
    // The loaded list's issues: the list file past its header records, or the master file.
    std::unique_ptr<FieldReader> OpenDownloadList();
    void DownloadList1_Click();
    void DownloadList2_Click();
    void DownloadList3_Click();
    void DownloadList4_Click();
    void DownloadList5_Click();
    void DownloadList6_Click();
    void DownloadList7_Click();
    void LoadDownloadFile_Click();
    void SaveDownloadList_Click();
    // Why the loaded list cannot be saved, in the words of the box that tells it ("Please select a
    // Data Period!"); empty when it can.
    std::string DownloadListRefusal() const;
    // Writes the loaded list into its file whole, from its vendor option (one must be on), period
    // boxes and issues; raises the AppError of a file that cannot be written.
    void WriteDownloadList();
    std::string DownLoadType() const;
    // The list directory with its trailing separator (the setting's text, or the current directory
    // when the setting is empty).
    std::string ListDirectory() const;
    std::string ListFileName() const { return ListDirectory() + "Download" + ListNumber + ".csv"; }

    // ---- list editing (lists/list_editing.cpp) ----
    void AddByString_Click();
    void ClearList_Click();
    void MoveAllToDownloadList_Click();
    // Fills the drag data (plain text) from the selection of List5; empty when nothing is carried.
    std::string List5_OLEStartDrag();
    void List6_OLEDragDrop(const std::string& data);
    void List6_DblClick();
    void List6_KeyUp(int key_code, int shift);

    // ---- list buttons and captions (lists/captions.cpp) ----
    void ChangeCaptionsOnButtons();

    // ---- list check against the master file (lists/list_check.cpp) ----
    void RefreshMasterfile();
    void CheckLists(const std::string& master_file, const std::string& list_directory);
    // True when the destination was replaced by the copy; a failure is logged.
    bool CopyFile(const std::string& file_to_copy, const std::string& destination);
    // Tells the user which issues the check removed: the box, and in an unattended run standard
    // error at once; a run keeps the text (one line) for its history and notification.
    void TellListRemovals(const std::string& message);
    // The removals told since the last run record, each as one line.
    std::vector<std::string> ListRemovals;

    // ---- download run (download/download_run.cpp) ----
    void DownLoadButton_Click();
    // Shows the download button's whole caption (the run's outcome and every reason) in a box.
    void DownLoadButton_Details();
    void CheckUserNamePassword();
    std::int16_t CalculateMaxCounter(const std::string& master_file_name);
    void DetermineInterval(std::int16_t period);
    // The time since RunStartTimer as "###,##0.00" & " Minutes" above a minute, else & " Seconds".
    std::string ElapsedTimeText();

    // ---- data file update (download/update_datafile.cpp) ----
    void SingleFileUpdate(FieldReader& list, std::int16_t total);
    // False when the names are refused (the issue is then passed over).
    bool SetDataFileNames();
    void CheckForDataFile();
    void UpdateDatafile();

    // ---- outcome of a run (download/run_outcome.cpp) ----
    // What a failure of a run belongs to.
    enum class FailureKind { DataFile, StatisticFile, PriceFile, Conversion, NamedFile, Other };
    // The run's failures counted by kind, for the completion texts.
    struct RunCounts {
        int DataFilesTotal = 0;                   // the data files of the list for the checked periods
        int DataFilesFailed = 0;                  // data files that could not be updated
        int StatisticFilesNotMade = 0;            // single statistic files that could not be made
        int PriceFilesNotMade = 0;                // price files that could not be made
        int ConversionsFailed = 0;                // converter lines that failed or did not finish
        std::vector<std::string> FilesNotFetched; // named files, e.g. "the update file of Weekly"
        int OtherFailures = 0;                    // any other step of the run that failed
    };
    struct RunOutcome {
        bool Started = false;  // the run passed its checks
        int FilesUpdated = 0;  // data files brought up to date
        int FilesFailed = 0;   // failures of the run, of every kind
        std::vector<std::string> Failures; // their log lines, with their context
        std::string Elapsed;               // the elapsed-time text of the completed run
        RunCounts Counts;
        DateTime StartedAt;                // when the run started, for its history record
        double StartedMonotonic = 0;
        bool StartKnown = false;
    };
    RunOutcome Outcome;
    // Logs the failure's line, counts it by its kind and, in an unattended run, writes it on
    // standard error. A named file (NamedFile) is given by its words, e.g. "the master file".
    void RecordFailure(const std::string& message, const std::string& context,
                       FailureKind kind = FailureKind::Other, const std::string& named_file = "");
    void RecordFileUpdated() { ++Outcome.FilesUpdated; }
    // Single statistic files or price files that could not be made (one log line for them all).
    void RecordDerivedFileFailure(const std::string& message, FailureKind kind, int files = 1);
    // The lines that tell what failed in the run, by kind and out of what, in plain words; empty
    // when nothing failed. The completion caption, the pop-up and the summary line all show them.
    std::vector<std::string> CompletionDetails() const;
    // The one line an unattended run ends with on standard error.
    std::string RunSummaryLine() const;
    // Why files of the run failed, by kind (records/failure_reasons.cpp), and its plain-word lines.
    FailureReasons RunFailureReasons;
    void NoteFailureReason(const AppError& error, bool of_issue);
    std::vector<std::string> FailureReasonLines() const;
    // The current issue's symbol as its list names it, before any vendor rewrite.
    std::string ListSymbol;
    // A data directory that does not exist yet is made, with the price file and statistic
    // directories of the checked boxes.
    void PrepareFreshDataDirectory();
    // Gives every directory setting its trailing separator.
    void NormaliseDirectorySettings();
    // Whether the period being run has a fresh update file (false when its fetch failed: the
    // period's data files are then rebuilt from fresh full files).
    bool PeriodUpdateFileFetched = true;
    // An error of a window action, shown in a box with its number and description.
    void ReportActionError(const std::string& action, int number, const std::string& description);

    // ---- HTTP retrieval (download/retrieval.cpp) ----
    void RetrieveDataFile(const std::string& remote_name, const std::string& local_name);
    // The Base copies of full files that this run fetched and found to be data files while they
    // streamed in: they go into the local files without a second check.
    std::set<std::string> CheckedBaseFiles;
    // How long the data server may stay silent before a request fails.
    double RequestTimeoutSeconds = 60;
    // The further attempts of a fetch that failed in a way that may pass: the Retries box, at most
    // kMostRetries; each comes after a pause of RetryPauseSeconds.
    static constexpr int kMostRetries = 10;
    int RetryCount() const;
    double RetryPauseSeconds = 1;
    // Set when a fetch used up its retries on a failure that may pass, cleared by the next fetch
    // that arrives: while set, fetches are not retried.
    bool ServerAway = false;
    // Set when a fetch ended without any answer of the data server (timed out, or no connection)
    // after its retries, cleared by the next answer: while set, requests (those begun ahead too)
    // wait only SilentServerFirstByteSeconds for the server's first answer byte.
    bool ServerSilent = false;
    // When ServerSilent was last set. Only an answer that began after it clears it: a fetch begun
    // ahead may hold an answer that came before the server fell silent.
    std::chrono::steady_clock::time_point ServerSilentSince;
    // When the answer of the last fetch FetchOnce waited for began; the clock's start when it had
    // none, or when it is not known (a body refused while it streamed).
    std::chrono::steady_clock::time_point LastFetchAnsweredAt;
    static constexpr double kSilentServerFirstByteSeconds = 3;
    double SilentServerFirstByteSeconds = kSilentServerFirstByteSeconds;
    // The longest pause a server's Retry-After is granted before a retry; a longer one ends the fetch.
    static constexpr double kLongestAskedPauseSeconds = 60;
    // One attempt of RetrieveDataFile: waits for the fetch begun ahead for this file when there is
    // one and may_take_ahead, else makes the request.
    void FetchOnce(const HttpRequest& request, const std::string& remote_name, const std::string& stored_name,
                   const std::string& local_path, bool may_take_ahead);
    // Whether the server framed the end of the last answer FetchOnce waited for (a length that was
    // met or a last chunk); false when only the connection's close ended it.
    bool LastFetchFramed = false;
    // The request for a file of the data server, or nothing when no server address is set.
    std::optional<HttpRequest> DataServerRequest(const std::string& remote_name);

    // ---- transfers begun ahead of their turn (download/transfers_ahead.cpp) ----
    // The transfers at most in flight at once (the ParallelTransfers box; 4 when it holds no number).
    std::size_t ParallelTransferLimit() const;
    // The fetches of the run begun ahead; none when one request at a time is asked for.
    // Ends the transfers begun ahead; defined with them (download/transfers_ahead.cpp), so that the
    // form holds them without knowing their type.
    struct EndTransfersAhead {
        void operator()(TransfersAhead* transfers) const;
    };
    std::unique_ptr<TransfersAhead, EndTransfersAhead> TransfersInFlight;
    // Opens the look-ahead's own reader of the period's list, at the first issue.
    void StartListLookAhead(const std::string& list_path);
    // Begins the full-file fetches that the pass over the list surely makes next, while there is room.
    void TopUpTransfersAhead();
    // Begins the update file of the period the run goes on with (none after the last one).
    void BeginNextUpdateFile();

    // ---- vendor symbol naming (download/vendor_naming.cpp) ----
    void WebSymbolCorrection(const std::string& symbol);
    void ReutersSymbolCorrection();
    void YahooSymbolCorrection();

    // ---- system messages and completion notices (download/system_messages.cpp) ----
    std::string GetSystemMessageFileName() const;
    void RetrieveSystemMessages(const std::string& elapsed);
    void RunConverterBatches();
    void WaitForConverter();
    // Counts every converter line of the batch last started that failed or did not finish.
    void ReportConverterOutcome();
    // The longest WaitForConverter waits for one batch.
    double ConverterTimeLimitSeconds = 30 * 60;
    // The converter batch last started, which WaitForConverter watches; empty when none was started.
    std::optional<std::int64_t> ConverterBatch;

    // ---- composite statistics row (stats/current_row.cpp) ----
    // The current row of the data file being read.
    CompositeStatsRow CompositeRow;
    // The named column of CompositeRow, matched exactly; an empty value for a name no column has.
    ColumnValue GetColumnValue(const std::string& column_name) const;

    // ---- statistic selection and file options (stats/statistic_options.cpp) ----
    void FillStatisticChoices();
    void PrepareStatisticDirectories(const std::string& statistic);
    void SelectAllStatFiles_Click();
    void ClearAllStatFiles_Click();
    // UpTrends_Click ... Equal4ma_Click: a statistic box changed state.
#define STATISTIC(Name)                                                                                    \
    void Name##_Click() { PrepareStatisticDirectories(#Name); }
#include "records/statistics.def"
#undef STATISTIC
    // The 34 statistic boxes, in the fixed order of the statistics.
    std::vector<CheckBox*> StatisticBoxes();

    // ---- single statistic files (stats/single_stat_files.cpp) ----
    void MakeList1StatFiles_Click();
    void MakeList2StatFiles_Click();
    void MakeList3StatFiles_Click();
    void MakeList4StatFiles_Click();
    void MakeList5StatFiles_Click();
    void MakeAllDailyStatFiles_Click();
    void MakeAllPeriodsStatFiles_Click();
    void MakeListStatFiles();
    void MakeSingleStatFiles();
    void MakeIndividualStatFile();
    // Opens the statistic's file for writing into the slot; on failure logs and leaves the slot empty.
    void OpenOneStatFile(const std::string& symbol, const std::string& statistic,
                         std::unique_ptr<AtomicTextFile>& handle);
    // Writes one date,value line; a write that fails empties the slot, so that the old file stays.
    void WriteStatLine(std::unique_ptr<AtomicTextFile>& handle, const std::string& date_text,
                       const std::string& value_text);

    // ---- data status page (stats/data_status_page.cpp) ----
    // The data files of the loaded list, one per issue and checked period, named as the run names them.
    std::vector<DataFileRef> LoadedListDataFiles();
    // Reads the tails of the loaded list's data files and shows them on the Data Status page.
    void RefreshDataStatus();
    void RefreshStatus_Click();
    // The status last shown, in the order of the page's table rows.
    DataStatusSummary DataStatus;
    // The line that names the run's issues whose files end before the newest date of their period;
    // empty when none does or no run started.
    std::string LaggingIssuesLine() const { return Outcome.Started ? lagging_issues_line(DataStatus) : ""; }
    void DataStatusTable_Click();
    void ChartStatistic_Change();
    void ChartSpan_Click();
    std::string ChartSpanText() const;
    void DrawDataStatusChart();

    // ---- custom price files (pricefiles/price_files.cpp) ----
    void CreateMetaStockPxFiles();
    void OpenPriceFile(const std::string& path, std::unique_ptr<AtomicTextFile>& handle);
    void WritePriceLine(const std::string& line, AtomicTextFile& handle);
    void OHLCVV_Click();
    void EqWtOHLCVV_Click();
    void UserDefFile1_Click();
    void UserDefFile2_Click();
    void UserDefFile3_Click();

    // ---- MetaStock conversion batch (pricefiles/converter_batch.cpp) ----
    void AppendConverterLine(const std::string& batch_file, const std::string& price_file,
                             const std::string& output_directory);

    // ---- shared helpers ----
    // A message box with the program's title "CorvaneSync".
    Answer MsgBox(const std::string& text, Buttons buttons = Buttons::OK, Icon icon = Icon::None,
                  const std::string& title = "CorvaneSync");

private:
    void register_controls();
    void connect_reactions();
    std::vector<Control*> m_controls;
    std::map<std::string, Control*> m_by_name;
    std::map<std::string, std::unique_ptr<std::vector<OptionButton*>>> m_option_groups;
    // The period's update file, read once for all issues (download/update_datafile.cpp).
    std::shared_ptr<UpdateFileCache> m_update_files;
    // The row counts of the data files, kept while the files stay as they were (stats/data_status_page.cpp).
    RowCounts m_row_counts;
};

// True when the list box holds an item equal to the text, letter case ignored; false for an empty text.
bool ListContains(const ListBox& list, const std::string& text);

// A box as one line of standard error or the run history: the program's name once, the title, then
// the text with its line ends shown as " / " and its control characters escaped.
std::string box_as_one_line(const std::string& title, const std::string& text);

} // namespace corvane
