// Benchmark driver: makes the single statistic files of all 34 statistics and the price files of
// all five kinds for every issue of the master file under ROOT and the four periods, through the
// program's own procedures on the headless test platform, and prints the seconds it took.
#include "form/form1.h"
#include "base/number_text.h"
#include "tests/support/scripted_platform.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

using namespace corvane;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ROOT (holding Masterfile2.csv, Feedlet/, Lists/, MS/, CSVFiles/)\n",
                     argv[0]);
        return 2;
    }
    const std::string root = with_trailing_separator(argv[1]);
    test::TestPlatform tp;
    Form1 f(tp.platform, root + "Feedlet/");
    f.RootDirectory = root;
    f.ProgramDirectory = root + "Feedlet/";
    f.PathToDataFiles.set_text(root + "CSVFiles/");
    f.PathToLists.set_text(root + "Lists/");
    f.PathToMSPxFiles.set_text(root + "MS/");
    f.VendoreSignal.set_value(true);
    for (CheckBox* period : {&f.DailyInterval, &f.WeeklyInterval, &f.MonthlyInterval, &f.QuarterlyInterval})
        period->set_value(1);
    f.StatPeriodFileName.set_value(true);
    f.DateFormatYYYYMMDD.set_value(true);
    f.MaxFilenameLength.set_text("Use Issue Symbol - Statistic Name");
    f.ReplaceZeroValues.set_text("0");
    // The boxes' reactions make the statistic and price file directories.
    f.SelectAllStatFiles_Click();
    for (CheckBox* kind : {&f.OHLCVV, &f.EqWtOHLCVV, &f.UserDefFile1, &f.UserDefFile2, &f.UserDefFile3})
        kind->set_value(1);
    const char* selectors[3][6] = {
        {"Advances", "Declines", "NewHighs", "NewLows", "UpVolume", "DownVolume"},
        {"EqWtClose", "RowDate", "Select One", "", "FV2", "TradeVolume"},
        {"Above200ma", "Below200ma", "Equal200ma", "PercentAbove200ma", "Pivot", "FV15"}};
    for (int file = 0; file < 3; ++file)
        for (int slot = 0; slot < 6; ++slot)
            static_cast<ComboBox*>(
                f.find_control("Stat" + std::to_string(slot + 1) + "File" + std::to_string(file + 1)))
                ->set_text(selectors[file][slot]);
    f.MakeMetaStockPxFiles.set_value(1);
    for (const char* batch : {"MakePxFiles.bat", "MakeEqWtPxFiles.bat", "MakeFile1PxFiles.bat",
                              "MakeFile2PxFiles.bat", "MakeFile3PxFiles.bat"})
        make_empty_file(f.ListDirectory() + batch);

    const auto start = std::chrono::steady_clock::now();
    // The single statistic files of the "All Periods" list, as after a download run.
    f.ListNumber = "7";
    f.RunWithAllPeriods.set_value(1);
    f.MakeSingleStatFiles();
    // The price files, called for each issue and period as the data file update calls them.
    f.SelectDataSet();
    for (std::int16_t period = 1; period <= 4; ++period) {
        f.DetermineInterval(period);
        std::unique_ptr<FieldReader> issues = f.OpenDownloadList();
        while (!issues->at_end()) {
            f.IssueName = trim(issues->read_field());
            f.IssueSymbol = trim(issues->read_field());
            f.WebSymbolCorrection(f.IssueSymbol);
            if (f.SetDataFileNames()) f.CreateMetaStockPxFiles();
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f\n", seconds);
    return 0;
}
