// The statistic options: the choice lists filled at start from "Stats.csv", Select All and Clear
// All, the statistic directories for each structure, and the price file kinds' directories.
#include "records/composite_row.h"
#include "tests/support/composite_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::DerivedFilesFixture;

// Checks how the form fills its statistic choice lists and which directories its statistic and
// price file boxes make on disk. The fixtures give each case a fresh temporary installation, the
// tests set controls or call the form's handlers, and the results are read back from the controls,
// the log or the directory tree. Order counts in the directory tests: a box acts at the moment its
// value changes, so paths and structure must be in place before the change under test. The helper
// here gathers the eighteen selectors so that one loop can check them.
std::vector<ComboBox*> selectors(Form1& f) {
    return {&f.Stat1File1, &f.Stat2File1, &f.Stat3File1, &f.Stat4File1, &f.Stat5File1, &f.Stat6File1,
            &f.Stat1File2, &f.Stat2File2, &f.Stat3File2, &f.Stat4File2, &f.Stat5File2, &f.Stat6File2,
            &f.Stat1File3, &f.Stat2File3, &f.Stat3File3, &f.Stat4File3, &f.Stat5File3, &f.Stat6File3};
}

// The whole list is compared with items(), so both the wording and the order of these entries are
// part of the expectation.
const std::vector<std::string> kMaxFilenameChoices{
    "Use Issue Symbol",       "Use Issue Symbol - Statistic Name",
    "Limit to 8 Characters",  "Limit to 9 Characters",
    "Limit to 10 Characters", "Limit to 11 Characters",
    "Limit to 12 Characters", "Limit to 13 Characters",
    "Limit to 14 Characters", "Limit to 15 Characters"};
const std::vector<std::string> kZeroChoices{"0", "0.0000001", "0.000001", "0.00001", "-1"};

TEST(FillStatisticChoices, EveryFieldOfStatsCsvBecomesAChoiceOfAllEighteenSelectors) {
    struct Case {
        const char* name;
        // An absent value is not the same as an empty string: absent leaves the file unwritten,
        // while an empty string would write an empty file.
        std::optional<std::string> content; // nothing: no file
        std::vector<std::string> choices;
        std::size_t error_lines;
    };
    const Case cases[] = {
        {"fields on two lines", std::string("OpenPx,HighPx\r\nFV2\r\n"), {"OpenPx", "HighPx", "FV2"}, 0},
        {"quoted field and blanks",
         std::string(" \"Up,Volume\" ,  Advances\n"),
         {"Up,Volume", "Advances"},
         0},
        {"missing file", std::nullopt, {}, 1},
    };
    for (const Case& c : cases) {
        DerivedFilesFixture fx;
        // Raw writing keeps the line ends as the case gives them, CR LF in one and a lone LF in
        // the other; write_file would add its own.
        if (c.content) test::write_raw(fx.list_dir() + "Stats.csv", *c.content);
        // A choice made before the fill must survive it, as the check of the text below shows.
        fx.f.MaxFilenameLength.set_text("Limit to 9 Characters");
        fx.f.FillStatisticChoices();
        for (ComboBox* selector : selectors(fx.f)) {
            EXPECT_EQ(selector->items(), c.choices) << c.name << " " << selector->name();
            // The shown text is a prompt that is not among the items, and it is expected even when
            // the missing file leaves the list empty.
            EXPECT_EQ(selector->text(), "Select One") << c.name;
        }
        EXPECT_EQ(fx.f.MaxFilenameLength.items(), kMaxFilenameChoices) << c.name;
        EXPECT_EQ(fx.f.MaxFilenameLength.text(), "Limit to 9 Characters") << c.name;
        EXPECT_EQ(fx.f.ReplaceZeroValues.items(), kZeroChoices) << c.name;
        EXPECT_EQ(fx.f.ReplaceZeroValues.text(), "0") << c.name;
        EXPECT_EQ(fx.log_starting("FillStatisticChoices Error # ").size(), c.error_lines) << c.name;
    }
}

TEST(FillStatisticChoices, RunsAtStartUpFromTheProgramDirectory) {
    for (bool with_file : {true, false}) {
        test::FormFixture fx;
        if (with_file) test::write_file(fx.install.program_dir() + "Stats.csv", {"ClosePx", "Advances"});
        // False means that Form_Load returned normally instead of leaving through ProgramEnded.
        EXPECT_FALSE(fx.load_and_report_end());
        std::vector<std::string> expected;
        if (with_file) expected = {"ClosePx", "Advances"};
        // One selector stands for the eighteen here, since the test above checks them one by one.
        EXPECT_EQ(fx.form->Stat6File3.items(), expected);
        // The start-up goes on past a missing file: the other choice lists are filled all the same.
        EXPECT_EQ(fx.form->ReplaceZeroValues.items(), kZeroChoices);
    }
}

TEST(FillStatisticChoices, InstalledStatsCsvNamesEveryNumericColumnInTableOrder) {
    FieldReader file(std::string(CORVANE_SOURCE_DIR) + "/stats/Stats.csv");
    std::vector<std::string> names;
    while (!file.at_end())
        names.push_back(file.read_field());
    // Only the columns whose values are always numbers: Period is text, FV2 to FV15 may be.
    std::vector<std::string> expected;
    // Columns count from 1. A column is expected only if it has a name and its type is Integer or
    // Real, so a change to the column table must be matched in the installed file.
    for (int column = 1; column <= kCompositeColumns; ++column) {
        const ColumnType type = column_type(column);
        if (!column_name(column).empty() && (type == ColumnType::Integer || type == ColumnType::Real))
            expected.emplace_back(column_name(column));
    }
    EXPECT_EQ(names, expected);
    // The fixed count catches a column lost from the table and the file together, which the
    // comparison above would pass.
    EXPECT_EQ(names.size(), 52u);
}

// The directories under the data directory, relative to it, sorted.
std::vector<std::string> directories_under(const std::string& root) {
    // The root must exist, because this form of the iterator throws on a missing directory.
    std::vector<std::string> found;
    // Parents and children are separate entries, so "Daily/Advances" gives both "Daily" and
    // "Daily/Advances". generic_string writes "/" on every platform, as the expectations do.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_directory()) found.push_back(fs::relative(entry.path(), root).generic_string());
    // The iteration order is unspecified, so the result is sorted; the expected lists must be
    // written in sorted order too.
    std::sort(found.begin(), found.end());
    return found;
}

TEST(PrepareStatisticDirectories, MakesTheDirectoriesOfTheSelectedStructure) {
    struct Case {
        const char* name;
        bool stat_period;
        bool period_stat;
        std::vector<std::string> directories;
    };
    const Case cases[] = {
        {"statistic / period",
         true,
         false,
         {"NewHighs1stDay", "NewHighs1stDay/Daily", "NewHighs1stDay/Monthly", "NewHighs1stDay/Quarterly",
          "NewHighs1stDay/Weekly"}},
        {"period / statistic",
         false,
         true,
         {"Daily", "Daily/NewHighs1stDay", "Monthly", "Monthly/NewHighs1stDay", "Quarterly",
          "Quarterly/NewHighs1stDay", "Weekly", "Weekly/NewHighs1stDay"}},
        {"no structure", false, false, {}},
    };
    for (const Case& c : cases) {
        for (int start : {0, 1}) {
            DerivedFilesFixture fx;
            fx.f.NewHighs1stDay.set_value(start); // before the structure: nothing is made yet
            fx.f.StatPeriodFileName.set_value(c.stat_period);
            fx.f.PeriodStatFilename.set_value(c.period_stat);
            EXPECT_TRUE(directories_under(fx.data_dir()).empty()) << c.name;
            // Checking the box and clearing it both make the directories.
            fx.f.NewHighs1stDay.set_value(1 - start);
            EXPECT_EQ(directories_under(fx.data_dir()), c.directories) << c.name << " from " << start;
        }
    }
}

TEST(PrepareStatisticDirectories, RunsOnlyWhenABoxChangesState) {
    DerivedFilesFixture fx;
    fx.f.PeriodStatFilename.set_value(true);
    fx.f.SelectAllStatFiles_Click();
    for (CheckBox* box : fx.f.StatisticBoxes())
        EXPECT_TRUE(box->checked()) << box->name();
    // Four period directories, each holding one directory for each of the 34 statistics: 4 + 136 =
    // 140.
    EXPECT_EQ(directories_under(fx.data_dir()).size(), 4u + 4u * 34u);
    // Select All with every box checked changes nothing, so nothing is made.
    fs::remove_all(fx.data_dir());
    // The data directory itself has to come back, since directories_under cannot walk a missing
    // root.
    fs::create_directories(fx.data_dir());
    fx.f.SelectAllStatFiles_Click();
    EXPECT_TRUE(directories_under(fx.data_dir()).empty());
    // A new structure shows only after boxes change again.
    fx.f.StatPeriodFileName.set_value(true);
    EXPECT_TRUE(directories_under(fx.data_dir()).empty());
    fx.f.ClearAllStatFiles_Click();
    for (CheckBox* box : fx.f.StatisticBoxes())
        EXPECT_FALSE(box->checked()) << box->name();
    // Each of the 34 statistics now has its own directory with four period directories inside: 34
    // * 5 = 170. The total leaves no room for period directories at the top, so the new structure
    // has displaced the old one.
    EXPECT_EQ(directories_under(fx.data_dir()).size(), 34u * 5u);
    EXPECT_TRUE(fs::is_directory(fx.data_dir() + "Equal4ma/Quarterly"));
}

TEST(PrepareStatisticDirectories, SettingsLoadMakesTheDirectoriesOfTheBoxesItChecks) {
    DerivedFilesFixture fx;
    // The settings file gives a relative data path, and the directories are expected in
    // data_dir(), which lies under this root.
    fx.f.RootDirectory = fx.install.root();
    test::write_file(fx.f.SettingsFilePath(),
                     {"PathToDataFiles,CSVFiles/", "StatPeriodFileName,True", "Advances, 1", "Declines, 0"});
    fx.f.LoadINI();
    EXPECT_EQ(directories_under(fx.data_dir()),
              (std::vector<std::string>{"Advances", "Advances/Daily", "Advances/Monthly",
                                        "Advances/Quarterly", "Advances/Weekly"}));
}

TEST(PriceFileKinds, EachBoxMakesItsKindsDirectories) {
    struct Case {
        const char* box;
        std::vector<std::string> data_dirs;
        std::vector<std::string> ms_dirs;
    };
    // The entries come out in the sorted order of directories_under: "PX" gives PX, PX/Daily,
    // PX/Monthly, PX/Quarterly, PX/Weekly.
    auto with_periods = [](const std::string& d) {
        return std::vector<std::string>{d, d + "/Daily", d + "/Monthly", d + "/Quarterly", d + "/Weekly"};
    };
    const Case cases[] = {
        {"OHLCVV", with_periods("PX"), {}},
        {"EqWtOHLCVV", with_periods("PxEqWt"), with_periods("EqWtPriceFiles")},
        {"UserDefFile1", with_periods("PxFile1"), with_periods("PxFile1")},
        {"UserDefFile2", with_periods("PxFile2"), with_periods("PxFile2")},
        {"UserDefFile3", with_periods("PxFile3"), with_periods("PxFile3")},
    };
    for (const Case& c : cases) {
        for (int start : {0, 1}) {
            DerivedFilesFixture fx;
            // The cast is unchecked, so the names in the table must be those of check boxes.
            auto* box = static_cast<CheckBox*>(fx.f.find_control(c.box));
            // The start state is set while both directory settings point where nothing can be made.
            fx.f.PathToDataFiles.set_text(fx.install.root() + "Elsewhere/");
            fx.f.PathToMSPxFiles.set_text(fx.install.root() + "Elsewhere/");
            box->set_value(start);
            fx.f.PathToDataFiles.set_text(fx.data_dir());
            fx.f.PathToMSPxFiles.set_text(fx.ms_dir());
            // This is the change under test: with both paths now real, going from 0 to 1 and from
            // 1 to 0 must give the same directories.
            box->set_value(1 - start);
            EXPECT_EQ(directories_under(fx.data_dir()), c.data_dirs) << c.box << " from " << start;
            EXPECT_EQ(directories_under(fx.ms_dir()), c.ms_dirs) << c.box << " from " << start;
        }
    }
}

} // namespace
} // namespace corvane
