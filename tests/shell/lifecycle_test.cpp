// Start-up, unattended runs, the save question at shut-down, the tab set-up and waiting.
#include "base/version.h"
#include "tests/support/fixture.h"
#include "tests/support/native_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace corvane {
namespace {

using test::FormFixture;
using test::ProgramEnded;
using test::TestPlatform;
using test::read_file;
using test::read_lines;
using test::write_file;

// The fixture's load runs start-up and reports whether it ended the program. False means an
// interactive start, so the form stays alive and the values that Form_Load put into it can be
// compared one by one.
TEST(Startup, DerivesDirectoriesFromTheProgramsLocation) {
    FormFixture f;
    EXPECT_FALSE(f.load_and_report_end());
    EXPECT_EQ(f.form->RootDirectory, f.install.root());
    EXPECT_EQ(f.form->ProgramDirectory, f.install.program_dir());
    EXPECT_EQ(f.form->PathToDataFiles.text(), test::native_path(f.install.root() + "CSVFiles/"));
    // current_path gives the directory without a trailing separator while program_dir ends in one,
    // so kSep is added before comparing. The working directory belongs to the whole process, so
    // this start-up changes it for later code in the same run too.
    EXPECT_EQ(text_of(std::filesystem::current_path()) + kSep, f.install.program_dir());
    EXPECT_EQ(f.form->Caption, "CorvaneSync for CorvaneFiles");
    EXPECT_EQ(f.form->DisplayVersionNum.caption(), std::string("Version ") + kVersion + " - For CorvaneFiles Subscribers");
    EXPECT_EQ(f.form->PeriodName, "Not Set");
    EXPECT_EQ(f.form->ListNumber, "0");
    EXPECT_FALSE(f.form->ProgressBar1.visible());
    EXPECT_EQ(f.form->DownLoadButton.caption(), "When a Download List Is Loaded, Click Here To Download");
    EXPECT_TRUE(f.form->DownLoadButton.bold());
    EXPECT_EQ(f.form->WebBrowser1.place().top, 570);
    EXPECT_EQ(f.form->Frame7.place().height, 8295);
}

// RootDirectory is the parent of the program's directory, not the top of the installation: for
// Apps/Corvane/Feedlet/ it is Apps/Corvane/. The log file lands beside the program even though
// logging was not switched on.
TEST(Startup, DeeperInstallationKeepsSettingsBesideTheProgram) {
    test::TempInstall install;
    std::string program_dir = install.root() + "Apps/Corvane/Feedlet/";
    std::filesystem::create_directories(program_dir);
    test::TestPlatform tp;
    Form1 form(tp.platform, program_dir);
    form.Form_Load();
    EXPECT_EQ(form.RootDirectory, test::native_path(install.root() + "Apps/Corvane/"));
    EXPECT_EQ(form.ProgramDirectory, program_dir);
    EXPECT_TRUE(std::filesystem::exists(program_dir + "LogFile.txt"));
}

TEST(Startup, RunListNumberDecidesBetweenInteractiveAndUnattended) {
    struct Case {
        const char* content; // nullptr: no file
        int run_list_number;
        bool ends;
    };
    // The whole content has to read as a number: "3x" gives 0, while "8.2" gives 8 and a trailing
    // line break is ignored. "70000" also gives 0. "-3" is kept as -3 but still starts
    // interactively; of these cases, the ones read as 8 or 9 end the program.
    const Case cases[] = {
        {nullptr, 0, false}, {"0", 0, false},    {"", 0, false},      {"abc", 0, false}, {"-3", -3, false},
        {"9", 9, true},      {"8\r\n", 8, true}, {"70000", 0, false}, {"3x", 0, false},
        // Decimal numbers only.
        {"0x7", 0, false},   {"1e1", 0, false},  {"+8", 8, true},     {"8.2", 8, true},
    };
    for (const Case& c : cases) {
        FormFixture f;
        std::string file = f.install.program_dir() + "RunListNum.txt";
        // A null content leaves the file out, while "" writes an empty one, so a missing file and
        // an empty file are tested as separate cases.
        if (c.content) test::write_raw(file, c.content);
        bool ended = f.load_and_report_end();
        EXPECT_EQ(f.form->RunListNumber, c.run_list_number) << (c.content ? c.content : "(missing)");
        EXPECT_EQ(ended, c.ends) << (c.content ? c.content : "(missing)");
        // Start-up leaves a 0 behind in every case, even where no file existed before. The list
        // number is thus used up by one start and the next one is interactive again.
        EXPECT_EQ(read_lines(file), std::vector<std::string>{"0"});
        // An unattended start never asks the save question; a number above 7 runs nothing.
        EXPECT_TRUE(f.tp.dialogs.boxes.empty());
        EXPECT_FALSE(std::filesystem::exists(f.install.program_dir() + "Feedlet.ini"));
    }
}

// The first form stays alive and holds the lock through the whole loop, so each further Form_Load
// has to end with kExitInstallationInUse before it resets the run list file.
TEST(Startup, SecondProgramOnOneInstallationEndsWithoutTouchingIt) {
    FormFixture first;
    ASSERT_FALSE(first.load_and_report_end());
    const std::string run_list = first.install.program_dir() + "RunListNum.txt";
    struct Case {
        const char* run_list_content;
        bool box;
    };
    for (const Case& c : {Case{"0", true}, Case{"2\r\n", false}}) {
        test::write_raw(run_list, c.run_list_content);
        // A new platform for each case starts with no boxes and no console lines, so the counts
        // below belong to this one start.
        TestPlatform tp;
        Form1 second(tp.platform, first.install.program_dir());
        bool ended = false;
        try {
            second.Form_Load();
        } catch (const ProgramEnded&) {
            ended = true;
        }
        EXPECT_TRUE(ended) << c.run_list_content;
        EXPECT_EQ(tp.ending.last_status, Form1::kExitInstallationInUse);
        // The list number waits for the next start; an unattended start says so on standard error.
        EXPECT_EQ(test::read_file(run_list), c.run_list_content);
        EXPECT_EQ(tp.dialogs.boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(tp.dialogs.boxes[0].text,
                      "Another CorvaneSync program is already running on this installation. This one ends now.");
        } else {
            ASSERT_EQ(tp.console.lines.size(), 1u);
            EXPECT_NE(tp.console.lines[0].find("list 2 was not run"), std::string::npos) << tp.console.lines[0];
        }
    }
    // Once the first program has ended, the next start takes the lock.
    first.tp.lock.release();
    // The loop left "2\r\n" in the file. Without this reset the third start would be an unattended
    // one and not the plain interactive start that is expected to return normally.
    test::write_raw(run_list, "0");
    TestPlatform tp;
    Form1 third(tp.platform, first.install.program_dir());
    EXPECT_NO_THROW(third.Form_Load());
}

TEST(Startup, WithoutADisplayBoxesGoToStandardErrorAndTakeTheAnswerThatGoesOn) {
    FormFixture f;
    f.tp.dialogs.shows_boxes = false;
    // Form_Load is not called here, so the directory is set by hand. It has to come before the
    // logging switch, since switching on begins a new log in that directory.
    f.form->ProgramDirectory = f.install.program_dir();
    f.form->GenerateLogFile.set_value(1);
    struct Case {
        Buttons buttons;
        Answer answer;
    };
    // Nobody can answer without a display, so each button set has a fixed answer. For questions it
    // is No and not Cancel: at the save question, No lets the program end, while Cancel would keep
    // it open.
    for (const Case& c : {Case{Buttons::OK, Answer::OK}, Case{Buttons::YesNo, Answer::No},
                          Case{Buttons::YesNoCancel, Answer::No}}) {
        f.tp.console.lines.clear();
        EXPECT_EQ(f.form->MsgBox("First line\rsecond line", c.buttons, Icon::Question, "A Title"), c.answer);
        // The carriage return inside the text becomes " / ", which keeps one box on one console
        // line.
        EXPECT_EQ(f.tp.console.lines, std::vector<std::string>{"CorvaneSync: A Title: First line / second line"});
    }
    // The program is named once on the line, whatever the title.
    struct Titled {
        const char* title;
        const char* line;
    };
    // A leading program name is cut from the title only as a whole word. "CorvaneSync Download
    // Complete" leaves "Download Complete", and "CorvaneSync" alone leaves nothing, so no empty
    // title part is printed. "CorvaneSyncs" merely begins with the same letters and is kept in
    // full.
    for (const Titled& t : {Titled{"CorvaneSync", "CorvaneSync: The text"},
                            Titled{"CorvaneSync Download Complete", "CorvaneSync: Download Complete: The text"},
                            Titled{"", "CorvaneSync: The text"},
                            Titled{"CorvaneSyncs", "CorvaneSync: CorvaneSyncs: The text"}}) {
        f.tp.console.lines.clear();
        f.form->MsgBox("The text", Buttons::OK, Icon::Exclamation, t.title);
        EXPECT_EQ(f.tp.console.lines, std::vector<std::string>{t.line}) << t.title;
    }
    EXPECT_TRUE(f.tp.dialogs.boxes.empty());
    EXPECT_NE(test::read_file(f.form->LogFilePath()).find("Message box - A Title - First line / second line"),
              std::string::npos);
}

// chattr's immutable flag refuses changes even to root, as a read-only medium would.
bool set_immutable(const std::string& path, bool on) {
    std::string command = std::string("chattr ") + (on ? "+i" : "-i") + " '" + path + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

TEST(Startup, RunListFileThatCannotBeReplacedIsResetInPlaceOrRunsNothing) {
    {
        // The directory refuses new files: the reset writes the file in place.
        FormFixture f;
        const std::string run_list = f.install.program_dir() + "RunListNum.txt";
        test::write_raw(run_list, "9\r\n");
        // The skip leaves the whole test, so the second block runs only where chattr has already
        // worked and may assert on it. List 9 is used because it ends the program without running
        // anything.
        if (!set_immutable(f.install.program_dir(), true)) GTEST_SKIP() << "chattr is not available here";
        bool ended = f.load_and_report_end();
        // The flag is cleared right after the load, before the checks, so that the fixture can
        // remove its directory whatever they find.
        set_immutable(f.install.program_dir(), false);
        EXPECT_TRUE(ended);
        EXPECT_EQ(f.form->RunListNumber, 9);
        EXPECT_EQ(test::read_file(run_list), "0\r\n");
    }
    {
        // Neither works: no list runs, since it would run again at every start.
        FormFixture f;
        const std::string run_list = f.install.program_dir() + "RunListNum.txt";
        test::write_raw(run_list, "3\r\n");
        ASSERT_TRUE(set_immutable(run_list, true));
        bool ended = f.load_and_report_end();
        set_immutable(run_list, false);
        EXPECT_TRUE(ended);
        EXPECT_EQ(f.tp.ending.last_status, Form1::kExitRunListNotReset);
        // The file still asks for list 3. Running the list now would repeat it at each later
        // start, so the program ends with its own exit status and one console line instead.
        EXPECT_EQ(test::read_file(run_list), "3\r\n");
        ASSERT_EQ(f.tp.console.lines.size(), 1u);
        EXPECT_NE(f.tp.console.lines[0].find("could not be reset to 0; list 3 was not run"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(f.install.program_dir() + "Feedlet.ini"));
    }
}

// The settings name a local port where normally nothing listens, so the fetch during start-up
// fails. The load must still return normally and keep the user name it read from the file.
TEST(Startup, UnreachableServerDuringStartupDoesNotEndTheProgram) {
    FormFixture f;
    write_file(f.install.program_dir() + "Feedlet.ini",
               {"UserName,someone", "Password,pw", "IPAddress,127.0.0.1:1", "PathToDataFiles,CSVFiles/"});
    EXPECT_FALSE(f.load_and_report_end());
    EXPECT_EQ(f.form->UserName.text(), "someone");
    EXPECT_EQ(f.form->SSTab1.selected(), 0);
}

// The program lets an interactive start show its window before the master file is fetched; an
// unattended start fetches it inside Form_Load as always.
TEST(Startup, InteractiveStartFetchesTheMasterFileOnceTheWindowIsShown) {
    struct Case {
        const char* run_list;
        bool defer;
        bool fetched_in_load;
    };
    // With "0" and deferring on, the load skips the fetch and AfterWindowShown makes it up. With
    // deferring off, the load fetches and AfterWindowShown does nothing. With "9" the start is
    // unattended, so the fetch happens in the load although deferring is on.
    const Case cases[] = {{"0", true, false}, {"0", false, true}, {"9", true, true}};
    for (const Case& c : cases) {
        FormFixture f;
        write_file(f.install.program_dir() + "Feedlet.ini", {"UserName,someone", "Password,pw", "IPAddress,127.0.0.1:1",
                                                             "PathToDataFiles,CSVFiles/"});
        test::write_raw(f.install.program_dir() + "RunListNum.txt", c.run_list);
        // The switch has to be set before the load, because Form_Load is where the choice between
        // fetching and deferring takes effect.
        f.form->DeferStartupRefresh = c.defer;
        f.load_and_report_end();
        // The fetch stores the master file in the data directory's Base directory, made for it.
        const std::string base = f.install.root() + "CSVFiles/Base";
        EXPECT_EQ(std::filesystem::exists(base), c.fetched_in_load) << c.run_list << " " << c.defer;
        // The Base directory serves as the sign that a fetch was tried; the fetch itself need not
        // succeed. It is removed before each further step so that a new one can only come from
        // that step. Removing a directory that does not exist is no error.
        std::filesystem::remove_all(base);
        f.form->AfterWindowShown();
        EXPECT_EQ(std::filesystem::exists(base), !c.fetched_in_load) << c.run_list << " " << c.defer;
        // Only once.
        std::filesystem::remove_all(base);
        f.form->AfterWindowShown();
        EXPECT_FALSE(std::filesystem::exists(base));
    }
}

TEST(Shutdown, SaveQuestionAnswers) {
    struct Case {
        Answer answer;
        bool ends;
        bool file_written;
        const char* log_line;
    };
    const Case cases[] = {
        {Answer::Cancel, false, false, "Form_Unload - Exit canceled"},
        {Answer::No, true, false, "Form_Unload - Settings not saved"},
        {Answer::Yes, true, true, "Form_Unload - Settings saved"},
    };
    for (const Case& c : cases) {
        FormFixture f;
        f.load_and_report_end();
        // Both user name and password are filled in because a save without them is refused, and
        // the Yes case would then write no file.
        f.form->UserName.set_text("someone");
        f.form->Password.set_text("pw");
        f.form->GenerateLogFile.set_value(1);
        f.tp.dialogs.answers = {c.answer};
        // Form_Unload reports through this argument: it stays 0 when the program ends and becomes
        // -1 when the user cancels, in which case the call returns normally instead of throwing
        // ProgramEnded.
        std::int16_t cancel = 0;
        bool ended = false;
        try {
            f.form->Form_Unload(cancel);
        } catch (const test::ProgramEnded&) {
            ended = true;
        }
        EXPECT_EQ(ended, c.ends);
        EXPECT_EQ(cancel, c.ends ? 0 : -1);
        ASSERT_GE(f.tp.dialogs.boxes.size(), 1u);
        const auto& question = f.tp.dialogs.boxes[0];
        EXPECT_EQ(question.text, "Save CorvaneSync settings before closing?");
        EXPECT_EQ(question.title, "Save Dialog");
        EXPECT_EQ(question.buttons, Buttons::YesNoCancel);
        EXPECT_EQ(question.icon, Icon::Question);
        EXPECT_EQ(std::filesystem::exists(f.install.program_dir() + "Feedlet.ini"), c.file_written);
        if (c.answer == Answer::Yes) {
            ASSERT_EQ(f.tp.dialogs.boxes.size(), 2u);
            EXPECT_EQ(f.tp.dialogs.boxes[1].text, "CorvaneSync settings saved.");
            EXPECT_EQ(f.tp.dialogs.boxes[1].title, "CorvaneSync");
            EXPECT_EQ(f.tp.dialogs.boxes[1].buttons, Buttons::OK);
        } else {
            EXPECT_EQ(f.tp.dialogs.boxes.size(), 1u);
        }
        auto log = read_lines(f.form->LogFilePath());
        // The outcome has to be the last line of the log, so it is written before ProgramEnded
        // leaves Form_Unload.
        EXPECT_EQ(log.back(), "9:05:07 PM - Not Set - " + std::string(c.log_line));
    }
}

TEST(Shutdown, CancelKeepsEverythingAsItWas) {
    FormFixture f;
    f.load_and_report_end();
    f.form->UserName.set_text("typed but not saved");
    f.tp.dialogs.answers = {Answer::Cancel};
    EXPECT_NO_THROW(f.form->Exit3_Click());
    EXPECT_EQ(f.form->UserName.text(), "typed but not saved");
    EXPECT_EQ(f.tp.ending.ended, 0);
}

// Ending the program also ends the converter process whose number is in ConverterBatch, here 7. If
// that process has already finished, the list of ended processes must stay empty.
TEST(Shutdown, RunningConverterBatchEndsWithTheProgram) {
    for (bool running : {true, false}) {
        FormFixture f;
        f.load_and_report_end();
        f.form->ConverterBatch = 7;
        f.tp.processes.keep_running = running;
        f.tp.dialogs.answers = {Answer::No};
        EXPECT_THROW(f.form->Exit1_Click(), test::ProgramEnded);
        EXPECT_EQ(f.tp.processes.ended, running ? std::vector<std::int64_t>{7} : std::vector<std::int64_t>{});
    }
}

// The question is followed by the request for a login instead of the saved message. The program
// still ends, and no settings file appears.
TEST(Shutdown, YesWithoutLoginDoesNotClaimASave) {
    FormFixture f;
    f.load_and_report_end();
    f.tp.dialogs.answers = {Answer::Yes};
    std::int16_t cancel = 0;
    EXPECT_THROW(f.form->Form_Unload(cancel), test::ProgramEnded);
    ASSERT_EQ(f.tp.dialogs.boxes.size(), 2u);
    EXPECT_EQ(f.tp.dialogs.boxes[1].text, "Please enter your username and password.");
    EXPECT_FALSE(std::filesystem::exists(f.install.program_dir() + "Feedlet.ini"));
}

TEST(Shutdown, ExitButtonsLogTheirNameAndAsk) {
    using Click = void (Form1::*)();
    const std::pair<Click, const char*> buttons[] = {{&Form1::Exit1_Click, "Exit1_Click"},
                                                     {&Form1::Exit2_Click, "Exit2_Click"},
                                                     {&Form1::Exit3_Click, "Exit3_Click"},
                                                     {&Form1::Exit4_Click, "Exit4_Click"}};
    for (auto [click, name] : buttons) {
        FormFixture f;
        f.load_and_report_end();
        f.form->GenerateLogFile.set_value(1);
        f.tp.dialogs.answers = {Answer::No};
        // The member pointer operator needs a plain pointer, hence get(), and it binds more
        // loosely than a call, hence the inner parentheses.
        EXPECT_THROW((f.form.get()->*click)(), test::ProgramEnded) << name;
        auto log = read_lines(f.form->LogFilePath());
        // The size is unsigned, so size() - 2 would wrap round to a huge index on a shorter log.
        // The assertion stops the test first.
        ASSERT_GE(log.size(), 2u);
        // The button writes its name before it asks, and Form_Unload then adds the outcome as the
        // last line, which puts the name second from the end.
        EXPECT_EQ(log[log.size() - 2], std::string("9:05:07 PM - Not Set - ") + name);
        EXPECT_EQ(f.tp.dialogs.boxes.size(), 1u);
    }
}

TEST(SetTabs, ShowsTheSpecialFunctionsTabOnlyWhenSwitchedOn) {
    FormFixture f;
    // The pages added after the original five are always shown, in the same row.
    const int added = f.form->SSTab1.page_count() - 5;
    // Another tab is selected first, so that finding tab 0 selected afterwards shows that SetTabs
    // moved the selection.
    f.form->SSTab1.select(3);
    f.form->SetTabs();
    for (int tab = 0; tab < 4; ++tab) EXPECT_TRUE(f.form->SSTab1.page(tab).visible);
    EXPECT_FALSE(f.form->SSTab1.page(4).visible);
    for (int tab = 5; tab < f.form->SSTab1.page_count(); ++tab) EXPECT_TRUE(f.form->SSTab1.page(tab).visible);
    // The row has room for exactly the visible tabs. With two added pages, for example, it holds 6
    // while page 4 is hidden and 7 once it is shown.
    EXPECT_EQ(f.form->SSTab1.tabs_per_row(), 4 + added);
    EXPECT_EQ(f.form->SSTab1.selected(), 0);
    f.form->ImplementSpecialFunctions.set_value(1);
    f.form->SSTab1.select(2);
    f.form->SetTabs();
    EXPECT_TRUE(f.form->SSTab1.page(4).visible);
    EXPECT_EQ(f.form->SSTab1.tabs_per_row(), 5 + added);
    EXPECT_EQ(f.form->SSTab1.selected(), 0);
}

TEST(PauseSeconds, ReturnsNotBeforeTheTimeHasPassedAlsoAcrossMidnight) {
    for (int hour : {12, 23}) {
        FormFixture f;
        // The clock stands 0.1 seconds before the full hour, so a wait of 0.25 seconds runs past
        // it. From hour 23 it also crosses midnight, where the time of day falls back to zero;
        // hour 12 is the same wait without that jump.
        f.tp.clock.set({2012, 11, 3, hour, 59, 59}, 0.9);
        int events = 0;
        f.tp.events.on_events = [&] { ++events; };
        double start = f.tp.clock.monotonic_seconds();
        f.form->PauseSeconds(0.25);
        double waited = f.tp.clock.monotonic_seconds() - start;
        EXPECT_GE(waited, 0.25);
        // The wait may overshoot by less than one event step, since the time is checked again
        // after each step. With a step of 0.05, for example, it would have to stay below 0.30
        // seconds.
        EXPECT_LT(waited, 0.25 + f.tp.events.step_seconds);
        EXPECT_GE(events, 5); // the window processed its events meanwhile
    }
}

} // namespace
} // namespace corvane
