// Custom price files and their converter lines from small data files: the five kinds, every option
// that changes a byte, the order of the batch lines, and the failures that keep the old files whole.
#include "platform/common/batch_lines.h"
#include "tests/support/composite_data.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::CompositeLine;
using test::files_in;
using test::read_lines;

// First line of a price file meant for the converter. It is left out when DoNotMakeMetaStockFormat
// is set, as the "csv only" case shows.
const std::string kHeading = "<ticker>,<name>,<per>,<date>,<open>,<high>,<low>,<close>,<vol>,<o/i>";

// Gives each test a form that is ready to write price files but has no kind checked. A test checks
// the kinds it needs, writes a data file with data(), calls CreateMetaStockPxFiles and compares
// the price files, the batch lines and the log. The text of the six selectors of each user file is
// set here, so a test changes just the one it is about.
struct PriceFixture : test::DerivedFilesFixture {
    PriceFixture() {
        f.MakeMetaStockPxFiles.set_value(1);
        f.IssueSymbol = "$COMPQ";
        f.IssueName = "Nasdaq Composite";
        f.DataFileName = "$COMPQ.csv";
        // Checking a kind's box makes its directories; the boxes are cleared again for each test.
        for (CheckBox* box : kinds()) {
            box->set_value(1);
            box->set_value(0);
        }
        for (const char* period : {"Daily", "Weekly", "Monthly", "Quarterly"})
            fs::create_directories(ms_dir() + period);
        // User file 1 mixes the sorts of choice: a statistic, the row's date, the unset text, an
        // empty text and an FV column. Files 2 and 3 each repeat one column six times, so values
        // taken from another file's selectors would show at once.
        f.Stat1File1.set_text("Advances");
        f.Stat2File1.set_text("RowDate");
        f.Stat3File1.set_text("Select One");
        f.Stat4File1.set_text("");
        f.Stat5File1.set_text("FV3");
        f.Stat6File1.set_text("Declines");
        for (ComboBox* c :
             {&f.Stat1File2, &f.Stat2File2, &f.Stat3File2, &f.Stat4File2, &f.Stat5File2, &f.Stat6File2})
            c->set_text("ClosePx");
        for (ComboBox* c :
             {&f.Stat1File3, &f.Stat2File3, &f.Stat3File3, &f.Stat4File3, &f.Stat5File3, &f.Stat6File3})
            c->set_text("PercentAbove4ma");
    }
    // The pointers lead into this fixture's own form, so they must not be used after the fixture
    // is gone.
    std::vector<CheckBox*> kinds() {
        return {&f.OHLCVV, &f.EqWtOHLCVV, &f.UserDefFile1, &f.UserDefFile2, &f.UserDefFile3};
    }
    // The file takes its name from DataFileName, so a test that changes the name must do so before
    // calling this.
    void data(const std::vector<CompositeLine>& rows, const std::string& period = "Daily") {
        test::write_composite_file(data_dir() + period + "/" + f.DataFileName, rows);
    }
    // A batch that does not exist counts as one without lines, so a check for "no line" need not
    // care whether the file was ever made.
    std::vector<std::string> batch(const std::string& name) {
        std::string path = list_dir() + name;
        return fs::exists(path) ? read_lines(path) : std::vector<std::string>{};
    }
    // Both arguments are relative: the price file to the data directory, the output to the
    // MetaStock directory. The expected line has each full path in double quotes.
    std::string converter_line(const std::string& price_file, const std::string& output) {
        return "PxFiles -f \"" + data_dir() + price_file + "\" -r fileReplace -o \"" + ms_dir() + output +
               "\"";
    }
};

// Each case gets a fresh fixture with one box checked, so the files and batch lines found can come
// from that kind alone.
TEST(CreateMetaStockPxFiles, WritesEachKindWithItsColumnsAndConverterLine) {
    struct Case {
        const char* box;
        const char* file;
        const char* batch;
        const char* output;
        const char* values; // fields 5 to 10 of day 2
    };
    // Positive numbers and zero have a blank in the place of the sign, so -3 follows its comma
    // directly, and 0.25 is written without its leading zero. Day 2 values are in the 2000s, so
    // 2016 is the Advances column and 2056 is FV3. An unset or empty selector gives 0.
    const Case cases[] = {
        {"OHLCVV", "PX/Daily/$COMPQ.csv", "MakePxFiles.bat", "Daily",
         " 2004.5, 2005.5, 2006.5, 2007.5, 2015.5, 2054.5"},
        {"EqWtOHLCVV", "PxEqWt/Daily/$COMPQ.csv", "MakeEqWtPxFiles.bat", "EqWtPriceFiles/Daily",
         " 2050.5, 2051.5, 2052.5, 2053.5, 2015.5, 2054.5"},
        {"UserDefFile1", "PxFile1/Daily/$COMPQ.csv", "MakeFile1PxFiles.bat", "PxFile1/Daily",
         " 2016, 20240102, 0, 0, 2056,-3"},
        {"UserDefFile2", "PxFile2/Daily/$COMPQ.csv", "MakeFile2PxFiles.bat", "PxFile2/Daily",
         " 2007.5, 2007.5, 2007.5, 2007.5, 2007.5, 2007.5"},
        {"UserDefFile3", "PxFile3/Daily/$COMPQ.csv", "MakeFile3PxFiles.bat", "PxFile3/Daily",
         " .25, .25, .25, .25, .25, .25"},
    };
    for (const Case& c : cases) {
        PriceFixture fx;
        // The lookup by name returns a general control, so the cast is right just as long as the
        // names in the table belong to check boxes.
        static_cast<CheckBox*>(fx.f.find_control(c.box))->set_value(1);
        // Row 2 carries the values that test number formatting, and row 3 has the period code Q to
        // test the letter that is written for it.
        fx.data(
            {CompositeLine(2).set("Declines", "-3").set("PercentAbove4ma", "0.25"), CompositeLine(3, "Q")});
        fx.f.CreateMetaStockPxFiles();
        std::vector<std::string> lines = read_lines(fx.data_dir() + c.file);
        ASSERT_EQ(lines.size(), 3u) << c.box;
        EXPECT_EQ(lines[0], kHeading) << c.box;
        EXPECT_EQ(lines[1], std::string("$COMPQ,Nasdaq Composite,D, 20240102,") + c.values) << c.box;
        // The 36 characters reach up to and including the comma after the date. The M comes from
        // the row's own code Q, although the file is in the Daily directory.
        EXPECT_EQ(lines[2].substr(0, 36), "$COMPQ,Nasdaq Composite,M, 20240103,") << c.box;
        EXPECT_EQ(fx.batch(c.batch), std::vector<std::string>{fx.converter_line(c.file, c.output)}) << c.box;
        // Only the checked kind is written.
        int written = 0;
        // Counting whatever lies in the five directories, and not looking for known names, also
        // finds a temporary file that was left behind.
        for (const char* d : {"PX", "PxEqWt", "PxFile1", "PxFile2", "PxFile3"})
            written += static_cast<int>(files_in(fx.data_dir() + d + "/Daily").size());
        EXPECT_EQ(written, 1) << c.box;
        EXPECT_TRUE(fx.log_starting("CreateMetaStockPxFiles Error").empty()) << c.box;
    }
}

// Each case compares the whole price file, heading included, and then the whole batch. The options
// covered are the conversion switch, the vendor, the period and names that need quoting.
TEST(CreateMetaStockPxFiles, OptionsThatChangeBytes) {
    struct Case {
        const char* name;
        bool do_not_convert;
        const char* vendor;
        const char* period;
        const char* symbol;
        const char* issue_name;
        const char* data_file;
        std::vector<std::string> lines;
        bool batch_line;
    };
    // A name with a comma is put in double quotes so that it stays one field. Double quotes inside
    // a name become single ones, so "Quoted" Fund is written as "'Quoted' Fund". A quarterly row
    // has the letter M, the same as a monthly one.
    const Case cases[] = {
        {"csv only",
         true,
         "eSignal",
         "Daily",
         "$COMPQ",
         "Nasdaq Composite",
         "$COMPQ.csv",
         {"$COMPQ,Nasdaq Composite,D, 20240104, 4004.5, 4005.5, 4006.5, 4007.5, 4015.5, 4054.5"},
         false},
        {"quarterly",
         false,
         "eSignal",
         "Quarterly",
         "$SPX",
         "S&P 500",
         "$SPX.csv",
         {kHeading, "$SPX,S&P 500,M, 20240104, 4004.5, 4005.5, 4006.5, 4007.5, 4015.5, 4054.5"},
         true},
        {"name with a comma",
         false,
         "eSignal",
         "Weekly",
         "$DJI",
         "Dow Jones, Industrials",
         "$DJI.csv",
         {kHeading,
          "$DJI,\"Dow Jones, Industrials\",W, 20240104, 4004.5, 4005.5, 4006.5, 4007.5, 4015.5, 4054.5"},
         true},
        {"name that begins with a double quote",
         false,
         "eSignal",
         "Weekly",
         "$QF",
         "\"Quoted\" Fund",
         "$QF.csv",
         {kHeading, "$QF,\"'Quoted' Fund\",W, 20240104, 4004.5, 4005.5, 4006.5, 4007.5, 4015.5, 4054.5"},
         true},
        {"yahoo",
         false,
         "Yahoo",
         "Monthly",
         "^IXIC",
         "Nasdaq",
         "^IXIC.csv",
         {kHeading, "^IXIC,Nasdaq,M, 20240104, 4004.5, 4005.5, 4006.5, 4007.5, 4015.5, 4054.5"},
         true},
    };
    for (const Case& c : cases) {
        PriceFixture fx;
        Form1& f = fx.f;
        f.OHLCVV.set_value(1);
        f.DoNotMakeMetaStockFormat.set_value(c.do_not_convert);
        // The conversion to std::string makes this a comparison of the text; comparing the two
        // pointers would compare addresses.
        f.VendorYahoo.set_value(std::string(c.vendor) == "Yahoo");
        f.PeriodName = c.period;
        f.IssueSymbol = c.symbol;
        f.IssueName = c.issue_name;
        f.DataFileName = c.data_file;
        // This must come after PeriodName and DataFileName are set, since the file name is read
        // from the form. The first letter of the period becomes the row's code.
        fx.data({CompositeLine(4, std::string(c.period).substr(0, 1))}, c.period);
        f.CreateMetaStockPxFiles();
        const std::string file = std::string("PX/") + c.period + "/" + c.data_file;
        EXPECT_EQ(read_lines(fx.data_dir() + file), c.lines) << c.name;
        // With conversion switched off the price file is still written, but the list stays empty
        // because no converter line may be appended.
        std::vector<std::string> expected_batch;
        if (c.batch_line) expected_batch.push_back(fx.converter_line(file, c.period));
        EXPECT_EQ(fx.batch("MakePxFiles.bat"), expected_batch) << c.name;
    }
}

// The data file is read straight from the data directory, so the test writes it there itself and
// does not use data(), which adds a period directory. The price file still goes into the period
// directory under the data file's own name, while symbol and name come from the form.
TEST(CreateMetaStockPxFiles, VendorOtherReadsTheDataFileFromTheDataDirectory) {
    PriceFixture fx;
    fx.f.VendorOther.set_value(true);
    fx.f.EqWtOHLCVV.set_value(1);
    fx.f.DataFileName = "NASDAQDaily-CompositeStats.csv";
    test::write_composite_file(fx.data_dir() + "NASDAQDaily-CompositeStats.csv", {CompositeLine(5)});
    fx.f.CreateMetaStockPxFiles();
    EXPECT_EQ(read_lines(fx.data_dir() + "PxEqWt/Daily/NASDAQDaily-CompositeStats.csv"),
              (std::vector<std::string>{
                  kHeading,
                  "$COMPQ,Nasdaq Composite,D, 20240105, 5050.5, 5051.5, 5052.5, 5053.5, 5015.5, 5054.5"}));
}

// The first half has a kind checked but the main switch off; the second half has the switch on and
// no kind checked. Neither may write a price file, but they differ in whether the data file is
// read.
TEST(CreateMetaStockPxFiles, DoesNothingWhenSwitchedOffAndReadsWithoutKinds) {
    PriceFixture fx;
    fx.f.OHLCVV.set_value(1);
    fx.f.MakeMetaStockPxFiles.set_value(0);
    fx.data({CompositeLine(1)});
    fx.f.CreateMetaStockPxFiles();
    EXPECT_TRUE(files_in(fx.data_dir() + "PX/Daily").empty());
    EXPECT_EQ(fx.log_starting("Exiting CreateMetaStockPxFiles").size(), 1u);
    // Switched on without a kind: the data file is still read (a broken one is logged), nothing is written.
    fx.f.MakeMetaStockPxFiles.set_value(1);
    fx.f.OHLCVV.set_value(0);
    // The bad close price serves as a probe: a type mismatch in the log can come about just by
    // reading the row, so it proves that the file was opened without any kind being checked.
    fx.data({CompositeLine(1).set("ClosePx", "bad")});
    fx.f.CreateMetaStockPxFiles();
    EXPECT_EQ(fx.log_starting("CreateMetaStockPxFiles Error #  13 - ").size(), 1u);
    EXPECT_TRUE(fx.batch("MakePxFiles.bat").empty());
}

// Each case starts from a state that would succeed, with all five kinds checked and old files in
// three of them, and then breaks one thing. One error must be logged, no batch line appended and
// no temporary file left. Old files must survive even for kinds that come before the failing one,
// so nothing may be replaced until every new file is complete.
TEST(CreateMetaStockPxFiles, AFailureKeepsEveryOldFileWholeAndAppendsNoLine) {
    struct Case {
        const char* name;
        std::function<void(PriceFixture&)> setup;
        std::string error;
    };
    const Case cases[] = {
        {"selector naming a text column", [](PriceFixture& fx) { fx.f.Stat3File1.set_text("Period"); },
         "CreateMetaStockPxFiles Error #  13 - Type mismatch"},
        {"FV column holding text", [](PriceFixture& fx) { fx.f.Stat6File1.set_text("FV4"); },
         "CreateMetaStockPxFiles Error #  13 - Type mismatch"},
        {"missing data file", [](PriceFixture& fx) { fs::remove(fx.data_dir() + "Daily/$COMPQ.csv"); },
         "CreateMetaStockPxFiles Error #  53 - File not found"},
        {"row that does not convert",
         [](PriceFixture& fx) {
             // Row 1 converts and row 2 does not, so a price file that held just the first row
             // would show up here if it replaced the old one.
             fx.data({CompositeLine(1), CompositeLine(2).set("LowPx", "low")});
         },
         "CreateMetaStockPxFiles Error #  13 - Type mismatch"},
        {"missing kind directory", [](PriceFixture& fx) { fs::remove_all(fx.data_dir() + "PxFile2/Daily"); },
         "CreateMetaStockPxFiles Error #  76 - Path not found"},
        {"path the converter line cannot carry",
         [](PriceFixture& fx) { fx.f.PathToMSPxFiles.set_text(fx.install.root() + "M\"S/"); },
         "CreateMetaStockPxFiles Error #  52 - Bad file name"},
    };
    for (const Case& c : cases) {
        PriceFixture fx;
        for (CheckBox* box : fx.kinds())
            box->set_value(1);
        // FV4 holds text in every case, but this matters just where a selector names it. The other
        // cases therefore fail for their own reason and not because of this column.
        fx.data({CompositeLine(1), CompositeLine(2).set("FV4", "n/a")});
        const std::vector<std::string> kinds{"PX", "PxEqWt", "PxFile1"};
        for (const std::string& d : kinds)
            test::write_file(fx.data_dir() + d + "/Daily/$COMPQ.csv", {"old " + d});
        // The setup runs last because some cases remove or overwrite the files made above.
        c.setup(fx);
        fx.f.CreateMetaStockPxFiles();
        std::vector<std::string> errors = fx.log_starting("CreateMetaStockPxFiles Error # ");
        ASSERT_EQ(errors.size(), 1u) << c.name;
        // Searching backwards from position 0 tests whether the entry starts with this text. The
        // period comes first, then the step and the error.
        EXPECT_EQ(errors[0].rfind("Daily - " + c.error, 0), 0u) << errors[0];
        // The 21 characters are the length of the expected ending, which names the data file and
        // the period.
        EXPECT_EQ(errors[0].substr(errors[0].size() - 21), " - $COMPQ.csv - Daily") << errors[0];
        const bool files_complete = std::string(c.name) == "path the converter line cannot carry";
        for (const std::string& d : kinds) {
            std::vector<std::string> lines = read_lines(fx.data_dir() + d + "/Daily/$COMPQ.csv");
            // The unusable output path is noticed after the new files are complete. PX has been
            // replaced by then, but its converter line fails, and the kinds after it keep their
            // old files. So replacing a file and appending its line go kind by kind.
            if (!files_complete || d != "PX") {
                EXPECT_EQ(lines, std::vector<std::string>{"old " + d}) << c.name << " " << d;
            } else {
                EXPECT_EQ(lines.size(), 3u) << c.name;
            }
        }
        for (const char* d : {"PX", "PxEqWt", "PxFile1", "PxFile2", "PxFile3"}) {
            // The target is the one name allowed in these directories, so any other name is a
            // leftover of the failed write.
            for (const std::string& name : files_in(fx.data_dir() + d + "/Daily")) {
                EXPECT_EQ(name, "$COMPQ.csv") << c.name << " leaves " << d << "/" << name;
            }
        }
        // This includes the PX batch in the path case: the new PX file is in place, yet no line
        // for it was added.
        for (const char* b : {"MakePxFiles.bat", "MakeEqWtPxFiles.bat", "MakeFile1PxFiles.bat",
                              "MakeFile2PxFiles.bat", "MakeFile3PxFiles.bat"})
            EXPECT_TRUE(fx.batch(b).empty()) << c.name << " " << b;
    }
}

TEST(AppendConverterLine, LinesFollowTheWriteOrderAndParseAsOneArgumentPerPath) {
    PriceFixture fx;
    Form1& f = fx.f;
    // The path has to be set before the box is checked, because checking a kind's box makes its
    // directories below the path that is set at that moment. The blanks and the ampersand test the
    // quoting.
    f.PathToDataFiles.set_text(fx.install.root() + "My Data & Co/");
    fs::create_directories(f.PathToDataFiles.text());
    f.OHLCVV.set_value(1);
    for (const char* period : {"Daily", "Weekly"}) {
        f.PeriodName = period;
        // The caret sorts after the dollar sign, so this order is the reverse of the sorted one,
        // and a batch with sorted lines would fail.
        for (const char* symbol : {"^IXIC", "$SPX"}) {
            f.IssueSymbol = symbol;
            f.DataFileName = std::string(symbol) + ".csv";
            test::write_composite_file(f.PathToDataFiles.text() + period + "/" + f.DataFileName,
                                       {CompositeLine(1)});
            f.CreateMetaStockPxFiles();
        }
    }
    std::vector<std::string> lines = fx.batch("MakePxFiles.bat");
    // One line for each of the four calls. The closing call of Complete.exe, seen in a whole run,
    // is not added by CreateMetaStockPxFiles.
    ASSERT_EQ(lines.size(), 4u);
    const std::string data = f.PathToDataFiles.text();
    const std::vector<std::pair<std::string, std::string>> expected{
        {data + "PX/Daily/^IXIC.csv", fx.ms_dir() + "Daily"},
        {data + "PX/Daily/$SPX.csv", fx.ms_dir() + "Daily"},
        {data + "PX/Weekly/^IXIC.csv", fx.ms_dir() + "Weekly"},
        {data + "PX/Weekly/$SPX.csv", fx.ms_dir() + "Weekly"},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Parsing the line, and not comparing its text, shows that a path with blanks comes out as
        // one argument with its quotes removed.
        std::optional<BatchCommand> command = parse_batch_line(lines[i]);
        ASSERT_TRUE(command) << lines[i];
        EXPECT_EQ(command->program, "PxFiles");
        EXPECT_EQ(command->arguments, (std::vector<std::string>{"-f", expected[i].first, "-r", "fileReplace",
                                                                "-o", expected[i].second}));
        // The path in the line must also be that of a file really written, or the converter would
        // have nothing to read.
        EXPECT_TRUE(fs::exists(expected[i].first));
    }
}

// The choices are read from the file in the source tree, so a name added there is tested without a
// change here.
TEST(CreateMetaStockPxFiles, EveryChoiceOfTheInstalledStatsCsvMakesAPriceFile) {
    FieldReader installed(std::string(CORVANE_SOURCE_DIR) + "/stats/Stats.csv");
    std::vector<std::string> names;
    while (!installed.at_end())
        names.push_back(installed.read_field());
    // Without this check an empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(names.empty());
    PriceFixture fx;
    fx.f.UserDefFile1.set_value(1);
    fx.f.PeriodName = "Daily";
    // The opaque columns may hold text, as the service is free to send.
    fx.data({CompositeLine(1).set("FV2", "n/a").set("FV3", "x"), CompositeLine(2)});
    const std::string price_file = fx.data_dir() + "PxFile1/Daily/$COMPQ.csv";
    for (const std::string& name : names) {
        // The file is removed before each round, so finding it afterwards proves that this choice
        // wrote it and not the one before.
        fs::remove(price_file);
        for (ComboBox* c : {&fx.f.Stat1File1, &fx.f.Stat2File1, &fx.f.Stat3File1, &fx.f.Stat4File1,
                            &fx.f.Stat5File1, &fx.f.Stat6File1})
            c->set_text(name);
        fx.f.CreateMetaStockPxFiles();
        ASSERT_TRUE(fs::exists(price_file)) << name;
        // The heading and both rows: a choice may not cause a row to be dropped.
        EXPECT_EQ(read_lines(price_file).size(), 3u) << name;
    }
    EXPECT_TRUE(fx.log_starting("CreateMetaStockPxFiles Error").empty());
}

} // namespace
} // namespace corvane
