// Single statistic files from small data files: every option that changes a byte, the list passes
// with their quarterly skip and captions, the seven buttons, and the error paths.
#include "base/number_text.h"
#include "tests/support/composite_data.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::CompositeLine;
using test::DerivedFilesFixture;
using test::files_in;
using test::read_lines;

// Two rows of $COMPQ: day 1 holds zeros in Advances and UpVolume, day 2 ordinary values.
std::vector<CompositeLine> two_rows() {
    // Fields left unset hold the day times 1000 plus a number fixed for the column, so
    // NewHighs1stDay reads 1046 on day 1 and 2046 on day 2. Day 1 carries the awkward input: a
    // plain zero, an empty field that must count as zero, a negative value, and a date with blanks
    // around it that must not reach the output.
    return {CompositeLine(1)
                .set("Advances", "0")
                .set("UpVolume", "")
                .set("Declines", "-5")
                .set(3, " 01/01/2024 "),
            CompositeLine(2).set("Advances", "1234").set("UpVolume", "2990.25").set("Declines", "7")};
}

// Sets up one issue in one period so that a test can call MakeIndividualStatFile directly, without
// loading a list or running a pass over it.
struct IssueFixture : DerivedFilesFixture {
    // Sets the structure, checks the statistics (which makes their directories) and writes the
    // issue's data file for the period under the vendor's name.
    void prepare(bool stat_period, const std::vector<CheckBox*>& stats,
                 const std::vector<CompositeLine>& rows, const std::string& period = "Daily") {
        // The structure is chosen before any box is checked, because checking a box makes the
        // directories and MakeIndividualStatFile does not make a missing one. The two options are
        // set as opposites.
        f.StatPeriodFileName.set_value(stat_period);
        f.PeriodStatFilename.set_value(!stat_period);
        for (CheckBox* box : stats)
            box->set_value(1);
        // These three names are what the call works from: the period picks the directory, the
        // symbol names the statistic file, and the data file name says what to read.
        f.PeriodName = period;
        f.IssueSymbol = "$COMPQ";
        f.DataFileName = "$COMPQ.csv";
        // With no rows this still writes a file that holds only the heading, which some tests rely
        // on or replace afterwards.
        test::write_composite_file(data_dir() + period + "/$COMPQ.csv", rows);
    }
    // For Advances and Daily, true gives "Advances/Daily/" and false gives "Daily/Advances/" under
    // the data directory. The closing slash lets callers append a file name directly.
    std::string stat_dir(bool stat_period, const std::string& statistic,
                         const std::string& period = "Daily") {
        return data_dir() + (stat_period ? statistic + "/" + period : period + "/" + statistic) + "/";
    }
};

// Each case sets structure, file name rule, date format and zero replacement together, then
// compares the names and contents of the files made for four checked statistics.
TEST(MakeIndividualStatFile, WritesOneDateValueLinePerRowForEachOptionCombination) {
    struct Case {
        bool stat_period;
        // The text put in MaxFilenameLength; the two file names below are what it must lead to,
        // for a short and a long statistic name.
        const char* name_setting;
        bool mmddyyyy;
        // The text put in ReplaceZeroValues. It affects the first lines of Advances and UpVolume
        // alone, since the other values are not zero.
        const char* zero;
        const char* advances_file;
        const char* newhighs_file;
        std::vector<std::string> advances;
        std::vector<std::string> upvolume;
    };
    // A length limit counts the symbol, the hyphen and the statistic name but not ".csv".
    // "$COMPQ-" takes 7 characters, so a limit of 8 leaves "A", 12 leaves "Advan", and 15 leaves
    // 8, enough for all of "Advances" but cutting NewHighs1stDay to "NewHighs". A replacement that
    // is a number keeps its digits as typed, less outer blanks, so 0.0000001 does not turn into
    // exponent form; "abc" and an empty text both give 0.
    const Case cases[] = {
        {true,
         "Select One",
         false,
         "0",
         "$COMPQ-Advances.csv",
         "$COMPQ-NewHighs1stDay.csv",
         {"20240101,0", "20240102,1234"},
         {"20240101,0", "20240102,2990.25"}},
        {false,
         "Use Issue Symbol",
         true,
         "-1",
         "$COMPQ.csv",
         "$COMPQ.csv",
         {"01/01/2024,-1", "01/02/2024,1234"},
         {"01/01/2024,-1", "01/02/2024,2990.25"}},
        {true,
         "Use Issue Symbol - Statistic Name",
         false,
         "0.00001",
         "$COMPQ-Advances.csv",
         "$COMPQ-NewHighs1stDay.csv",
         {"20240101,0.00001", "20240102,1234"},
         {"20240101,0.00001", "20240102,2990.25"}},
        {false,
         "Limit to 8 Characters",
         false,
         " 0.0000001 ",
         "$COMPQ-A.csv",
         "$COMPQ-N.csv",
         {"20240101,0.0000001", "20240102,1234"},
         {"20240101,0.0000001", "20240102,2990.25"}},
        {true,
         "Limit to 15 Characters",
         true,
         "abc",
         "$COMPQ-Advances.csv",
         "$COMPQ-NewHighs.csv",
         {"01/01/2024,0", "01/02/2024,1234"},
         {"01/01/2024,0", "01/02/2024,2990.25"}},
        {false,
         "Limit to 12 Characters",
         false,
         "",
         "$COMPQ-Advan.csv",
         "$COMPQ-NewHi.csv",
         {"20240101,0", "20240102,1234"},
         {"20240101,0", "20240102,2990.25"}},
        // Typed in another letter case: any other text, so the full name.
        {true,
         "limit to 9 characters",
         false,
         "0",
         "$COMPQ-Advances.csv",
         "$COMPQ-NewHighs1stDay.csv",
         {"20240101,0", "20240102,1234"},
         {"20240101,0", "20240102,2990.25"}},
        {false,
         "",
         false,
         "0",
         "$COMPQ-Advances.csv",
         "$COMPQ-NewHighs1stDay.csv",
         {"20240101,0", "20240102,1234"},
         {"20240101,0", "20240102,2990.25"}},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the directory listings below free of files made under
        // an earlier case's names.
        IssueFixture fx;
        Form1& f = fx.f;
        std::string label = std::string(c.name_setting) + "/" + c.zero;
        fx.prepare(c.stat_period, {&f.Advances, &f.NewHighs1stDay, &f.UpVolume, &f.Declines}, two_rows());
        // The options are set after prepare and before the call, so they have to be taken up when
        // the files are made, not when the boxes are checked.
        f.MaxFilenameLength.set_text(c.name_setting);
        f.DateFormatMMDDYYYY.set_value(c.mmddyyyy);
        f.DateFormatYYYYMMDD.set_value(!c.mmddyyyy);
        f.ReplaceZeroValues.set_text(c.zero);
        f.MakeIndividualStatFile();
        // Comparing the whole listing, not just looking for the name, also shows that no second or
        // temporary file is left in the directory.
        EXPECT_EQ(files_in(fx.stat_dir(c.stat_period, "Advances")), std::vector<std::string>{c.advances_file})
            << label;
        EXPECT_EQ(read_lines(fx.stat_dir(c.stat_period, "Advances") + c.advances_file), c.advances) << label;
        const std::string day1 = c.mmddyyyy ? "01/01/2024," : "20240101,";
        const std::string day2 = c.mmddyyyy ? "01/02/2024," : "20240102,";
        // With "Use Issue Symbol" this file has the same name as the one for Advances; the
        // separate statistic directories keep the two from overwriting each other.
        EXPECT_EQ(read_lines(fx.stat_dir(c.stat_period, "NewHighs1stDay") + c.newhighs_file),
                  (std::vector<std::string>{day1 + "1046", day2 + "2046"}))
            << label;
        // The case gives no name for this file, so it is taken from the listing. Replacement is
        // for zeros only: -5 must come through unchanged even where the replacement is -1.
        EXPECT_EQ(read_lines(fx.stat_dir(c.stat_period, "Declines") +
                             files_in(fx.stat_dir(c.stat_period, "Declines"))[0]),
                  (std::vector<std::string>{day1 + "-5", day2 + "7"}))
            << label;
        std::string upvolume_dir = fx.stat_dir(c.stat_period, "UpVolume");
        // Day 1 of UpVolume was an empty field, so its line must show the same replacement as the
        // typed zero in Advances.
        EXPECT_EQ(read_lines(upvolume_dir + files_in(upvolume_dir)[0]), c.upvolume) << label;
        // Lines end in CR LF, with nothing before the first line.
        EXPECT_EQ(test::read_file(fx.stat_dir(c.stat_period, "Advances") + c.advances_file),
                  c.advances[0] + "\r\n" + c.advances[1] + "\r\n")
            << label;
        EXPECT_TRUE(fx.log_starting("OpenOneStatFile Error").empty()) << label;
        // Unchecked statistics get no file.
        EXPECT_FALSE(fs::exists(fx.stat_dir(c.stat_period, "Traded"))) << label;
    }
}

// Each case sends one field through the whole path from data file to statistic file, then checks
// the expected text against NumberText itself.
TEST(MakeIndividualStatFile, ValuesTakeTheNumberTextFormWithoutBlanks) {
    struct Case {
        const char* statistic;
        const char* field;
        const char* text;
    };
    // Numbers keep at most 15 significant digits: 999999999999999 stays plain, while 1E+15 needs a
    // sixteenth digit and keeps its exponent, and 123456789012345678 is rounded to
    // 1.23456789012346E+17. A fraction below one loses its leading zero, with or without a sign.
    // 2147483647 and -2147483648 are the ends of the signed 32-bit range.
    const Case cases[] = {
        {"TotalVolume", "1234567.125", "1234567.125"},
        {"TotalVolume", "0.5", ".5"},
        {"DownVolume", "-0.25", "-.25"},
        {"UpVolume", "1E+15", "1E+15"},
        {"UpVolume", "123456789012345678", "1.23456789012346E+17"},
        {"Traded", "2147483647", "2147483647"},
        {"Unchanged", "-2147483648", "-2147483648"},
        {"UpVolume", "999999999999999", "999999999999999"},
    };
    for (const Case& c : cases) {
        IssueFixture fx;
        // The cast is not checked at run time, so a statistic in the table must be the name of a
        // check box as well as of a data column.
        auto* box = static_cast<CheckBox*>(fx.f.find_control(c.statistic));
        fx.prepare(true, {box}, {CompositeLine(3).set(c.statistic, c.field)});
        fx.f.MakeIndividualStatFile();
        EXPECT_EQ(read_lines(fx.stat_dir(true, c.statistic) + "$COMPQ-" + c.statistic + ".csv"),
                  std::vector<std::string>{std::string("20240103,") + c.text})
            << c.field;
        // Ties the table to NumberText, so a change of number format shows up here too. The trim
        // matches the statistic file, where no blank may follow the comma.
        EXPECT_EQ(std::string(c.text), trim(NumberText(std::stod(c.field)))) << c.field;
    }
}

TEST(MakeIndividualStatFile, VendorOtherReadsTheDataFileFromTheDataDirectory) {
    IssueFixture fx;
    // This leaves a heading-only file in the Daily directory. Reading that one by mistake would
    // give an empty statistic file instead of the line expected below.
    fx.prepare(false, {&fx.f.Advances}, {});
    fx.f.VendorOther.set_value(true);
    fx.f.DataFileName = "NASDAQDaily-CompositeStats.csv";
    test::write_composite_file(fx.data_dir() + "NASDAQDaily-CompositeStats.csv", {CompositeLine(4)});
    fx.f.MakeIndividualStatFile();
    // The statistic file is still named after the issue symbol, not after the data file. The value
    // is day 4 times 1000 plus 16, the number fixed for Advances.
    EXPECT_EQ(read_lines(fx.stat_dir(false, "Advances") + "$COMPQ-Advances.csv"),
              std::vector<std::string>{"20240104,4016"});
}

// Two cases of nothing to write that must not be logged as errors: a checked statistic without
// rows gives an empty file, and no checked statistic gives no file.
TEST(MakeIndividualStatFile, HeadingOnlyAndNoStatisticChecked) {
    IssueFixture fx;
    fx.prepare(true, {&fx.f.Advances}, {});
    fx.f.MakeIndividualStatFile();
    EXPECT_EQ(test::read_file(fx.stat_dir(true, "Advances") + "$COMPQ-Advances.csv"), "");
    fx.f.Advances.set_value(0);
    // The first call's file is removed so that the second call alone can be the cause of any file
    // found in the directory.
    fs::remove(fx.stat_dir(true, "Advances") + "$COMPQ-Advances.csv");
    fx.f.MakeIndividualStatFile();
    EXPECT_TRUE(files_in(fx.stat_dir(true, "Advances")).empty());
    EXPECT_TRUE(fx.log_starting("MakeIndividualStatFile Error").empty());
}

// Output must replace the old file only once the whole data file has been read. Advances has an
// old file to keep, while Declines has none and must not gain one.
TEST(MakeIndividualStatFile, AFailureKeepsTheOldFilesWholeAndIsLogged) {
    struct Case {
        const char* name;
        std::string data; // empty: no data file
        // The start of the message that must follow "Daily - " in the log; what comes after it in
        // the log line is checked only at its end.
        std::string error;
    };
    const std::string heading = test::composite_heading() + "\r\n";
    // The last two cases begin with a good row, so the failure comes when a line for Advances is
    // already at hand and a file written in place would be damaged. The final row stops after four
    // fields, which makes the read run out of input inside a row.
    const Case cases[] = {
        {"missing data file", "", "MakeIndividualStatFile Error #  53 - File not found: "},
        {"row that does not convert",
         heading + CompositeLine(1).text() + "\r\n" + CompositeLine(2).set("Advances", "x").text() + "\r\n",
         "MakeIndividualStatFile Error #  13 - Type mismatch: "},
        {"end inside a row", heading + CompositeLine(1).text() + "\r\nD,20240102,01/02/2024,5\r\n",
         "MakeIndividualStatFile Error #  62 - Input past end of file: "},
    };
    for (const Case& c : cases) {
        IssueFixture fx;
        fx.prepare(true, {&fx.f.Advances, &fx.f.Declines}, {});
        const std::string old_file = fx.stat_dir(true, "Advances") + "$COMPQ-Advances.csv";
        test::write_file(old_file, {"20231229,77"});
        // Takes away the heading-only file from prepare, so that the first case really has no data
        // file and the others get exactly the raw text of the case.
        fs::remove(fx.data_dir() + "Daily/$COMPQ.csv");
        if (!c.data.empty()) test::write_raw(fx.data_dir() + "Daily/$COMPQ.csv", c.data);
        fx.f.MakeIndividualStatFile();
        EXPECT_EQ(test::read_file(old_file), "20231229,77\r\n") << c.name;
        // No file appears for a statistic that had none, and no temporary file stays behind.
        EXPECT_EQ(files_in(fx.stat_dir(true, "Advances")), std::vector<std::string>{"$COMPQ-Advances.csv"})
            << c.name;
        EXPECT_TRUE(files_in(fx.stat_dir(true, "Declines")).empty()) << c.name;
        std::vector<std::string> errors = fx.log_starting("MakeIndividualStatFile Error # ");
        // Stops here unless there is exactly one message, since the next checks index into the
        // list. Two statistics are checked, yet the failure is logged once for the data file.
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0].rfind("Daily - " + c.error, 0), 0u) << errors[0];
        // 21 is the length of " - $COMPQ.csv - Daily", the data file name and period that close
        // the message.
        EXPECT_EQ(errors[0].substr(errors[0].size() - 21), " - $COMPQ.csv - Daily") << errors[0];
    }
}

// Makes the write itself fail by lowering the process's file size limit, then checks the old file,
// the log, the count and the closing message.
TEST(WriteStatLine, AFileThatCannotBeWrittenIsLoggedCountedAndKeepsItsOldVersion) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no limit of a file's size (RLIMIT_FSIZE) to make a write fail as on a full disk";
#else
    IssueFixture fx;
    // Rows enough for the statistic file to be written out before its end.
    std::vector<CompositeLine> rows;
    // Each output line takes at least 15 bytes with its line end, so 20000 of them come to 300000
    // bytes or more, well past the 65536 allowed below. The remainder keeps the day between 1 and
    // 28.
    for (int i = 0; i < 20000; ++i)
        rows.push_back(CompositeLine(i % 28 + 1));
    // The data file is written in full here, before the limit is lowered; it would otherwise run
    // into the limit itself.
    fx.prepare(true, {&fx.f.Advances}, rows);
    const std::string old_file = fx.stat_dir(true, "Advances") + "$COMPQ-Advances.csv";
    test::write_file(old_file, {"20231229,77"});
    // No button starts this call, so the test raises the run flag itself and lowers it again
    // afterwards.
    fx.f.RunInProgress = true;
    {
        // Files may grow no further than 64 KiB for a while: the write fails as on a full disk.
        struct rlimit old_limit {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        // By default SIGXFSZ ends the process when a file passes the limit. Ignored, it lets the
        // write return an error that the code under test can handle.
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old_limit;
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one back without special rights.
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        fx.f.MakeIndividualStatFile();
        ::setrlimit(RLIMIT_FSIZE, &old_limit);
        // The handler goes back after the limit has been restored, so no write in between can meet
        // the small limit with the default action in force.
        std::signal(SIGXFSZ, old_handler);
    }
    fx.f.RunInProgress = false;
    EXPECT_EQ(test::read_file(old_file), "20231229,77\r\n");
    EXPECT_EQ(files_in(fx.stat_dir(true, "Advances")), std::vector<std::string>{"$COMPQ-Advances.csv"});
    std::vector<std::string> errors = fx.log_starting("WriteStatLine Error # ");
    // One message for the file, not one for each of the many lines that could no longer be
    // written.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(old_file + " - Daily"), std::string::npos) << errors[0];
    EXPECT_EQ(fx.f.Outcome.Counts.StatisticFilesNotMade, 1);
    // The count of one must also choose the singular wording.
    EXPECT_EQ(fx.f.CompletionDetails(), std::vector<std::string>{"1 statistic file could not be made."});
#endif
}

// A file that cannot be opened is logged and left out, while the other checked statistics are
// still written from the same pass over the data.
TEST(OpenOneStatFile, AMissingDirectoryLosesThatStatisticOnly) {
    IssueFixture fx;
    fx.prepare(false, {&fx.f.Advances, &fx.f.Declines, &fx.f.Traded}, {CompositeLine(1)});
    // Must come after prepare, which made this directory when it checked the box.
    fs::remove_all(fx.stat_dir(false, "Declines"));
    fx.f.MakeIndividualStatFile();
    EXPECT_EQ(read_lines(fx.stat_dir(false, "Advances") + "$COMPQ-Advances.csv"),
              std::vector<std::string>{"20240101,1016"});
    EXPECT_EQ(read_lines(fx.stat_dir(false, "Traded") + "$COMPQ-Traded.csv"),
              std::vector<std::string>{"20240101,1022"});
    std::vector<std::string> errors = fx.log_starting("OpenOneStatFile Error # ");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Daily - OpenOneStatFile Error #  76 - Path not found: ", 0), 0u) << errors[0];
    // 20 is the length of " - $COMPQ - Declines": this message ends with the symbol and statistic,
    // where the one for a failed data file ends with the file name and period.
    EXPECT_EQ(errors[0].substr(errors[0].size() - 20), " - $COMPQ - Declines") << errors[0];
    // The failure stays with the one statistic and is not reported a second time for the issue as
    // a whole.
    EXPECT_TRUE(fx.log_starting("MakeIndividualStatFile Error").empty());
}

// A user list file: the vendor line, the four period flags, then the issue lines.
std::vector<std::string> list_file(const std::string& vendor, const std::string& flags,
                                   const std::vector<std::string>& issues) {
    // The flags stand in the order daily, weekly, monthly, quarterly, so "1001" asks for daily and
    // quarterly; the string must have all four. The std::string around each name is needed, as
    // adding a char to a literal would move a pointer instead of appending.
    std::vector<std::string> lines{vendor + "," + vendor, std::string("DailyInterval,") + flags[0],
                                   std::string("WeeklyInterval,") + flags[1],
                                   std::string("MonthlyInterval,") + flags[2],
                                   std::string("QuarterlyInterval,") + flags[3]};
    lines.insert(lines.end(), issues.begin(), issues.end());
    return lines;
}

// Sets up a form for whole passes over a list: Advances is the one statistic checked and the
// statistic directory stands above the period. Tests add a list file, load it and check its box.
struct ListFixture : DerivedFilesFixture {
    ListFixture() {
        f.RootDirectory = install.root();
        f.StatPeriodFileName.set_value(true);
        f.Advances.set_value(1);
        // Elapsed time in the closing caption is counted from here, so a test that moves the
        // fixture's clock decides what it shows.
        f.RunStartTimer = static_cast<float>(tp.clock.seconds_since_midnight());
    }
    // One row is enough; the day chosen shows up in the date and value of the statistic file.
    void data_file(const std::string& period, const std::string& name, int day) {
        test::write_composite_file(data_dir() + period + "/" + name, {CompositeLine(day)});
    }
    std::vector<std::string> advances(const std::string& period) {
        // The names come back sorted, not in list order, so $NYA stands before $SPX in the
        // expectations although the list has it last.
        return files_in(data_dir() + "Advances/" + period);
    }
};

TEST(MakeSingleStatFiles, PassesOverTheIssuesWithoutQuarterlyDataInTheQuarterlyPassOnly) {
    ListFixture fx;
    Form1& f = fx.f;
    // The flags ask for the daily and quarterly passes. The blanks around the second issue's name
    // and symbol must be dropped, or its data file would not be found.
    test::write_file(
        fx.list_dir() + "Download2.csv",
        list_file("eSignal", "1001", {"Nasdaq Composite,$COMPQ", " S&P 500 , $SPX ", "NYSE,$NYA"}));
    f.ListNumber = "2";
    // Loading reads the file that ListNumber points to, so the number is set first and the pass is
    // started only after both.
    f.LoadDownloadFile_Click();
    f.RunWithList2.set_value(1);
    // Quarterly data files are written for all three issues, so two missing quarterly results can
    // come only from the skip and not from missing data.
    for (const char* period : {"Daily", "Quarterly"})
        for (const char* name : {"$COMPQ.csv", "$SPX.csv", "$NYA.csv"})
            fx.data_file(period, name, 5);
    fx.tp.clock.advance(12.344);
    f.MakeSingleStatFiles();
    EXPECT_EQ(fx.advances("Daily"),
              (std::vector<std::string>{"$COMPQ-Advances.csv", "$NYA-Advances.csv", "$SPX-Advances.csv"}));
    EXPECT_EQ(fx.advances("Quarterly"), std::vector<std::string>{"$SPX-Advances.csv"});
    EXPECT_EQ(f.IssueCounter, 1); // counted per period
    // The quarterly pass read $NYA last and passed over it.
    EXPECT_EQ(f.IssueSymbol, "$NYA");
    EXPECT_FALSE(f.ProgressBar1.visible());
    // Three issues in two periods, less the two without quarterly data.
    EXPECT_EQ(f.ProgressBar1.max(), 4);
    EXPECT_EQ(f.DownloadProgressFrame.caption(), "File creation complete");
    EXPECT_EQ(f.Label13.caption(), "Single statistic files created");
    EXPECT_EQ(f.Frame2.caption(),
              "Create One Stat Datafiles Started at " + fx.tp.platform.formats.time_of_day(f.RunStartTime));
    const std::string caption = f.DownLoadButton.caption();
    // The start time is kept as a float, which can shift the last decimals, so the check stops
    // after "12." and looks at the ending separately.
    EXPECT_EQ(caption.rfind("Single Statistic Files Created ... (Elapsed time:  12.", 0), 0u) << caption;
    EXPECT_EQ(caption.substr(caption.size() - 9), " Seconds)") << caption;
    EXPECT_EQ(fx.log_starting("MakeSingleStatFiles").size(), 2u);
}

TEST(MakeSingleStatFiles, ShowsTheProgressCaptionForEachIssue) {
    ListFixture fx;
    Form1& f = fx.f;
    test::write_file(fx.list_dir() + "Download4.csv", list_file("eSignal", "0100", {"A,$AAA", "B,$BBB"}));
    f.ListNumber = "4";
    f.LoadDownloadFile_Click();
    f.RunWithList4.set_value(1);
    std::vector<std::string> captions;
    // The hook records the button's captions as they change, since the progress texts are
    // overwritten and only the last would remain after the pass.
    f.DownLoadButton.on_view_change = [&](Control& c) { captions.push_back(c.caption()); };
    f.MakeSingleStatFiles();
    // At least three: one for each of the two issues and the closing one. Stopping here keeps the
    // indexes below within the list.
    ASSERT_GE(captions.size(), 3u);
    EXPECT_EQ(captions[0], "Making single statistic datafiles for 1 composites of 2 for Download List 4");
    EXPECT_EQ(captions[1], "Making single statistic datafiles for 2 composites of 2 for Download List 4");
    // The two data files are missing: each is logged, and the pass goes on to the next issue.
    EXPECT_EQ(fx.log_starting("MakeIndividualStatFile Error # ").size(), 2u);
}

TEST(MakeSingleStatFiles, MakesNothingForAListWhoseBoxIsClear) {
    ListFixture fx;
    Form1& f = fx.f;
    test::write_file(fx.list_dir() + "Download3.csv", list_file("eSignal", "1000", {"A,$AAA"}));
    f.ListNumber = "3";
    f.LoadDownloadFile_Click();
    // The data file exists, so an empty result can only be due to the box that was never checked.
    fx.data_file("Daily", "$AAA.csv", 2);
    f.MakeSingleStatFiles();
    EXPECT_TRUE(fx.advances("Daily").empty());
    // A pass with nothing to do still ends normally and shows the closing caption.
    EXPECT_EQ(f.DownLoadButton.caption().rfind("Single Statistic Files Created ... (Elapsed time:  ", 0), 0u);
    EXPECT_TRUE(fx.log_starting("MakeIndividualStatFile").empty());
}

TEST(MakeSingleStatFiles, VendorNamesReachTheFileNames) {
    struct Case {
        const char* vendor;
        const char* data_file;
        const char* stat_file;
    };
    // The list gives $SPX in each case. The vendor line alone decides which data file is opened,
    // and in the second case it also changes the symbol in the statistic file's name.
    const Case cases[] = {
        {"eSignal", "$SPX.csv", "$SPX-Advances.csv"},
        {"Yahoo", "^SPX.csv", "^SPX-Advances.csv"},
        {"ORG", "SP500Daily-CompositeStats.csv", "$SPX-Advances.csv"},
    };
    for (const Case& c : cases) {
        ListFixture fx;
        Form1& f = fx.f;
        test::write_file(fx.list_dir() + "Download1.csv", list_file(c.vendor, "1000", {"S&P 500,$SPX"}));
        f.ListNumber = "1";
        f.LoadDownloadFile_Click();
        f.RunWithList1.set_value(1);
        // The last vendor's data file lies in the data directory itself, the others in the
        // directory of the period.
        if (std::string(c.vendor) == "ORG")
            test::write_composite_file(fx.data_dir() + c.data_file, {CompositeLine(6)});
        else
            fx.data_file("Daily", c.data_file, 6);
        f.MakeSingleStatFiles();
        EXPECT_EQ(fx.advances("Daily"), std::vector<std::string>{c.stat_file}) << c.vendor;
        EXPECT_TRUE(fx.log_starting("MakeIndividualStatFile Error").empty()) << c.vendor;
    }
}

// Clicks each button as a user would and follows the run through to the file it makes, so that a
// button tied to the wrong list is noticed.
TEST(MakeListStatFiles, EachButtonRunsItsListAndChecksItsBox) {
    struct Case {
        const char* button;
        const char* list_number;
        const char* box;
    };
    const Case cases[] = {
        {"MakeList1StatFiles", "1", "RunWithList1"},
        {"MakeList2StatFiles", "2", "RunWithList2"},
        {"MakeList3StatFiles", "3", "RunWithList3"},
        {"MakeList4StatFiles", "4", "RunWithList4"},
        {"MakeList5StatFiles", "5", "RunWithList5"},
        {"MakeAllDailyStatFiles", "6", "RunWithAllDaily"},
        {"MakeAllPeriodsStatFiles", "7", "RunWithAllPeriods"},
    };
    for (const Case& c : cases) {
        ListFixture fx;
        Form1& f = fx.f;
        // Each list has a symbol of its own, $L1 to $L5, so the name of the file made tells which
        // list was run.
        for (int n = 1; n <= 5; ++n)
            test::write_file(
                fx.list_dir() + "Download" + std::to_string(n) + ".csv",
                list_file("eSignal", "0100", {"List " + std::to_string(n) + ",$L" + std::to_string(n)}));
        // Lists 6 and 7 carry flags but no issue lines below; their issue, $M1, comes from this
        // master file.
        test::write_file(fx.install.root() + "Masterfile2.csv", {"Master One,$M1"});
        test::write_file(fx.list_dir() + "Download6.csv", list_file("eSignal", "1000", {}));
        test::write_file(fx.list_dir() + "Download7.csv", list_file("eSignal", "0100", {}));
        const std::string symbol = std::stoi(c.list_number) <= 5 ? std::string("$L") + c.list_number : "$M1";
        // Data is present for both periods, so the flags of the list, not the files at hand,
        // decide where a result appears.
        for (const char* period : {"Daily", "Weekly"})
            fx.data_file(period, symbol + ".csv", 8);
        // Starts from another tab, so that finding tab 3 selected afterwards shows that the click
        // changed it.
        f.SSTab1.select(0);
        static_cast<Button*>(f.find_control(c.button))->click();
        EXPECT_EQ(f.ListNumber, c.list_number) << c.button;
        EXPECT_TRUE(static_cast<CheckBox*>(f.find_control(c.box))->checked()) << c.button;
        EXPECT_EQ(f.SSTab1.selected(), 3) << c.button;
        // Only list 6 is flagged daily here. List 7 is flagged weekly like the first five, so its
        // button also makes no more than its flags ask for.
        const std::string period = std::string(c.list_number) == "6" ? "Daily" : "Weekly";
        EXPECT_EQ(fx.advances(period), std::vector<std::string>{symbol + "-Advances.csv"}) << c.button;
        EXPECT_EQ(read_lines(fx.data_dir() + "Advances/" + period + "/" + symbol + "-Advances.csv"),
                  std::vector<std::string>{"20240108,8016"})
            << c.button;
        // The flag must be down again once the click returns, with the closing caption in place.
        EXPECT_FALSE(f.RunInProgress) << c.button;
        EXPECT_EQ(f.DownLoadButton.caption().rfind("Single Statistic Files Created", 0), 0u) << c.button;
    }
}

} // namespace
} // namespace corvane
