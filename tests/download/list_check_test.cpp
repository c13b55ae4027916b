// The check of the user lists against the master file fetched from the data server: renames,
// removals and their message, rejected master files, and files left whole after every failure.
#include "tests/download/run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

namespace corvane {
namespace {

using test::list_file;
using test::read_file;
using test::read_lines;
using test::write_file;

constexpr const char* kMaster = "Dow Jones Industrials (INDU),$INDU\r\n"
                                "New Name (XYZ),$XYZ\r\n"
                                "Nasdaq Composite (COMPQ),$COMPQ\r\n"
                                "SPDR S&P 500 (SPY),SPY\r\n";

struct ListCheckFixture : test::ServedFormFixture {
    std::string local_master() const { return install.root() + "Masterfile2.csv"; }
    std::string list(int k) const { return list_dir + "Download" + std::to_string(k) + ".csv"; }
    // Five lists: 1 and 3 hold a vanished issue, 2 a renamed one.
    void write_lists(const std::string& vendor = "eSignal") {
        write_file(list(1), list_file(vendor, "1000",
                                      {"Dow Jones Industrials (INDU),$INDU", "Gone Index (GONE),$GONE"}));
        write_file(list(2), list_file(vendor, "1100", {"Old Name,$XYZ", "SPDR S&P 500 (SPY),SPY"}));
        write_file(list(3), list_file(vendor, "0010", {"Gone Index (GONE),$GONE", "Lower,$compq"}));
        write_file(list(4), list_file(vendor, "0001", {"Nasdaq Composite (COMPQ),$COMPQ"}));
        write_file(list(5), list_file(vendor, "1111", {}));
    }
    std::vector<std::vector<std::string>> all_lists() const {
        std::vector<std::vector<std::string>> lists;
        for (int k = 1; k <= 5; ++k)
            lists.push_back(std::filesystem::exists(list(k)) ? read_lines(list(k))
                                                             : std::vector<std::string>{});
        return lists;
    }
};

TEST(RefreshMasterfile, TakesOverRenamesAndRemovesVanishedIssuesWithOneMessage) {
    ListCheckFixture f;
    f.serve("Masterfile2.csv", kMaster);
    write_file(f.local_master(), {"Old master,$OLD"});
    f.write_lists();
    const auto before = f.all_lists();
    f.form->VendoreSignal.set_value(true);
    f.form->RefreshMasterfile();

    EXPECT_EQ(read_file(f.local_master()), kMaster);
    EXPECT_EQ(read_lines(f.list(1)), list_file("eSignal", "1000", {"Dow Jones Industrials (INDU),$INDU"}));
    EXPECT_EQ(read_lines(f.list(2)),
              list_file("eSignal", "1100", {"New Name (XYZ),$XYZ", "SPDR S&P 500 (SPY),SPY"}));
    // Symbols are compared exactly: $compq is not $COMPQ.
    EXPECT_EQ(read_lines(f.list(3)), list_file("eSignal", "0010", {}));
    EXPECT_EQ(read_lines(f.list(4)), list_file("eSignal", "0001", {"Nasdaq Composite (COMPQ),$COMPQ"}));
    EXPECT_EQ(read_lines(f.list(5)), list_file("eSignal", "1111", {}));
    // The scratch copy stays behind with the last list's content.
    EXPECT_EQ(read_lines(f.list_dir + "Temp.csv"), read_lines(f.list(5)));

    ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u);
    const auto& box = f.tp.dialogs.boxes[0];
    EXPECT_EQ(box.text, "Due to an update in Corvane's Compilation List\r"
                        "the following symbols have been removed from your\r"
                        "download lists:\r"
                        "Download List 1 - Symbol:  $GONE\r"
                        "Download List 3 - Symbol:  $GONE\r"
                        "Download List 3 - Symbol:  $compq\r"
                        "Your lists as they were are kept in " +
                            f.list_dir + " as Download1.csv.previous, Download3.csv.previous.\r");
    // Each list that lost issues is kept as it was; a rename alone keeps nothing.
    EXPECT_EQ(read_lines(f.list(1) + ".previous"), before[0]);
    EXPECT_EQ(read_lines(f.list(3) + ".previous"), before[2]);
    for (int k : {2, 4, 5})
        EXPECT_FALSE(std::filesystem::exists(f.list(k) + ".previous")) << k;
    EXPECT_EQ(box.title, "CorvaneSync Download Lists");
    EXPECT_EQ(box.icon, Icon::Exclamation);
    EXPECT_EQ(box.buttons, Buttons::OK);

    EXPECT_TRUE(f.logged("Not Set - CheckLists"));
    EXPECT_TRUE(f.logged("Not Set - CopyFile - FileToCopy:  " + f.data_dir + "Base" + kSep +
                         "Masterfile2.csv" + " CopyToDestination:  " + f.local_master()));
    EXPECT_TRUE(f.logged("Not Set - CopyFile - FileToCopy:  " + f.list_dir + "Temp.csv" +
                         " CopyToDestination:  " + f.list(3)));
    // Only whole files were ever put in place: no temporary file is left beside the lists.
    for (const auto& entry : std::filesystem::directory_iterator(f.list_dir))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST(RefreshMasterfile, ListsRemovedSymbolsInTheSelectedVendorsForm) {
    ListCheckFixture f;
    f.serve("Masterfile2.csv", "SPDR S&P 500 (SPY),SPY\r\n");
    f.write_lists("Yahoo");
    write_file(f.list(2),
               list_file("Yahoo", "1000", {"Dow Jones Industrials (INDU),$INDU", "SPDR S&P 500 (SPY),SPY"}));
    f.form->VendorYahoo.set_value(true);
    f.form->IssueSymbol = "$SPX";
    f.form->RefreshMasterfile();
    ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u);
    EXPECT_NE(f.tp.dialogs.boxes[0].text.find("\rDownload List 2 - Symbol:  ^DJI\r"), std::string::npos)
        << f.tp.dialogs.boxes[0].text;
    EXPECT_EQ(f.tp.dialogs.boxes[0].text.find("$INDU"), std::string::npos);
    EXPECT_EQ(read_lines(f.list(2)), list_file("Yahoo", "1000", {"SPDR S&P 500 (SPY),SPY"}));
    // The vendor rewrite of the message does not disturb the current issue.
    EXPECT_EQ(f.form->IssueSymbol, "$SPX");
}

TEST(RefreshMasterfile, NoRemovalShowsNoMessageAndNormalisesTheHeader) {
    ListCheckFixture f;
    f.serve("Masterfile2.csv", kMaster);
    f.write_lists();
    write_file(f.list(1), {" eSignal , eSignal ", "DailyInterval , 1", "WeeklyInterval,0",
                           "MonthlyInterval,0", "QuarterlyInterval,0", "  Any Name ,  SPY  "});
    for (int k = 2; k <= 5; ++k)
        write_file(f.list(k), list_file("eSignal", "1000", {}));
    f.form->RefreshMasterfile();
    EXPECT_TRUE(f.tp.dialogs.boxes.empty());
    EXPECT_EQ(read_lines(f.list(1)), list_file("eSignal", "1000", {"SPDR S&P 500 (SPY),SPY"}));
}

TEST(RefreshMasterfile, RejectsAnAnswerThatIsNotAMasterFile) {
    struct Case {
        const char* what;
        const char* body;
    };
    const Case cases[] = {
        {"two commas", "Dow Jones Industrials (INDU),$INDU\r\nName, Inc.,SYM\r\n"},
        {"empty line", "Dow Jones Industrials (INDU),$INDU\r\n\r\nSPDR S&P 500 (SPY),SPY\r\n"},
        {"no comma", "Dow Jones Industrials (INDU),$INDU\r\n<html>\r\n"},
        {"empty body", ""},
    };
    for (const Case& c : cases) {
        ListCheckFixture f;
        f.serve("Masterfile2.csv", c.body);
        write_file(f.local_master(), {"Old master,$OLD"});
        f.write_lists();
        auto before = f.all_lists();
        // The answer is refused as it arrives: it replaces neither the Base copy nor the local file.
        try {
            f.form->RefreshMasterfile();
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), err::BadBody) << c.what;
        }
        EXPECT_FALSE(std::filesystem::exists(f.data_dir + "Base" + kSep + "Masterfile2.csv")) << c.what;
        EXPECT_EQ(read_lines(f.local_master()), std::vector<std::string>{"Old master,$OLD"}) << c.what;
        EXPECT_EQ(f.all_lists(), before) << c.what;
        EXPECT_FALSE(std::filesystem::exists(f.list_dir + "Temp.csv")) << c.what;
        EXPECT_TRUE(f.tp.dialogs.boxes.empty()) << c.what;
        EXPECT_FALSE(f.logged("Not Set - CheckLists")) << c.what;
    }
}

TEST(RefreshMasterfile, FailedFetchRaisesAndLeavesEverythingAsItWas) {
    for (int status : {401, 404, 500}) {
        ListCheckFixture f;
        f.serve("Masterfile2.csv", kMaster);
        if (status == 401) f.form->Password.set_text("wrong");
        if (status == 404) f.server.remove("/corvanefiles/data/Masterfile2.csv");
        if (status == 500)
            f.server.set_rule("/corvanefiles/data/Masterfile2.csv",
                              {test::TestServer::Behaviour::Status, 500, 0});
        write_file(f.local_master(), {"Old master,$OLD"});
        f.write_lists();
        auto before = f.all_lists();
        EXPECT_THROW(f.form->RefreshMasterfile(), AppError) << status;
        EXPECT_EQ(read_lines(f.local_master()), std::vector<std::string>{"Old master,$OLD"}) << status;
        EXPECT_EQ(f.all_lists(), before) << status;
        EXPECT_TRUE(f.tp.dialogs.boxes.empty()) << status;
    }
}

TEST(TestLogin, MasterFileThatMayBeCutOffIsToldWithWhatItWouldHaveRemoved) {
    // Lists 1 and 3 hold $GONE and list 3 $compq, which kMaster lacks: it would remove three issues.
    struct Case {
        const char* what;
        test::TestServer::Behaviour behaviour;
        std::string text;
        bool lists_kept;
    };
    const Case cases[] = {
        {"no framing", test::TestServer::Behaviour::Unframed,
         "The data server sent an unusable Masterfile2.csv: its end was not framed (no length, no last "
         "chunk), "
         "so it may be cut off, and it would remove 3 issues from the download lists; the local master file "
         "and the download lists are kept.",
         true},
        {"framed", test::TestServer::Behaviour::Normal,
         "accepted the login. Its master file Masterfile2.csv lists 4 issues.", false},
    };
    for (const Case& c : cases) {
        ListCheckFixture f;
        f.serve("Masterfile2.csv", kMaster);
        f.server.set_rule("/corvanefiles/data/Masterfile2.csv", {c.behaviour, 200, 0});
        write_file(f.local_master(), {"Old master,$OLD"});
        f.write_lists();
        const auto before = f.all_lists();
        f.form->TestLogin_Click();
        // The framed answer's removal box comes first.
        ASSERT_FALSE(f.tp.dialogs.boxes.empty()) << c.what;
        const std::string& last = f.tp.dialogs.boxes.back().text;
        EXPECT_NE(last.find(c.text), std::string::npos) << last;
        EXPECT_EQ(f.all_lists() == before, c.lists_kept) << c.what;
        EXPECT_EQ(read_lines(f.local_master()) == std::vector<std::string>{"Old master,$OLD"}, c.lists_kept)
            << c.what;
    }
}

TEST(RefreshMasterfile, DoesNothingBeforeALoginIsEntered) {
    ListCheckFixture f;
    f.serve("Masterfile2.csv", kMaster);
    f.write_lists();
    auto before = f.all_lists();
    f.form->UserName.set_text("Enter username here");
    f.form->RefreshMasterfile();
    EXPECT_TRUE(f.server.requests().empty());
    EXPECT_EQ(f.all_lists(), before);
    EXPECT_FALSE(std::filesystem::exists(f.local_master()));
}

TEST(CheckLists, ListThatCannotBeReadIsPassedOverAndTheRemovalsOfTheOthersAreTold) {
    // Against a master file of SPY alone, list 1 loses $INDU and $GONE, list 2 $XYZ, list 3 $GONE and
    // $compq, list 4 $COMPQ; list 5 is empty.
    const std::map<int, std::string> removals{
        {1, "Download List 1 - Symbol:  $INDU\rDownload List 1 - Symbol:  $GONE\r"},
        {2, "Download List 2 - Symbol:  $XYZ\r"},
        {3, "Download List 3 - Symbol:  $GONE\rDownload List 3 - Symbol:  $compq\r"},
        {4, "Download List 4 - Symbol:  $COMPQ\r"}};
    struct Case {
        const char* what;
        std::function<void(ListCheckFixture&)> damage;
        std::vector<int> not_checked;
        std::vector<std::string> logged; // the start of each error line logged, in turn
    };
    const Case cases[] = {
        {"Download4.csv missing",
         [](ListCheckFixture& f) { std::filesystem::remove(f.list(4)); },
         {4},
         {"Download4.csv Error Number  53 - File not found: "}},
        {"Download4.csv and Download5.csv missing (a new installation)",
         [](ListCheckFixture& f) {
             std::filesystem::remove(f.list(4));
             std::filesystem::remove(f.list(5));
         },
         {4, 5},
         {"Download4.csv Error Number  53 - File not found: ",
          "Download5.csv Error Number  53 - File not found: "}},
        {"a directory in the place of Download2.csv",
         [](ListCheckFixture& f) {
             std::filesystem::remove(f.list(2));
             std::filesystem::create_directories(f.list(2));
         },
         {2},
         {"Download2.csv Error Number  75 - Path/File access error: "}},
        {"Download1.csv cut in its header",
         [](ListCheckFixture& f) {
             write_file(f.list(1), {"eSignal,eSignal", "DailyInterval,1"});
         },
         {1},
         {"Download1.csv Error Number  62 - "}},
    };
    for (const Case& c : cases) {
        ListCheckFixture f;
        write_file(f.local_master(), {"SPDR S&P 500 (SPY),SPY"});
        f.write_lists();
        c.damage(f);
        std::map<int, std::optional<std::string>> before;
        for (int k = 1; k <= 5; ++k)
            before[k] = std::filesystem::is_regular_file(f.list(k)) ? std::optional(read_file(f.list(k)))
                                                                    : std::nullopt;
        f.form->CheckLists(f.local_master(), f.list_dir);

        std::string told, kept;
        for (int k = 1; k <= 5; ++k) {
            const bool checked =
                std::find(c.not_checked.begin(), c.not_checked.end(), k) == c.not_checked.end();
            if (!checked) {
                EXPECT_EQ(std::filesystem::is_regular_file(f.list(k)) ? std::optional(read_file(f.list(k)))
                                                                      : std::nullopt,
                          before[k])
                    << c.what << ": list " << k;
                continue;
            }
            if (removals.count(k) == 0) continue;
            told += removals.at(k);
            kept +=
                (kept.empty() ? "" : ", ") + std::string("Download") + std::to_string(k) + ".csv.previous";
            EXPECT_EQ(read_file(f.list(k) + ".previous"), *before[k]) << c.what << ": list " << k;
        }
        if (std::find(c.not_checked.begin(), c.not_checked.end(), 2) == c.not_checked.end()) {
            EXPECT_EQ(read_lines(f.list(2)), list_file("eSignal", "1100", {"SPDR S&P 500 (SPY),SPY"}))
                << c.what;
        }
        ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u) << c.what;
        EXPECT_EQ(f.tp.dialogs.boxes[0].text, "Due to an update in Corvane's Compilation List\r"
                                              "the following symbols have been removed from your\r"
                                              "download lists:\r" +
                                                  told + "Your lists as they were are kept in " + f.list_dir +
                                                  " as " + kept + ".\r")
            << c.what;
        std::vector<std::string> errors;
        for (const std::string& step : f.log_steps())
            if (step.find(" in CheckLists subroutine") != std::string::npos) errors.push_back(step);
        ASSERT_EQ(errors.size(), c.logged.size()) << c.what;
        for (std::size_t i = 0; i < errors.size(); ++i)
            EXPECT_EQ(errors[i].rfind(std::string("Not Set - ") + c.logged[i], 0), 0u) << errors[i];
    }
    // The symbol logged is the last one read: with list 4 missing, $compq of list 3.
    ListCheckFixture f;
    write_file(f.local_master(), {"SPDR S&P 500 (SPY),SPY"});
    f.write_lists();
    std::filesystem::remove(f.list(4));
    f.form->CheckLists(f.local_master(), f.list_dir);
    EXPECT_TRUE(f.logged("Not Set - Download4.csv Error Number  53 - File not found: " + f.list(4) +
                         " in CheckLists subroutine - ListSymbol = $compq"));
}

TEST(CheckLists, MasterFileThatCannotBeReadWholeEndsTheCheckWithEveryListAsItWas) {
    const std::vector<std::string> masters[] = {{}, {"SPDR S&P 500 (SPY),SPY", "Dangling name"}};
    for (const auto& master : masters) {
        ListCheckFixture f;
        if (!master.empty()) write_file(f.local_master(), master);
        f.write_lists();
        const auto before = f.all_lists();
        f.form->CheckLists(f.local_master(), f.list_dir);
        EXPECT_EQ(f.all_lists(), before) << master.size();
        EXPECT_TRUE(f.tp.dialogs.boxes.empty()) << master.size();
        int errors = 0;
        for (const std::string& step : f.log_steps())
            errors += step.find(" in CheckLists subroutine") != std::string::npos;
        EXPECT_EQ(errors, 1) << master.size();
    }
}

TEST(CheckLists, ScratchFileThatCannotBeWrittenLeavesTheListsWhole) {
    ListCheckFixture f;
    write_file(f.local_master(), {"SPDR S&P 500 (SPY),SPY"});
    f.write_lists();
    auto before = f.all_lists();
    std::filesystem::create_directories(f.list_dir + "Temp.csv"); // a directory where the scratch file goes
    f.form->CheckLists(f.local_master(), f.list_dir);
    EXPECT_EQ(f.all_lists(), before);
    EXPECT_TRUE(f.tp.dialogs.boxes.empty());
    bool logged = false;
    for (const std::string& step : f.log_steps())
        logged |= step.rfind("Not Set - Download1.csv Error Number ", 0) == 0 &&
                  step.find(" in CheckLists subroutine - ListSymbol = $GONE") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(CopyFile, FailedCopyLeavesTheDestinationWhole) {
    ListCheckFixture f;
    std::string destination = f.list_dir + "Download1.csv";
    write_file(destination, {"eSignal,eSignal", "kept"});
    std::string missing = f.list_dir + "NoSuchFile.csv";
    f.form->CopyFile(missing, destination);
    EXPECT_EQ(read_lines(destination), (std::vector<std::string>{"eSignal,eSignal", "kept"}));
    std::string names = "CopyFile - FileToCopy:  " + missing + " CopyToDestination:  " + destination;
    EXPECT_EQ(f.log_steps(),
              (std::vector<std::string>{"Not Set - " + names,
                                        " - " + names + " Error Number  53 - File not found: " + missing +
                                            " in CopyFile subroutine"}));
    // A directory in place of the file to copy fails the same way.
    std::filesystem::create_directories(f.list_dir + "Folder.csv");
    f.form->CopyFile(f.list_dir + "Folder.csv", destination);
    EXPECT_EQ(read_lines(destination), (std::vector<std::string>{"eSignal,eSignal", "kept"}));
}

TEST(CopyFile, CopiesTheBytesExactly) {
    ListCheckFixture f;
    std::string source = f.list_dir + "source.csv";
    std::string content = "a,b\r\nno line end";
    content += std::string(200000, 'x'); // larger than one buffer
    test::write_raw(source, content);
    std::string destination = f.list_dir + "copy.csv";
    test::write_raw(destination, "previous content that is longer than nothing");
    f.form->CopyFile(source, destination);
    EXPECT_EQ(read_file(destination), content);
}

} // namespace
} // namespace corvane
