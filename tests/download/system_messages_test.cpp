// The end of a run: the system message file and the completion pop-up, the converter batches and
// the wait for their end marker.
#include "tests/download/run_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane {
namespace {

using test::read_file;
using test::read_lines;
using test::write_file;
using test::write_raw;

// ListNumber is set because the completion text names the list, and kCompletion expects "Download
// List 3". Tests that need a message file write it themselves, so a missing file is the starting
// state.
struct MessageFixture : test::ServedFormFixture {
    MessageFixture() {
        form->ListNumber = "3";
        std::filesystem::create_directories(data_dir + "Base");
    }
    std::string message_file() const { return data_dir + "Base/CVCSV_System.txt"; }
};

// This matches RetrieveSystemMessages("2.50 Minutes") on list 3 at the moment the test clock
// gives. The breaks are bare carriage returns, and the comparisons are exact, so a "\n" would fail
// them.
const std::string kCompletion = "Update for Download List 3 completed on \r11/3/2012 at 9:05:07 PM\r"
                                "Elapsed Time = 2.50 Minutes";

// The name brings its own separator, so it belongs after a directory written without a trailing
// one.
TEST(SystemMessages, FileNameHasALeadingSeparator) {
    MessageFixture f;
    EXPECT_EQ(f.form->GetSystemMessageFileName(), std::string(1, kSep) + "CVCSV_System.txt");
}

TEST(SystemMessages, KindsWithAndWithoutTheCompletionPopUp) {
    // The first line is the kind, the second an address, and the text runs from the third up to
    // "exit". "after" stands behind that line and must not appear in any box.
    const std::string kind0 =
        "0\r\nhttp://corvanefiles.example/news\r\nFirst line\r\n  Second line  \r\nexit\r\nafter\r\n";
    // The blanks around the address must be gone when it is opened. The version in the text is
    // changed for display: "CorvaneSync 4.2" is shown as "CorvaneSync 5.2" and "CorvaneSync 4" as
    // "CorvaneSync 5".
    const std::string kind1 =
        "1\r\n  https://corvanefiles.example/offer  \r\nWelcome to CorvaneSync 4.2 and CorvaneSync 4\r\n"
        "exit\r\n";
    // The kind is padded with blanks to show that it is trimmed before it is compared.
    const std::string hidden = " -1 \r\nhttps://corvanefiles.example/hidden\r\nNot shown\r\nexit\r\n";
    const std::string other = "2\r\n\r\nOnly in the pop-up\r\n"; // no exit line: the text runs to the end
    // Each text line is trimmed and gets a carriage return before it, and a blank and a carriage
    // return close the whole. "  Second line  " therefore ends up as "\rSecond line \r".
    const std::string text0 = "\rFirst line\rSecond line \r";
    const std::string text1 = "\rWelcome to CorvaneSync 5.2 and CorvaneSync 5 \r";
    const std::string offer = "https://corvanefiles.example/offer";
    const std::string question = "\r\rDo you want to go to the web site now?\r";

    // popup selects the completion message option, answer is what the user clicks, and opened
    // lists the addresses expected in the browser. When shown is false, the text, title, buttons
    // and icon are not compared.
    struct Case {
        const char* what;
        std::string file;
        bool popup;
        Answer answer;
        bool shown;
        std::string text;
        std::string title;
        Buttons buttons;
        Icon icon;
        std::vector<std::string> opened;
    };
    const std::string complete = "CorvaneSync Download Complete";
    const std::string system = "CorvaneSync System Message";
    // The kind decides what is shown. Kind 0 shows its text either way and never opens its
    // address; kind 1 asks Yes or No and opens the address on Yes only. Kind -1 adds nothing to
    // the completion text, and another kind adds its text only when the pop-up is on. The question
    // line is part of the combined box only; alone, kind 1 has the Yes and No buttons without it.
    const Case cases[] = {
        {"0 with pop-up",
         kind0,
         true,
         Answer::OK,
         true,
         text0 + kCompletion,
         complete,
         Buttons::OK,
         Icon::Information,
         {}},
        {"1 with pop-up, Yes",
         kind1,
         true,
         Answer::Yes,
         true,
         text1 + kCompletion + question,
         system,
         Buttons::YesNo,
         Icon::Exclamation,
         {offer}},
        {"1 with pop-up, No",
         kind1,
         true,
         Answer::No,
         true,
         text1 + kCompletion + question,
         system,
         Buttons::YesNo,
         Icon::Exclamation,
         {}},
        {"-1 with pop-up",
         hidden,
         true,
         Answer::OK,
         true,
         kCompletion,
         complete,
         Buttons::OK,
         Icon::Information,
         {}},
        {"other with pop-up",
         other,
         true,
         Answer::OK,
         true,
         "\rOnly in the pop-up \r" + kCompletion,
         complete,
         Buttons::OK,
         Icon::Information,
         {}},
        {"0 alone", kind0, false, Answer::OK, true, text0, "CorvaneSync", Buttons::OK, Icon::None, {}},
        {"1 alone, Yes",
         kind1,
         false,
         Answer::Yes,
         true,
         text1,
         "CorvaneSync",
         Buttons::YesNo,
         Icon::None,
         {offer}},
        {"1 alone, No", kind1, false, Answer::No, true, text1, "CorvaneSync", Buttons::YesNo, Icon::None, {}},
        {"-1 alone", hidden, false, Answer::OK, false, "", "", Buttons::OK, Icon::None, {}},
        {"other alone", other, false, Answer::OK, false, "", "", Buttons::OK, Icon::None, {}},
    };
    for (const Case& c : cases) {
        MessageFixture f;
        write_raw(f.message_file(), c.file);
        f.form->SystemMessagesYes.set_value(true);
        if (c.popup)
            f.form->DownloadCompleteMessageYes.set_value(true);
        else
            f.form->DownloadCompleteMessageNo.set_value(true);
        // The answer has to be queued before the call, because the box is answered while
        // RetrieveSystemMessages runs.
        f.tp.dialogs.answers = {c.answer};
        f.form->RetrieveSystemMessages("2.50 Minutes");
        // This must stop the test on a mismatch, since boxes[0] is read next.
        ASSERT_EQ(f.tp.dialogs.boxes.size(), c.shown ? 1u : 0u) << c.what;
        if (c.shown) {
            const auto& box = f.tp.dialogs.boxes[0];
            EXPECT_EQ(box.text, c.text) << c.what;
            EXPECT_EQ(box.title, c.title) << c.what;
            EXPECT_EQ(box.buttons, c.buttons) << c.what;
            EXPECT_EQ(box.icon, c.icon) << c.what;
        }
        EXPECT_EQ(f.tp.urls.opened, c.opened) << c.what;
        auto steps = f.log_steps();
        // Two steps are required so that the opening and closing lines are separate entries and
        // front() and back() are valid.
        ASSERT_GE(steps.size(), 2u) << c.what;
        EXPECT_EQ(steps.front(), "Not Set - Retrieve system messages") << c.what;
        EXPECT_EQ(steps.back(), "Not Set - Retrieve system messages - Complete!") << c.what;
        // The file keeps its bytes, so the version change applies to the displayed text and is not
        // written back.
        EXPECT_EQ(read_file(f.message_file()), c.file) << c.what;
    }
}

// The file holds a kind 0 message, which would show in both rounds if it were read. With messages
// off, the pop-up carries the completion text alone, and without the pop-up there is no box.
TEST(SystemMessages, SwitchedOffTheFileIsNotRead) {
    for (bool popup : {true, false}) {
        MessageFixture f;
        write_raw(f.message_file(), "0\r\n\r\nShown only when messages are on\r\nexit\r\n");
        f.form->SystemMessagesNo.set_value(true);
        if (popup)
            f.form->DownloadCompleteMessageYes.set_value(true);
        else
            f.form->DownloadCompleteMessageNo.set_value(true);
        f.form->RetrieveSystemMessages("2.50 Minutes");
        if (popup) {
            ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u);
            EXPECT_EQ(f.tp.dialogs.boxes[0].text, kCompletion);
        } else {
            EXPECT_TRUE(f.tp.dialogs.boxes.empty());
        }
        // Not even read: a missing file is not created either.
        std::filesystem::remove(f.message_file());
        // The second call runs with the file gone. With messages on, a missing file is created
        // empty, so its continued absence shows that the reading step was skipped.
        f.form->RetrieveSystemMessages("2.50 Minutes");
        EXPECT_FALSE(std::filesystem::exists(f.message_file()));
    }
}

TEST(SystemMessages, MissingFileIsCreatedEmptyAndThePopUpStillShows) {
    MessageFixture f;
    f.form->SystemMessagesYes.set_value(true);
    f.form->DownloadCompleteMessageYes.set_value(true);
    f.form->RetrieveSystemMessages("45.20 Seconds");
    EXPECT_TRUE(std::filesystem::exists(f.message_file()));
    EXPECT_EQ(std::filesystem::file_size(f.message_file()), 0u);
    ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u);
    // An empty file counts as a message without lines, so the closing blank and carriage return
    // still come before the completion text. With messages off or kind -1 that prefix is absent.
    EXPECT_EQ(
        f.tp.dialogs.boxes[0].text,
        " \rUpdate for Download List 3 completed on \r11/3/2012 at 9:05:07 PM\rElapsed Time = 45.20 Seconds");
    EXPECT_EQ(f.tp.dialogs.boxes[0].title, "CorvaneSync Download Complete");
}

// ---- the converter stage ----

struct ConverterFixture : MessageFixture {
    std::string marker() const { return list_dir + "Complete.txt"; }
    std::string batch(const char* name) const { return list_dir + name; }
    std::vector<std::string> marker_lines() const { return read_lines(marker()); }
};

// Any value other than 0 reports the end, here 2. The reset to 0 matters because a marker left set
// would end the wait for the next batch at once.
TEST(WaitForConverter, EndsAtOnceOnANonZeroMarkerAndResetsIt) {
    ConverterFixture f;
    write_file(f.marker(), {"2"});
    // This is the identifier of the started batch. The wait uses it to see whether the batch still
    // runs and to end it at the time limit.
    f.form->ConverterBatch = 1;
    f.form->WaitForConverter();
    EXPECT_EQ(f.marker_lines(), std::vector<std::string>{"0"});
    EXPECT_EQ(f.tp.events.timed_calls, 0);
}

TEST(WaitForConverter, WaitsForTheMarkerWhileTheWindowStaysResponsive) {
    ConverterFixture f;
    write_file(f.marker(), {"0"});
    f.form->ConverterBatch = 1;
    int calls = 0;
    // The hook runs inside the wait, each time the window handles its events, and so plays the
    // converter that finishes in the background. Without event handling in the loop the marker
    // would stay at 0.
    f.tp.events.on_events = [&] {
        if (++calls == 12) write_file(f.marker(), {"1"});
    };
    double start = f.tp.clock.monotonic_seconds();
    f.form->WaitForConverter();
    EXPECT_GE(calls, 12);
    EXPECT_LE(calls, 17); // at most one more quarter of a second after the marker was set
    // Twelve rounds of events have to take real clock time, which rules out a loop that spins
    // without pausing.
    EXPECT_GE(f.tp.clock.monotonic_seconds() - start, 0.5);
    EXPECT_EQ(f.marker_lines(), std::vector<std::string>{"0"});
    // A batch that reported its end is left alone, not ended by force.
    EXPECT_TRUE(f.tp.processes.ended.empty());
}

TEST(WaitForConverter, StopsWhenTheBatchEndedWithoutSettingTheMarker) {
    ConverterFixture f;
    write_file(f.marker(), {"0"});
    f.form->ConverterBatch = 1;
    // The batch now counts as ended while the marker still holds 0, so waiting longer could not
    // help. The wait must notice this before its first pause, hence no timed calls.
    f.tp.processes.keep_running = false;
    f.form->WaitForConverter();
    EXPECT_EQ(f.tp.events.timed_calls, 0);
    EXPECT_EQ(f.marker_lines(), std::vector<std::string>{"0"});
    EXPECT_TRUE(
        f.logged("Not Set - WaitForConverter - the batch ended without reporting its end; going on with the "
                 "next batch"));
    EXPECT_TRUE(f.tp.processes.ended.empty());
}

// The batch keeps running and the marker stays at 0, so only the limit can end the wait. The half
// second of tolerance allows for the pause between two checks.
TEST(WaitForConverter, StopsAtTheTimeLimit) {
    ConverterFixture f;
    write_file(f.marker(), {"0"});
    f.form->ConverterBatch = 1;
    f.form->ConverterTimeLimitSeconds = 3;
    double start = f.tp.clock.monotonic_seconds();
    f.form->WaitForConverter();
    double waited = f.tp.clock.monotonic_seconds() - start;
    EXPECT_GE(waited, 3);
    EXPECT_LT(waited, 3.5);
    EXPECT_TRUE(f.logged(
        "Not Set - WaitForConverter - no end reported after 3 seconds; going on with the next batch"));
    // The batch that overran is ended before anything else runs.
    EXPECT_EQ(f.tp.processes.ended, std::vector<std::int64_t>{1});
    // The wait must leave the limit as set, since it applies to each batch anew. The second
    // fixture shows the default of 30 minutes, which belongs to each form and is not altered by
    // the 3 set above.
    EXPECT_EQ(f.form->ConverterTimeLimitSeconds, 3);
    ConverterFixture fresh;
    EXPECT_EQ(fresh.form->ConverterTimeLimitSeconds, 30 * 60);
}

// No marker is written here. WaitForConverter needs an existing one and passes the read error to
// its caller; RunConverterBatches avoids this by setting the marker to 0 before each start.
TEST(WaitForConverter, UnreadableMarkerRaises) {
    ConverterFixture f;
    f.form->ConverterBatch = 1;
    try {
        f.form->WaitForConverter();
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), err::FileNotFound);
    }
}

// Under the system layout the converter and the end marker lie apart from the user's installation.
TEST(ConverterStage, BatchesStartInTheProgramsDirectory) {
    ConverterFixture f;
    write_file(f.batch("MakePxFiles.bat"), {"px"});
    f.form->OHLCVV.set_value(1);
    f.form->ProgramsDirectory = "/usr/lib/corvanesync/";
    // Setting the marker at the start lets the wait finish at once. It has to happen in the hook,
    // because a marker set earlier would be put back to 0 before the batch starts.
    f.tp.processes.on_start = [&](const test::StartedBatch&) { write_file(f.marker(), {"1"}); };
    f.form->RunConverterBatches();
    ASSERT_EQ(f.tp.processes.started.size(), 1u);
    EXPECT_EQ(f.tp.processes.started[0].working_directory, "/usr/lib/corvanesync/");
    EXPECT_EQ(f.tp.processes.started[0].batch_file, f.batch("MakePxFiles.bat"));
}

// Only two of the five kinds are checked. The first has a batch file with a line in it and the
// second has none, so both extending and creating a batch file are covered. The files of three
// unchecked kinds must keep their content.
TEST(ConverterStage, RunsTheCheckedKindsOneAfterTheOther) {
    ConverterFixture f;
    const std::string line =
        "PxFiles -f \"" + f.data_dir + "PX/Daily/$COMPQ.csv\" -r fileReplace -o \"/ms/Daily\"";
    write_file(f.batch("MakePxFiles.bat"), {line});
    write_file(f.batch("MakeEqWtPxFiles.bat"), {"eq"});
    write_file(f.batch("MakeFile1PxFiles.bat"), {"one"});
    write_file(f.batch("MakeFile3PxFiles.bat"), {"three"});
    f.form->OHLCVV.set_value(1);
    f.form->UserDefFile2.set_value(1);
    f.form->RunStartTime = {2012, 11, 3, 8, 4, 3};
    struct Seen {
        std::string caption, label, marker, batch_content;
    };
    std::vector<Seen> seen;
    // The state is recorded before the marker is set, as the reverse order would record 1. The
    // captions and the batch content are also read here, because the next kind replaces the
    // captions.
    f.tp.processes.on_start = [&](const test::StartedBatch& b) {
        seen.push_back({f.form->DownLoadButton.caption(), f.form->Label13.caption(), read_file(f.marker()),
                        read_file(b.batch_file)});
        write_file(f.marker(), {"1"}); // what Complete does at the batch's end
    };
    f.form->RunConverterBatches();

    ASSERT_EQ(f.tp.processes.started.size(), 2u);
    EXPECT_EQ(f.tp.processes.started[0].batch_file, f.batch("MakePxFiles.bat"));
    EXPECT_EQ(f.tp.processes.started[1].batch_file, f.batch("MakeFile2PxFiles.bat"));
    for (const auto& s : f.tp.processes.started)
        EXPECT_EQ(s.working_directory, f.install.program_dir());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].caption, "Generating Metastock Price Files ... (Started at 8:04:03 AM)");
    EXPECT_EQ(seen[0].label, "Now generating MetaStock Format Price Files");
    EXPECT_EQ(seen[1].caption, "Generating Custom Price Files 2 ... (Started at 8:04:03 AM)");
    EXPECT_EQ(seen[1].label, "Now generating Custom Price Files 2");
    // Each batch starts with the marker at 0 and already holds its last line.
    EXPECT_EQ(seen[0].marker, "0\r\n");
    EXPECT_EQ(seen[1].marker, "0\r\n");
    // The existing line stays and the closing call is added after it. That call sets the marker,
    // so it has to come last; a missing batch file is created with this line alone.
    EXPECT_EQ(seen[0].batch_content, line + "\r\nCall Complete.exe\r\n");
    EXPECT_EQ(seen[1].batch_content, "Call Complete.exe\r\n");
    EXPECT_EQ(f.marker_lines(), std::vector<std::string>{"0"});
    EXPECT_EQ(read_lines(f.batch("MakeEqWtPxFiles.bat")), std::vector<std::string>{"eq"});
    EXPECT_EQ(read_lines(f.batch("MakeFile1PxFiles.bat")), std::vector<std::string>{"one"});
    EXPECT_EQ(read_lines(f.batch("MakeFile3PxFiles.bat")), std::vector<std::string>{"three"});
}

// All five kinds are checked, yet the one switch overrides them. The marker is still put back from
// 7 to 0, and no batch file is created.
TEST(ConverterStage, DoNotMakeMetaStockFormatRunsNoBatch) {
    ConverterFixture f;
    write_file(f.marker(), {"7"});
    for (CheckBox* box : {&f.form->OHLCVV, &f.form->EqWtOHLCVV, &f.form->UserDefFile1, &f.form->UserDefFile2,
                          &f.form->UserDefFile3})
        box->set_value(1);
    f.form->DoNotMakeMetaStockFormat.set_value(1);
    f.form->RunConverterBatches();
    EXPECT_TRUE(f.tp.processes.started.empty());
    EXPECT_EQ(f.marker_lines(), std::vector<std::string>{"0"});
    EXPECT_FALSE(std::filesystem::exists(f.batch("MakePxFiles.bat")));
}

TEST(ConverterStage, ABatchThatNeverReportsDoesNotHoldUpTheNextKind) {
    struct Case {
        const char* what;
        bool start_fails;
    };
    for (const Case c : {Case{"batch ends silently", false}, Case{"batch cannot start", true}}) {
        ConverterFixture f;
        f.form->EqWtOHLCVV.set_value(1);
        f.form->UserDefFile3.set_value(1);
        // Neither batch keeps running or sets the marker, so each wait has to end by noticing that
        // its batch is gone.
        f.tp.processes.keep_running = false;
        int starts = 0;
        f.tp.processes.on_start = [&](const test::StartedBatch&) {
            // Only the first start throws; the second goes through, which shows that the error of
            // one kind does not end the stage. The failed attempt still counts among the started
            // batches, so two are expected in both cases.
            if (c.start_fails && starts++ == 0) throw AppError(err::FileNotFound, "File not found: batch");
        };
        double start = f.tp.clock.monotonic_seconds();
        f.form->RunConverterBatches();
        EXPECT_EQ(f.tp.processes.started.size(), 2u) << c.what;
        EXPECT_LT(f.tp.clock.monotonic_seconds() - start, 1) << c.what;
        EXPECT_EQ(f.marker_lines(), std::vector<std::string>{"0"}) << c.what;
        // Counts the log lines in which a wait gave up. There is one for each kind, even for the
        // batch that could not start, so the stage goes through the wait after a failed start too.
        int stopped = 0;
        for (const std::string& step : f.log_steps())
            stopped += step.find("WaitForConverter - ") != std::string::npos;
        EXPECT_EQ(stopped, 2) << c.what;
        if (c.start_fails) {
            EXPECT_TRUE(f.logged("Not Set - DownLoadButton_Click Error Number  53 - File not found: batch"))
                << c.what;
        }
    }
}

} // namespace
} // namespace corvane
