// Start-up, shut-down, unattended runs, the tab set-up and the program's only way of waiting.
#include "app/form1.h"

#include "app/number_text.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace corvane {

namespace fs = std::filesystem;

namespace {

// The list number held by "RunListNum.txt": its first field, when that is a number that fits the
// program's 16-bit integers; 0 for a missing, empty or non-numeric file.
std::int16_t read_run_list_number(const std::string& path) {
    try {
        FieldReader file(path);
        if (file.at_end()) return 0;
        std::string field = trim(file.read_field());
        if (field.empty()) return 0;
        char* end = nullptr;
        double value = std::strtod(field.c_str(), &end);
        // A field counts only when the whole of it is a number: "3x" leaves text at end, and "abc"
        // leaves end at the start. strtod also accepts "inf" and "nan", which cannot be rounded to
        // an integer, so these give 0 too.
        if (end == field.c_str() || *end != '\0' || !std::isfinite(value)) return 0;
        // Halves round away from zero, so "2.5" selects 3 while "0.4" becomes 0. The range is
        // tested after rounding: 32767.4 still passes as 32767, but 32767.5 becomes 32768 and
        // gives 0.
        long long whole = std::llround(value);
        if (whole < -32768 || whole > 32767) return 0;
        return static_cast<std::int16_t>(whole);
    } catch (const AppError&) {
        return 0;
    }
}

} // namespace

void Form1::Form_Load() {
    PeriodName = "Not Set";
    for (Control* pane : std::initializer_list<Control*>{&WebBrowser1, &WebBrowser2, &Frame7})
        pane->set_top_and_height(570, 8295);

    // The program lives in RootDirectory/Feedlet/; its parent holds the master files and data.
    std::string program_directory = with_trailing_separator(RootDirectory);
    // A trailing separator makes the last path component empty, and parent_path() then strips only
    // the separator. For "/data/Feedlet/" the first step gives "/data/Feedlet" and the second
    // "/data"; without the test the result would be the program's own directory.
    fs::path parent = fs::path(RootDirectory).lexically_normal();
    if (!parent.has_filename()) parent = parent.parent_path();
    parent = parent.parent_path();

    RunListNumber = 0;
    // Taken from the directory the program was started in, so this has to come before the change
    // of current directory further down.
    std::string run_list_file = (fs::current_path() / "RunListNum.txt").string();
    RunListNumber = read_run_list_number(run_list_file);
    try {
        // The number is used up by one start: unless the file is written again, the next start
        // reads 0 and is interactive.
        write_lines_atomically(run_list_file, {"0"});
    } catch (const AppError&) {
        // A start directory that cannot be written still starts the program.
    }

    // On entry RootDirectory is the program's directory, from here on its parent. A second
    // Form_Load on the same object would therefore climb one level too far.
    RootDirectory = with_trailing_separator(parent.string());
    PathToDataFiles.set_text(RootDirectory + "CSVFiles" + kSep);
    InstallSubdirectory = std::string("Feedlet") + kSep;
    VersionText = "5.1";
    ProgramDirectory = program_directory;

    LogSettings();

    Caption = "CorvaneSync for CorvaneFiles";
    DisplayVersionNum.set_caption("Version " + VersionText + " - For CorvaneFiles Subscribers");

    std::error_code ec;
    // The error_code overload does not throw; if the change fails, the start goes on in the old
    // directory.
    fs::current_path(ProgramDirectory, ec);
    ListNumber = "0";
    ProgressBar1.set_visible(false);

    LoadConfiguration_Click();
    SetUpOverview_Click();

    if (RunListNumber >= 1) AutomatedRuns();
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
        if (!StartupRefreshPending) RefreshMasterfile();
    });
    step("SetTabs", [this] { SetTabs(); });
}

void Form1::AfterWindowShown() {
    if (!StartupRefreshPending) return;
    // Cleared before the fetch, so that neither a failure nor another call during the fetch starts
    // it a second time.
    StartupRefreshPending = false;
    try {
        RefreshMasterfile();
    } catch (const AppError& e) {
        WriteLog("LoadConfiguration_Click - RefreshMasterfile Error Number " + NumberText(e.number()) + " - " +
                     e.description(),
                 PeriodName);
    } catch (const std::exception& e) {
        WriteLog(std::string("LoadConfiguration_Click - RefreshMasterfile Error - ") + e.what(), PeriodName);
    }
}

// Loads the list chosen by RunListNumber, downloads it and ends the program. A number above 7
// downloads nothing but still ends it.
void Form1::AutomatedRuns() {
    WriteLog("AutomatedRuns", PeriodName);
    if (RunListNumber >= 1 && RunListNumber <= 7) {
        // An AppError while the list loads skips the download. Other exceptions are not caught
        // here and leave through Form_Load to its caller.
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
            WriteLog("AutomatedRuns Error Number " + NumberText(e.number()) + " - " + e.description(), PeriodName);
        }
    }
    std::int16_t cancel = 0;
    // With a RunListNumber other than 0 this asks nothing and ends the program itself; the call
    // after it matters only if that one returns.
    Form_Unload(cancel);
    platform.ending.end_program();
}

void Form1::SetTabs() {
    WriteLog("SetTabs", PeriodName);
    for (int tab = 0; tab <= 3; ++tab) SSTab1.set_page_visible(tab, true);
    bool special = ImplementSpecialFunctions.checked();
    SSTab1.set_page_visible(4, special);
    SSTab1.set_page_enabled(4, special);
    SSTab1.set_tabs_per_row(special ? 5 : 4);
    // Selected last, so that the current page is never the fifth one after it has been hidden.
    SSTab1.select(0);
}

// A cancel of -1 on return means that the program stays open. An interactive call must pass in 0,
// because the Yes and No paths leave the value as it is and the program ends only on 0.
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
                // Stays false when the save throws, and also when it returns without having saved.
                // Either way the program still ends.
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
    if (cancel == 0) platform.ending.end_program();
}

// The four exit handlers differ only in their log entry. The local cancel is dropped: after a
// Cancel answer the handler just returns and the window stays.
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

void Form1::PauseSeconds(double seconds) {
    double start = platform.clock.monotonic_seconds();
    for (;;) {
        // Measured afresh from the start each time, so an early return of process_for only leads
        // to another round: of 10 seconds, 4 spent leave 6. Zero or negative seconds return at
        // once without processing events.
        double remaining = seconds - (platform.clock.monotonic_seconds() - start);
        if (remaining <= 0) return;
        platform.events.process_for(remaining);
    }
}

} // namespace corvane
