// A whole download run with the derived files switched on: price files after each data file update,
// single statistic files after the periods, and converter batches that the conversion stage runs.
#include "tests/download/run_fixture.h"
#include "tests/support/composite_data.h"
#include "tests/support/native_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::CompositeLine;
using test::read_lines;

// Drives one whole run through the form. The options are set and the files served first, then list
// 2 is chosen, the process hook is installed, and the download is started last. Since the
// converter itself does not run, the results are read from three places: the files on disk, the
// batch texts that the hook copied, and the logged steps.
TEST(DerivedFilesRun, PriceFilesFollowEachUpdateAndStatisticFilesFollowThePeriods) {
    test::ServedFormFixture fx;
    Form1& f = *fx.form;
    // The trailing slash matters: the period directories and the expected output paths are formed
    // by plain concatenation onto this text.
    f.PathToMSPxFiles.set_text(fx.install.root() + "MS/");
    for (const char* period : {"Daily", "Weekly"})
        fs::create_directories(fx.install.root() + "MS/" + period);
    f.StatPeriodFileName.set_value(true);
    f.Advances.set_value(1);
    f.UpVolume.set_value(1);
    f.AutoCreateOneStatFiles.set_value(1);
    f.RunWithList2.set_value(1);
    f.MakeMetaStockPxFiles.set_value(1);
    f.OHLCVV.set_value(1);
    f.UserDefFile1.set_value(1);
    f.Stat1File1.set_text("Advances");

    // Full files of days 1 to 4 and update rows of days 4 and 5, for SPY and $COMPQ (server name NASDAQ).
    std::map<std::string, std::string> updates;
    for (const char* period : {"Daily", "Weekly"}) {
        // The first letter of the period is the code in each row, D or W, and it comes back as the
        // third field of the price lines.
        const std::string code(1, period[0]);
        for (const char* web : {"SPY", "NASDAQ"}) {
            std::string full = test::composite_heading() + "\r\n";
            for (int day = 1; day <= 4; ++day)
                full += CompositeLine(day, code).text() + "\r\n";
            fx.serve(std::string(web) + period + "-CompositeStats.csv", full);
            // An update row starts with the server name padded to 15 characters and one more
            // blank. SPY gets 12 blanks of padding and NASDAQ 9, so the row text starts at the
            // same column for both.
            std::string key = web;
            key.resize(15, ' ');
            // Day 4 is already in the full file, so the update overlaps it by one row. The five
            // rows checked further down show that day 4 was not stored twice.
            for (int day = 4; day <= 5; ++day)
                updates[period] += key + " " + CompositeLine(day, code).text() + "\r\n";
        }
        fx.serve(std::string("Update-") + period + ".csv", updates[period]);
    }
    fx.serve("CVCSV_System.txt", "-1\r\n\r\nexit\r\n");
    test::write_file(fx.install.root() + "Masterfile2.csv", {"SPDR S&P 500,SPY", "Nasdaq Composite,$COMPQ"});
    test::write_file(fx.list_dir + "Download2.csv",
                     test::list_file("eSignal", "1100", {"SPDR S&P 500,SPY", "Nasdaq Composite,$COMPQ"}));
    f.DownloadList2_Click();
    ASSERT_EQ(f.ListNumber, "2");

    std::map<std::string, std::vector<std::string>> batches_run;
    // The batch text is copied at the moment of starting, since the file may change later in the
    // run. Writing 1 to Complete.txt stands in for the last batch line, which would report the end
    // of the conversion.
    fx.tp.processes.on_start = [&](const test::StartedBatch& b) {
        batches_run[fs::path(b.batch_file).filename().string()] = read_lines(b.batch_file);
        test::write_file(fx.list_dir + "Complete.txt", {"1"});
    };
    f.DownLoadButton_Click();

    const std::string data = fx.data_dir;
    for (const char* period : {"Daily", "Weekly"}) {
        const std::string code(1, period[0]);
        for (const char* symbol : {"SPY", "$COMPQ"}) {
            std::vector<std::string> advances =
                read_lines(data + "Advances/" + period + "/" + symbol + "-Advances.csv");
            // Five lines for five days, with no heading line. Values grow by 1000 a day, so day 5
            // has 5016 advances where day 1 would have 1016.
            ASSERT_EQ(advances.size(), 5u) << period << symbol;
            EXPECT_EQ(advances[4], "20240105,5016") << period << symbol;
            EXPECT_EQ(read_lines(data + "UpVolume/" + period + "/" + symbol + "-UpVolume.csv")[0],
                      "20240101,1018.5");
            std::vector<std::string> prices = read_lines(data + "PX/" + period + "/" + symbol + ".csv");
            ASSERT_EQ(prices.size(), 6u) << period << symbol;
            EXPECT_EQ(prices[5], std::string(symbol) + "," +
                                     (symbol[0] == 'S' ? "SPDR S&P 500," : "Nasdaq Composite,") + code +
                                     ", 20240105, 5004.5, 5005.5, 5006.5, 5007.5, 5015.5, 5054.5");
            // User file 1: Advances, then five selectors left at "Select One".
            EXPECT_EQ(read_lines(data + "PxFile1/" + period + "/" + symbol + ".csv")[5],
                      prices[5].substr(0, prices[5].find(", 5004.5")) + ", 5016, 0, 0, 0, 0, 0");
        }
    }
    auto line = [&](const std::string& kind, const std::string& period, const std::string& symbol,
                    const std::string& output) {
        return "PxFiles -f \"" + data + test::native_path(kind + "/" + period + "/" + symbol + ".csv") +
               "\" -r fileReplace -o \"" + fx.install.root() + "MS/" + test::native_path(output) + "\"";
    };
    EXPECT_EQ(
        batches_run["MakePxFiles.bat"],
        (std::vector<std::string>{line("PX", "Daily", "SPY", "Daily"), line("PX", "Daily", "$COMPQ", "Daily"),
                                  line("PX", "Weekly", "SPY", "Weekly"),
                                  line("PX", "Weekly", "$COMPQ", "Weekly"), "Call Complete.exe"}));
    EXPECT_EQ(batches_run["MakeFile1PxFiles.bat"],
              (std::vector<std::string>{line("PxFile1", "Daily", "SPY", "PxFile1/Daily"),
                                        line("PxFile1", "Daily", "$COMPQ", "PxFile1/Daily"),
                                        line("PxFile1", "Weekly", "SPY", "PxFile1/Weekly"),
                                        line("PxFile1", "Weekly", "$COMPQ", "PxFile1/Weekly"),
                                        "Call Complete.exe"}));
    // Two kinds of price file are switched on, so two batches start. The statistic files start
    // none.
    EXPECT_EQ(batches_run.size(), 2u);
    // The hook left a 1 here when the last batch started, so the run has since put the 0 back.
    EXPECT_EQ(read_lines(fx.list_dir + "Complete.txt"), std::vector<std::string>{"0"});
    EXPECT_FALSE(fx.logged("Daily - CreateMetaStockPxFiles Error"));
    for (const std::string& step : fx.log_steps())
        EXPECT_EQ(step.find("Error #"), std::string::npos) << step;
    // The statistic files came after the periods and before the system message fetch.
    std::vector<std::string> steps = fx.log_steps();
    auto at = [&](const std::string& s) { return std::find(steps.begin(), steps.end(), s) - steps.begin(); };
    // Weekly is the later of the two periods, as the batch lines show, so comparing its price step
    // with the Daily statistic step proves that the statistics waited for both.
    EXPECT_LT(at("Weekly - CreateMetaStockPxFiles"), at("Daily - MakeSingleStatFiles"));
    EXPECT_LT(at("Weekly - MakeIndividualStatFile"), at("Weekly - Make MetaStock Price Files"));
}

} // namespace
} // namespace corvane
