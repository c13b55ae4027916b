// What the data server's answers may not take from the user: the download lists (only a plausible
// master file replaces the local one, and a list that loses issues is kept as it was) and a data
// file's history (a rebuilt file never ends before the one it replaces). Server text reaches the
// terminal and the log with its control characters shown.
#include "tests/download/download_fixture.h"
#include "tests/download/run_fixture.h"

#include "history/run_history.h"
#include "lists/master_file_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::data_file;
using test::data_row;
using test::list_file;
using test::read_file;
using test::TestServer;
using test::write_file;
using test::write_raw;

const std::vector<std::string> kSymbols{"AAA", "BBB", "CCC", "DDD", "EEE", "FFF", "GGG", "HHH", "III"};

// The text has no heading and ends with a line end, so the size of a shorter list's text is also
// the byte count at which a served file is cut exactly between two lines.
std::string master_lines(const std::vector<std::string>& symbols) {
    std::string master;
    for (const std::string& s : symbols)
        master += "Issue " + s + "," + s + "\r\n";
    return master;
}

// Nine issues in the master file; list 1 (Daily, eSignal) runs the first four, lists 2 and 3 hold
// others. A first run brings list 1 up to date with the server's day 10: full files end on day 10,
// update rows run from day 8 to day 12.
struct GuardRun : test::ServedFormFixture {
    // These issues get data from serve_day. BBB is in list 2 as well, so dropping it from the
    // master file touches two lists while a run of list 1 downloads it.
    const std::vector<std::string> run_symbols{"AAA", "BBB", "CCC", "DDD"};
    // The last row of the full files on the server. Changing it alone leaves the old answers in
    // place; move_to changes it and serves again.
    int day = 10;

    // The order counts: the answers, the local master file and the lists must be in place before
    // list 1 is chosen and run, because the tests start from the files this run leaves behind.
    GuardRun() {
        serve("Masterfile2.csv", master_lines(kSymbols));
        serve("CVCSV_System.txt", "0\r\n\r\nWelcome\r\nexit\r\n");
        // The local copy has the same bytes as the served one, so the first run finds no issue to
        // add, rename or remove.
        write_raw(local_master(), master_lines(kSymbols));
        std::vector<std::string> issues;
        for (const std::string& s : run_symbols)
            issues.push_back("Issue " + s + "," + s);
        write_file(list(1), list_file("eSignal", "1000", issues));
        write_file(list(2), list_file("Yahoo", "0100", {"Issue EEE,EEE", "Issue BBB,BBB", "Issue FFF,FFF"}));
        write_file(list(3), list_file("eSignal", "0011", {"Issue III,III"}));
        // Lists 4 and 5 exist but hold no issue. One test deletes them to get an installation
        // where they were not saved.
        for (int k = 4; k <= 5; ++k)
            write_file(list(k), list_file("eSignal", "1000", {}));
        // The log has to be written because some tests search it for control characters.
        form->GenerateLogFile.set_value(1);
        without_end_messages();
        serve_day();
        form->DownloadList1_Click();
        // After this run each local data file holds days 1 to 12: days 1 to 10 from the full file,
        // and days 11 and 12 from the update rows, which overlap it on days 8 to 10.
        form->DownLoadButton_Click();
    }
    std::string local_master() const { return install.root() + "Masterfile2.csv"; }
    std::string list(int k) const { return list_dir + "Download" + std::to_string(k) + ".csv"; }
    std::string local(const std::string& s) const { return data_dir + "Daily/" + s + ".csv"; }
    std::string base(const std::string& s) const {
        return data_dir + "Base/" + s + "Daily-CompositeStats.csv";
    }
    static std::string full_path(const std::string& s) {
        return "/corvanefiles/data/" + s + "Daily-CompositeStats.csv";
    }

    // Both days are included, so 8 and 12 give five rows. A first day after the last gives an
    // empty string.
    static std::string update_lines(const std::string& symbol, int first_day, int last_day) {
        std::string lines;
        for (int d = first_day; d <= last_day; ++d)
            lines += test::update_line(symbol, data_row(d)) + "\r\n";
        return lines;
    }
    // One update file carries the rows of all four issues, so changing one issue's rows means
    // serving the whole file again. Each call replaces the full files and the update file, which
    // is why a test changes their contents after move_to, and why a later call brings the regular
    // contents back.
    void serve_day() {
        std::string update;
        for (const std::string& s : run_symbols) {
            serve(s + "Daily-CompositeStats.csv", data_file(1, day));
            update += update_lines(s, day - 2, day + 2);
        }
        serve("Update-Daily.csv", update);
    }
    // A step to day 11 gives update rows from day 9 to day 13, which overlap the files of the
    // first run. A step to day 20 gives rows from day 18 on, which leave a gap after day 12.
    void move_to(int new_day) {
        day = new_day;
        serve_day();
    }
    // The files the server's answers must not change unless they are plausible.
    std::vector<std::string> kept_files() const {
        // The master file comes first, then lists 1 to 5, as whole contents, so comparing two
        // snapshots shows a change of a single byte in one of the six files.
        std::vector<std::string> contents{read_file(local_master())};
        for (int k = 1; k <= 5; ++k)
            contents.push_back(read_file(list(k)));
        return contents;
    }
    // A copy with this ending is made when a check removes issues from a list, so its absence
    // shows that no list was rewritten for a removal.
    bool any_previous_list() const {
        for (int k = 1; k <= 5; ++k)
            if (fs::exists(list(k) + ".previous")) return true;
        return false;
    }
    // An unattended start of list 1: the master file refresh of the start, then the run.
    int run_unattended(bool refresh_at_start = true) {
        // The tests count console lines and look at the first and last ones, so lines from an
        // earlier run must be gone.
        tp.console.lines.clear();
        form->RunListNumber = 1;
        // The failure text of the refresh at the start begins with this value, and the first test
        // checks for it.
        form->PeriodName = "Not Set"; // as at the start of the program
        // With the refresh at the start a bad master file is judged twice, here and at the end of
        // the run, and gives two failures. Without it the lists still hold their old issues while
        // the data files are fetched.
        if (refresh_at_start) form->RefreshMasterfileAtStart();
        // An unattended run finishes by ending the program, which the test platform turns into an
        // exception. A normal return is therefore an error, and the exit status is read from what
        // the platform recorded.
        try {
            form->AutomatedRuns();
            ADD_FAILURE() << "the program did not end";
        } catch (const test::ProgramEnded&) {
        }
        return tp.ending.last_status;
    }
    // The text may be anywhere within a line, but it must lie within one line; text spread over
    // two lines is not found.
    bool console_holds(const std::string& text) const {
        for (const std::string& line : tp.console.lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

// Each case starts from a finished first run and newer data on the server, so the data files can
// succeed while the master file is refused. The run must then report failure and leave the master
// file, the lists and the Base copy as they were.
TEST(MasterFileGuard, AnswersThatAreNoPlausibleMasterFileChangeNoListAndFailTheRun) {
    const std::string master = master_lines(kSymbols);
    // Three of nine is under half, so this text is refused for its count alone.
    const std::string first_third = master_lines({"AAA", "BBB", "CCC"});
    // Five of nine is over half, so this text passes the count rule. Whether it is taken then
    // depends on the framing and on the issues the lists would lose.
    const std::string first_five = master_lines({"AAA", "BBB", "CCC", "DDD", "EEE"});
    // The answer is a function because some cases change the body and others change how the server
    // sends it. The reason is a part of the failure text, not all of it.
    struct Case {
        const char* what;
        std::function<void(GuardRun&)> answer;
        const char* reason;
    };
    // The first case has exactly one comma and so passes as two fields, name and symbol; it is the
    // blanks inside "please try again later" that get it refused. The cases that capture by
    // reference use the texts above, which outlive the array.
    const Case cases[] = {
        {"an error text with a comma",
         [](GuardRun& f) { f.serve("Masterfile2.csv", "Error, please try again later\r\n"); },
         "holds a blank"},
        {"an HTML page",
         [](GuardRun& f) {
             // The first line has no comma and so gives one field, and the refusal names it. The
             // body line further down has one comma and would split into two fields as an issue
             // line does.
             f.serve("Masterfile2.csv", "<html>\r\n<head><title>Error</title></head>\r\n"
                                        "<body>Service unavailable, please retry</body>\r\n</html>\r\n");
         },
         "line 1 holds 1 fields, not 2"},
        {"one issue", [](GuardRun& f) { f.serve("Masterfile2.csv", "Issue AAA,AAA\r\n"); },
         "it holds 1 issue, fewer than half of the 9 issues of the local master file"},
        {"a duplicate symbol",
         [&](GuardRun& f) { f.serve("Masterfile2.csv", master + "Issue BBB again,BBB\r\n"); },
         "the symbol BBB appears on line 2 and on line 10"},
        {"a symbol with a blank",
         [&](GuardRun& f) { f.serve("Masterfile2.csv", "Issue B B,B B\r\n" + master); }, "holds a blank"},
        {"an empty symbol", [&](GuardRun& f) { f.serve("Masterfile2.csv", master + "Nameless,\r\n"); },
         "on line 10 is empty"},
        {"a symbol with an escape sequence",
         [&](GuardRun& f) { f.serve("Masterfile2.csv", master + "Issue X,X\x1b[2J\r\n"); },
         "holds a control character"},
        // The server closes the connection after the third line: the body looks whole.
        {"a file cut to a third",
         [&](GuardRun& f) {
             // The last number is how many bytes of the body are sent before the connection
             // closes. The missing framing is not the reason given here: three issues already fail
             // the count rule.
             f.server.set_rule("/corvanefiles/data/Masterfile2.csv",
                               {TestServer::Behaviour::Unframed, 200, 0, first_third.size()});
         },
         "it holds 3 issues, fewer than half of the 9 issues"},
        // Cut at a line end after five of nine lines, with no length and not chunked: more than half
        // of the issues, but FFF of list 2 and III of list 3 would go.
        {"a file cut at a line end that would take issues from the lists",
         [&](GuardRun& f) {
             f.server.set_encoding(TestServer::Encoding::None);
             // The cut loses FFF, GGG, HHH and III, but no list holds GGG or HHH, so the refusal
             // counts two issues and not four.
             f.server.set_rule("/corvanefiles/data/Masterfile2.csv",
                               {TestServer::Behaviour::Unframed, 200, 0, first_five.size()});
         },
         "its end was not framed (no length, no last chunk), so it may be cut off, and it would remove 2 "
         "issues "
         "from the download lists; the local master file and the download lists are kept"},
        {"the same, sent coded",
         [&](GuardRun& f) {
             // The encoding is left as the fixture has it, so the body is coded this time. The
             // refusal must be the same, because coded content does not show by itself that the
             // answer was framed.
             f.server.set_rule("/corvanefiles/data/Masterfile2.csv",
                               {TestServer::Behaviour::Unframed, 200, 0, first_five.size()});
         },
         "so it may be cut off, and it would remove 2 issues from the download lists"},
    };
    for (const Case& c : cases) {
        GuardRun f;
        // The new day comes first so that all four issues have something to update; the later
        // check for four updated files depends on it.
        f.move_to(11);
        c.answer(f);
        // The snapshot can be taken after the answer is set up, since that changes the server and
        // none of the local files.
        const auto before = f.kept_files();
        f.tp.dialogs.boxes.clear();
        EXPECT_EQ(f.run_unattended(), Form1::kExitFilesFailed) << c.what;
        EXPECT_EQ(f.kept_files(), before) << c.what;
        EXPECT_FALSE(f.any_previous_list()) << c.what;
        EXPECT_TRUE(f.tp.dialogs.boxes.empty()) << c.what;
        // The data files are updated; the refreshes at the start and at the end of the run failed.
        EXPECT_EQ(f.form->Outcome.FilesUpdated, 4) << c.what;
        // The same bad answer is fetched twice, so both entries must carry the same reason. A
        // third entry would mean that a data file failed too.
        ASSERT_EQ(f.form->Outcome.Failures.size(), 2u) << c.what;
        for (const std::string& failure : f.form->Outcome.Failures) {
            EXPECT_NE(failure.find("unusable Masterfile2.csv: "), std::string::npos) << failure;
            EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        }
        EXPECT_EQ(
            f.form->Outcome.Failures[0].rfind("Not Set - LoadConfiguration_Click - RefreshMasterfile", 0), 0u)
            << f.form->Outcome.Failures[0];
        // Both are on standard error before their reason and the summary, with no control character
        // of the answer. The summary's numbers count data files; its words name the master file.
        ASSERT_GE(f.tp.console.lines.size(), 3u) << c.what;
        // The two refusals come before anything else on the console, in the order of the two
        // refreshes, and the summary is the last line; hence at least three lines.
        for (int i = 0; i < 2; ++i)
            EXPECT_NE(f.tp.console.lines[i].find("unusable Masterfile2.csv: "), std::string::npos) << c.what;
        const std::string& summary = f.tp.console.lines.back();
        EXPECT_NE(summary.find(": 4 files updated, 0 failed"), std::string::npos) << summary;
        EXPECT_NE(summary.find("The master file could not be fetched."), std::string::npos) << summary;
        for (const std::string& line : f.tp.console.lines)
            EXPECT_EQ(line.find('\x1b'), std::string::npos) << c.what;
        EXPECT_EQ(read_file(f.form->LogFilePath()).find('\x1b'), std::string::npos) << c.what;
        // No refused answer stays in the Base directory, and the copy of the last accepted master
        // file stays as it was.
        EXPECT_EQ(read_file(f.data_dir + "Base/Masterfile2.csv"), master) << c.what;
        // The fetched answer must not be left under its temporary name either, whatever the reason
        // it was refused for.
        EXPECT_FALSE(fs::exists(f.data_dir + "Base/Masterfile2.fetched.csv")) << c.what;
    }
}

// With no local master file there is no count to compare with, so the refusal has to come from the
// content of the answer alone.
TEST(MasterFileGuard, FullListWithoutALocalMasterFileRefusesABadOneToo) {
    GuardRun f;
    fs::remove(f.local_master());
    f.serve("Masterfile2.csv", "Error, please try again later\r\n");
    f.form->DownloadList6_Click();
    f.form->VendoreSignal.set_value(true);
    f.form->DownLoadButton_Click();
    // The bad answer must not become the first local master file, since later answers would then
    // be measured against it.
    EXPECT_FALSE(fs::exists(f.local_master()));
    ASSERT_FALSE(f.form->Outcome.Failures.empty());
    // The symbol is quoted without the blank that follows the comma in the answer: outer blanks
    // are dropped before the check, inner ones are what it objects to.
    EXPECT_NE(
        f.form->Outcome.Failures[0].find("unusable Masterfile2.csv: the symbol \"please try again later\""),
        std::string::npos)
        << f.form->Outcome.Failures[0];
    EXPECT_EQ(f.form->Outcome.FilesUpdated, 0);
}

// Eight of nine issues remain and the answer is framed, so it is accepted and BBB has to go from
// both lists that hold it.
TEST(MasterFileGuard, DroppedIssueLeavesTheListsAndTheirPreviousVersionIsKept) {
    GuardRun f;
    // Read before the run, because the copies kept beside the lists must match these contents byte
    // for byte.
    const std::string list1 = read_file(f.list(1));
    const std::string list2 = read_file(f.list(2));
    std::vector<std::string> remaining = kSymbols;
    remaining.erase(remaining.begin() + 1); // BBB
    f.serve("Masterfile2.csv", master_lines(remaining));
    f.move_to(11);
    f.tp.dialogs.boxes.clear();
    f.form->DownLoadButton_Click();
    EXPECT_EQ(f.form->Outcome.FilesFailed, 0);
    EXPECT_EQ(read_file(f.local_master()), master_lines(remaining));
    EXPECT_EQ(read_file(f.data_dir + "Base/Masterfile2.csv"), master_lines(remaining));
    EXPECT_FALSE(fs::exists(f.data_dir + "Base/Masterfile2.fetched.csv"));
    EXPECT_EQ(test::read_lines(f.list(1)),
              list_file("eSignal", "1000", {"Issue AAA,AAA", "Issue CCC,CCC", "Issue DDD,DDD"}));
    EXPECT_EQ(test::read_lines(f.list(2)), list_file("Yahoo", "0100", {"Issue EEE,EEE", "Issue FFF,FFF"}));
    EXPECT_EQ(read_file(f.list(1) + ".previous"), list1);
    EXPECT_EQ(read_file(f.list(2) + ".previous"), list2);
    // List 3 does not hold BBB. A copy made here would show that lists without a removal are saved
    // too.
    EXPECT_FALSE(fs::exists(f.list(3) + ".previous"));
    // One box tells of both lists. A box for each list would make two.
    ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.tp.dialogs.boxes[0].text, "Due to an update in Corvane's Compilation List\r"
                                          "the following symbols have been removed from your\r"
                                          "download lists:\r"
                                          "Download List 1 - Symbol:  BBB\r"
                                          "Download List 2 - Symbol:  BBB\r"
                                          "Your lists as they were are kept in " +
                                              f.list_dir +
                                              " as Download1.csv.previous, Download2.csv.previous.\r");

    // Checks that remove nothing keep the version from before the removal.
    f.move_to(12);
    // The same master file is served again and removes nothing this time. If the copies were
    // written on each check, they would now hold the lists without BBB, and the version from
    // before the removal would be lost.
    f.form->DownLoadButton_Click();
    EXPECT_EQ(read_file(f.list(1) + ".previous"), list1);
    EXPECT_EQ(read_file(f.list(2) + ".previous"), list2);
}

// An answer that may be cut off is judged by its effect on the lists: losing issues that no list
// holds is accepted, and so are added and renamed ones. Framing lifts that limit, so the same five
// lines that are refused elsewhere are taken here and do remove issues.
TEST(MasterFileGuard, AnswerWithoutFramingIsUsedOnlyWhenItTakesNoIssueFromTheLists) {
    // III (list 3) first, so that a cut after seven lines takes GGG and HHH only, which no list holds.
    const std::string lists_first =
        master_lines({"III", "AAA", "BBB", "CCC", "DDD", "EEE", "FFF", "GGG", "HHH"});
    // This is the beginning of the text above, so its size is the place of the cut and its content
    // is what the local master file must hold afterwards. Seven of nine issues also pass the count
    // rule.
    const std::string first_seven = master_lines({"III", "AAA", "BBB", "CCC", "DDD", "EEE", "FFF"});
    const std::string first_five = master_lines({"AAA", "BBB", "CCC", "DDD", "EEE"});
    // BBB moves to the first line under a new name and JJJ is new. The lists must follow the
    // symbol and not the position or the name.
    const std::string renamed =
        "Renamed BBB,BBB\r\n" + master_lines({"AAA", "CCC", "DDD", "EEE", "FFF", "GGG", "HHH", "III", "JJJ"});
    struct Case {
        const char* what;
        std::string served;
        TestServer::Behaviour behaviour;
        // Zero sends the whole body. Another value counts bytes of the plain text even when the
        // body is sent coded, so the first two cases expect the same seven lines.
        std::size_t cut_bytes;
        TestServer::Encoding encoding;
        std::string local_master; // what the local master file holds afterwards
        const char* bbb_name;     // BBB's name in lists 1 and 2 afterwards
        // These are the issues of list 2 that follow EEE and BBB, and the whole of list 3. Both
        // are empty in the last case because FFF and III leave the lists.
        std::vector<std::string> list2_rest, list3;
        const char* removed; // the removal lines told, empty when none
    };
    const Case cases[] = {
        {"no framing, cut after the issues of the lists",
         lists_first,
         TestServer::Behaviour::Unframed,
         first_seven.size(),
         TestServer::Encoding::None,
         first_seven,
         "Issue BBB",
         {"Issue FFF,FFF"},
         {"Issue III,III"},
         ""},
        {"the same, sent coded",
         lists_first,
         TestServer::Behaviour::Unframed,
         first_seven.size(),
         TestServer::Encoding::Gzip,
         first_seven,
         "Issue BBB",
         {"Issue FFF,FFF"},
         {"Issue III,III"},
         ""},
        {"no framing, whole, with an issue added and one renamed",
         renamed,
         TestServer::Behaviour::Unframed,
         0,
         TestServer::Encoding::None,
         renamed,
         "Renamed BBB",
         {"Issue FFF,FFF"},
         {"Issue III,III"},
         ""},
        // Framed, the five lines that are refused above without framing are a whole master file.
        {"framed, five of nine issues",
         first_five,
         TestServer::Behaviour::Normal,
         0,
         TestServer::Encoding::None,
         first_five,
         "Issue BBB",
         {},
         {},
         "Download List 2 - Symbol:  FFF / Download List 3 - Symbol:  III / "},
    };
    for (const Case& c : cases) {
        GuardRun f;
        f.move_to(11);
        // The encoding and the rule differ between cases, but every case must end as a successful
        // run: the master file served is the one that is kept, in the local copy and in the Base
        // directory.
        f.serve("Masterfile2.csv", c.served);
        f.server.set_encoding(c.encoding);
        f.server.set_rule("/corvanefiles/data/Masterfile2.csv", {c.behaviour, 200, 0, c.cut_bytes});
        f.tp.dialogs.boxes.clear();
        // Only the refresh at the end of the run takes place, so a removal cannot reduce the
        // issues this run downloads.
        EXPECT_EQ(f.run_unattended(false), 0) << c.what;
        EXPECT_EQ(read_file(f.local_master()), c.local_master) << c.what;
        EXPECT_EQ(read_file(f.data_dir + "Base/Masterfile2.csv"), c.local_master) << c.what;
        const std::string bbb = std::string(c.bbb_name) + ",BBB";
        EXPECT_EQ(test::read_lines(f.list(1)),
                  list_file("eSignal", "1000", {"Issue AAA,AAA", bbb, "Issue CCC,CCC", "Issue DDD,DDD"}))
            << c.what;
        // EEE and BBB stay in list 2 in every case, in this order, so the expected list is built
        // from them and the rest.
        std::vector<std::string> list2{"Issue EEE,EEE", bbb};
        list2.insert(list2.end(), c.list2_rest.begin(), c.list2_rest.end());
        EXPECT_EQ(test::read_lines(f.list(2)), list_file("Yahoo", "0100", list2)) << c.what;
        EXPECT_EQ(test::read_lines(f.list(3)), list_file("eSignal", "0011", c.list3)) << c.what;
        // This looks at the first character of the text, so an empty string means that no removal
        // is expected: then there must be no box and no saved copy.
        if (*c.removed) {
            ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u) << c.what;
            EXPECT_TRUE(f.console_holds(c.removed)) << c.what;
        } else {
            EXPECT_TRUE(f.tp.dialogs.boxes.empty()) << c.what;
            EXPECT_FALSE(f.any_previous_list()) << c.what;
        }
    }
}

// The lines of the last run's record in the run history.
std::vector<std::string> last_run_lines(const Form1& form) {
    // The start of the newest record is the key to its lines. With no record the result is empty,
    // so a caller that counts lines gets zero and not a failed read.
    std::vector<RunRecord> records = read_run_history(form.RunHistoryPath());
    if (records.empty()) return {};
    return read_failure_lines(form.RunHistoryDirectory(), records.back().start);
}

// It counts lines and not occurrences: a line that holds the text twice still counts once.
std::size_t count_holding(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

// The same removal is run three ways, as the channels differ: a box needs a display, the console
// and the notification belong to unattended runs, and the run history gets it each time.
TEST(ListRemovals, IssueDroppedWithListsFourAndFiveMissingIsToldOnceOnEveryChannel) {
    const std::string text = "Due to an update in Corvane's Compilation List\r"
                             "the following symbols have been removed from your\r"
                             "download lists:\r"
                             "Download List 1 - Symbol:  BBB\r"
                             "Download List 2 - Symbol:  BBB\r";
    // This is the text of the box as one line: "CorvaneSync: Download Lists: " stands in front and
    // each carriage return has become " / ".
    const std::string line = "CorvaneSync: Download Lists: Due to an update in Corvane's Compilation List / "
                             "the following symbols have been removed from your / download lists: / "
                             "Download List 1 - Symbol:  BBB / Download List 2 - Symbol:  BBB / ";
    enum class Start { Window, UnattendedWithDisplay, UnattendedWithoutDisplay };
    const Start starts[] = {Start::Window, Start::UnattendedWithDisplay, Start::UnattendedWithoutDisplay};
    for (Start start : starts) {
        // The number stands for the start in failure messages: 0 is the window, 1 unattended with
        // a display, 2 unattended without one.
        const int n = static_cast<int>(start);
        GuardRun f;
        // A new installation: lists 4 and 5 were never saved.
        fs::remove(f.list(4));
        fs::remove(f.list(5));
        f.serve("Masterfile2.csv", master_lines({"AAA", "CCC", "DDD", "EEE", "FFF", "GGG", "HHH", "III"}));
        f.move_to(11);
        f.tp.dialogs.boxes.clear();
        f.tp.dialogs.shows_boxes = start != Start::UnattendedWithoutDisplay;
        if (start == Start::Window) {
            f.form->DownLoadButton_Click();
        } else {
            EXPECT_EQ(f.run_unattended(), 0) << n;
        }
        EXPECT_EQ(test::read_lines(f.list(1)),
                  list_file("eSignal", "1000", {"Issue AAA,AAA", "Issue CCC,CCC", "Issue DDD,DDD"}))
            << n;
        EXPECT_EQ(test::read_lines(f.list(2)), list_file("Yahoo", "0100", {"Issue EEE,EEE", "Issue FFF,FFF"}))
            << n;
        // Checking the lists must not create the missing ones as empty files.
        EXPECT_FALSE(fs::exists(f.list(4))) << n;
        EXPECT_FALSE(fs::exists(f.list(5))) << n;
        // The box in the window, and after an unattended run when there is a display.
        if (start == Start::UnattendedWithoutDisplay) {
            EXPECT_TRUE(f.tp.dialogs.boxes.empty());
        } else {
            ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u) << n;
            EXPECT_EQ(f.tp.dialogs.boxes[0].text.rfind(text, 0), 0u) << f.tp.dialogs.boxes[0].text;
            EXPECT_EQ(f.tp.dialogs.boxes[0].title, "CorvaneSync Download Lists");
        }
        // The run's record holds it once, as one line.
        EXPECT_EQ(count_holding(last_run_lines(*f.form), line), 1u) << n;
        if (start == Start::Window) {
            // The console was not cleared for this start, so this also shows that the first run of
            // the fixture wrote nothing there.
            EXPECT_TRUE(f.tp.console.lines.empty()) << n;
            EXPECT_TRUE(f.tp.notifier.sent.empty()) << n;
            continue;
        }
        // Standard error and the notification hold it once each; the run itself went well.
        EXPECT_EQ(count_holding(f.tp.console.lines, line), 1u) << n;
        // The shorter text is counted as well, so that a second message in other words, or one
        // line for each list, would be noticed.
        EXPECT_EQ(count_holding(f.tp.console.lines, "Symbol:  BBB"), 1u) << n;
        // Three files and not four: the refresh at the start removes BBB before the run begins, so
        // it is neither downloaded nor counted as failed.
        EXPECT_NE(f.tp.console.lines.back().find(": 3 files updated, 0 failed"), std::string::npos)
            << f.tp.console.lines.back();
        ASSERT_EQ(f.tp.notifier.sent.size(), 1u) << n;
        EXPECT_EQ(f.tp.notifier.sent[0].summary, "CorvaneSync unattended run");
        // The body begins with the same summary that ends the console output, then a new line,
        // then the removal message.
        EXPECT_EQ(f.tp.notifier.sent[0].body.rfind(f.tp.console.lines.back() + "\n" + line, 0), 0u)
            << f.tp.notifier.sent[0].body;
        EXPECT_EQ(count_holding({f.tp.notifier.sent[0].body}, "Symbol:  BBB / Download List 2"), 1u) << n;
    }
}

// A failed fetch must leave no Base file for the issue, since an empty one could be taken for a
// copy that is there. The cases cover a refused request, a missing file, a broken transfer and a
// refused login.
TEST(BaseCopies, FailedFetchLeavesNoEmptyBaseCopy) {
    struct Case {
        const char* what;
        std::function<void(GuardRun&)> fault;
    };
    const Case cases[] = {
        {"a full file answered with status 500, no Base copy yet",
         [](GuardRun& f) {
             // Without its Base copy the issue needs the full file, so the run is certain to meet
             // the rule set next.
             fs::remove(f.base("BBB"));
             f.server.set_rule(GuardRun::full_path("BBB"), {TestServer::Behaviour::Status, 500, 0});
         }},
        {"a full file answered with status 500 after an earlier failure left an empty copy",
         [](GuardRun& f) {
             // Here the empty file exists before the run. It must not count as a usable copy, and
             // it must be gone afterwards.
             write_raw(f.base("BBB"), "");
             f.server.set_rule(GuardRun::full_path("BBB"), {TestServer::Behaviour::Status, 500, 0});
         }},
        {"a full file the server does not have",
         [](GuardRun& f) {
             fs::remove(f.base("BBB"));
             f.server.remove(GuardRun::full_path("BBB"));
         }},
        {"a full file cut off",
         [](GuardRun& f) {
             fs::remove(f.base("BBB"));
             f.server.set_rule(GuardRun::full_path("BBB"), {TestServer::Behaviour::CutOff, 200, 0});
         }},
        {"a refused login on an installation without Base copies",
         [](GuardRun& f) {
             // The whole directory goes, because a refused login affects every file and none of
             // them may be left empty.
             fs::remove_all(f.data_dir + "Base");
             f.form->Password.set_text("not the password");
         }},
    };
    for (const Case& c : cases) {
        GuardRun f;
        f.move_to(11);
        c.fault(f);
        f.form->DownLoadButton_Click();
        // The number differs: one issue fails in most of the cases, while the refused login stops
        // them all.
        EXPECT_GT(f.form->Outcome.FilesFailed, 0) << c.what;
        EXPECT_FALSE(fs::exists(f.base("BBB"))) << c.what;
        // The system message file alone is kept empty on purpose, so that an old message is not
        // shown again.
        std::error_code ec;
        // The error code form is needed because the directory may not exist after a refused login.
        // The loop then has no entries, where the other form would throw.
        for (const auto& entry : fs::recursive_directory_iterator(f.data_dir + "Base", ec)) {
            if (entry.is_regular_file() && entry.path().filename() != "CVCSV_System.txt") {
                EXPECT_GT(entry.file_size(), 0u) << c.what << ": " << entry.path();
            }
        }
    }
}

// The local file ends on day 12 in each case, and the rebuilt one would end on day 5, 11 or 10.
// The issue must fail and keep its file, while the other three are updated as usual.
TEST(DataFileHistory, RebuiltFileThatWouldEndEarlierKeepsTheLocalFileAndFailsTheIssue) {
    struct Case {
        const char* what;
        std::function<void(GuardRun&)> fault;
        // The date of the last row of the rebuilt file as the failure text gives it; day 5 is
        // 20240105.
        const char* rebuilt_end;
    };
    const Case cases[] = {
        {"a full file that ends before the local file, fetched for a missing Base copy",
         [](GuardRun& f) {
             // The short file must be served after the move, which would otherwise replace it. It
             // ends on day 5 and the update rows begin on day 9, so they cannot be joined to it
             // and day 5 stays the end.
             f.move_to(11);
             fs::remove(f.base("BBB"));
             f.serve("BBBDaily-CompositeStats.csv", data_file(1, 5));
         },
         "20240105"},
        {"a full file that ends before the local file, fetched after no overlap",
         [](GuardRun& f) {
             // The update rows begin on day 18, so the files of the first run cannot be continued
             // and the full file is fetched. It ends on day 11, one day before the local file, and
             // the update rows do not reach it either.
             f.move_to(20);
             f.serve("BBBDaily-CompositeStats.csv", data_file(1, 11));
         },
         "20240111"},
        {"an update file holding only two of the issue's rows",
         [](GuardRun& f) {
             // The Base copy ends on day 10 and BBB's rows on days 9 and 10 overlap it, so joining
             // them works without complaint. The result still ends on day 10, two days short of
             // the local file.
             f.move_to(11);
             std::string update;
             for (const std::string& s : f.run_symbols)
                 update += s == "BBB" ? GuardRun::update_lines(s, 9, 10) : GuardRun::update_lines(s, 9, 13);
             f.serve("Update-Daily.csv", update);
         },
         "20240110"},
    };
    for (const Case& c : cases) {
        GuardRun f;
        const std::string before = read_file(f.local("BBB"));
        // The dates in the failure text depend on this end, so the case stops here if the first
        // run left something else.
        ASSERT_EQ(before, data_file(1, 12));
        c.fault(f);
        EXPECT_EQ(f.run_unattended(), Form1::kExitFilesFailed) << c.what;
        EXPECT_EQ(read_file(f.local("BBB")), before) << c.what;
        for (const char* s : {"AAA", "CCC", "DDD"})
            EXPECT_EQ(read_file(f.local(s)), data_file(1, f.day + 2)) << c.what << " " << s;
        ASSERT_EQ(f.form->Outcome.Failures.size(), 1u) << c.what;
        const std::string& failure = f.form->Outcome.Failures[0];
        EXPECT_NE(failure.find("BBB"), std::string::npos) << failure;
        EXPECT_NE(failure.find(std::string("would end with the row of ") + c.rebuilt_end +
                               ", before the row of 20240112 that the local data file ends with"),
                  std::string::npos)
            << failure;
        EXPECT_TRUE(f.console_holds("would end with the row of ")) << c.what;
        // The Base copy is dropped after the refusal. If it stayed, the next run would build on
        // the same short history and could fail again.
        EXPECT_FALSE(fs::exists(f.base("BBB"))) << c.what;

        // The next run fetches the full file afresh and brings the issue up to date.
        f.serve_day();
        EXPECT_EQ(f.run_unattended(), 0) << c.what;
        EXPECT_EQ(read_file(f.local("BBB")), data_file(1, f.day + 2)) << c.what;
    }
}

// The date of the last row stands at its beginning, so finding it means reading back over the
// whole row. A reader that takes only a short piece from the end of the file would miss it and
// could let the shorter file through.
TEST(DataFileHistory, LocalFileWhoseLastRowIsVeryLongIsComparedToo) {
    GuardRun f;
    std::string last = data_row(12);
    // The digits go in right after the comma, in front of 1204, so the row keeps its date and its
    // number of fields and only one field grows by 40000 characters.
    last.insert(last.find(",1204") + 1, std::string(40000, '7'));
    const std::string local = data_file(1, 11) + last + "\r\n";
    write_raw(f.local("BBB"), local);
    f.move_to(11);
    std::string update;
    // BBB's rows stop on day 10 while the local file ends on day 12, so the rebuilt file would be
    // refused if the long row is read rightly.
    for (const std::string& s : f.run_symbols)
        update += GuardRun::update_lines(s, 9, s == "BBB" ? 10 : 13);
    f.serve("Update-Daily.csv", update);
    EXPECT_EQ(f.run_unattended(), Form1::kExitFilesFailed);
    EXPECT_EQ(read_file(f.local("BBB")), local);
}

// This is the other side of the rule: a gap in the update is no reason to refuse a full file, as
// long as that file ends no earlier than the local one.
TEST(DataFileHistory, FullFileThatReachesFurtherWithoutOverlapBecomesTheLocalFile) {
    GuardRun f;
    f.move_to(20);
    // BBB gets no rows at all, so its new file can come only from the full file and ends on day
    // 20, while the other issues reach day 22.
    std::string update;
    for (const std::string& s : f.run_symbols)
        if (s != "BBB") update += GuardRun::update_lines(s, 18, 22);
    f.serve("Update-Daily.csv", update);
    EXPECT_EQ(f.run_unattended(), 0);
    EXPECT_EQ(read_file(f.local("BBB")), data_file(1, 20));
    EXPECT_EQ(f.form->Outcome.FilesUpdated, 4);
}

// The symbols come from a list on disk, so the master file check does not stop them before the
// download. They must be refused there, one by one, while AAA in the same list is still updated.
TEST(ServerText, SymbolsWithAnEscapeSequenceOrOnlyDotsAreRefusedAndShownEscaped) {
    GuardRun f;
    // On a terminal this sequence would set the window title. Printed, each control character must
    // appear as four visible characters, such as \x1b.
    const std::string escape = "E\x1b]0;owned\x07";
    write_file(f.list(1), list_file("eSignal", "1000", {"Escape," + escape, "Dot,.", "Issue AAA,AAA"}));
    f.move_to(11);
    // Without a display the removal message goes to standard error and the log too.
    f.tp.dialogs.shows_boxes = false;
    // The refresh at the start is left out because it would remove both symbols, which the master
    // file does not hold, before the run tried to download them.
    EXPECT_EQ(f.run_unattended(false), Form1::kExitFilesFailed);
    EXPECT_EQ(f.form->Outcome.FilesUpdated, 1);
    ASSERT_EQ(f.form->Outcome.Failures.size(), 2u);
    // Failures keep the order of the list, so the dot is the second one. It has no control
    // character and is shown as it is.
    EXPECT_NE(f.form->Outcome.Failures[1].find("SingleFileUpdate - . Error Number "), std::string::npos)
        << f.form->Outcome.Failures[1];
    EXPECT_TRUE(f.console_holds("SingleFileUpdate - E\\x1b]0;owned\\x07 Error Number "));
    EXPECT_TRUE(
        f.console_holds("Download List 1 - Symbol:  E\\x1b]0;owned\\x07 / Download List 1 - Symbol:  . /"));
    for (const std::string& line : f.tp.console.lines) {
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        EXPECT_EQ(line.find('\x07'), std::string::npos) << line;
    }
    const std::string log = read_file(f.form->LogFilePath());
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_NE(log.find("Downloading E\\x1b]0;owned\\x07 - Escape"), std::string::npos);
    // Neither name was asked of the server or given to a file.
    for (const std::string& request : f.server.requests()) {
        // A dot as symbol would give the name ".Daily-CompositeStats.csv", and the escape
        // character would appear as %1B in a request, so these two texts reveal either name.
        EXPECT_EQ(request.find("/corvanefiles/data/.Daily"), std::string::npos) << request;
        EXPECT_EQ(request.find("%1B"), std::string::npos) << request;
    }
    // The data directory name, the dot and ".csv" together give "..csv", the file that would
    // appear if the symbol were used.
    EXPECT_FALSE(fs::exists(f.data_dir + "Daily/..csv"));
    EXPECT_FALSE(fs::exists(f.data_dir + "Base/.Daily-CompositeStats.csv"));
}

// The check is called directly on two files, without a server or a run. No value means that the
// fetched file is accepted; otherwise the value is the reason.
TEST(MasterFileRefusal, EmptyLinesAtTheEndAreNoIssuesAndOthersAreRefused) {
    test::TempInstall install;
    const std::string fetched = install.path("fetched.csv");
    const std::string local = install.path("local.csv");
    write_raw(local, master_lines({"AAA", "BBB", "CCC", "DDD"}));
    // Two of four issues is exactly half and is accepted, as only fewer than half is refused. The
    // last line holds a blank and still counts as empty.
    write_raw(fetched, master_lines({"AAA", "BBB"}) + "\r\n \r\n");
    EXPECT_EQ(master_file_refusal(fetched, local), std::nullopt);
    // The same two issues with the empty line between them: it is refused because an issue follows
    // it.
    write_raw(fetched, "Issue AAA,AAA\r\n\r\nIssue BBB,BBB\r\n");
    EXPECT_EQ(master_file_refusal(fetched, local), std::optional<std::string>("line 2 is empty"));
    write_raw(fetched, "\r\n\r\n");
    EXPECT_EQ(master_file_refusal(fetched, local), std::optional<std::string>("it holds no issue"));
    // Without a local copy any plausible file is taken; a quoted name may hold a comma.
    write_raw(fetched, "\"Name, Inc.\",NAME\r\n");
    // One issue would be too few beside the four of the local file, so this is checked against a
    // file that does not exist. The comma inside the quotes does not split the name, which leaves
    // two fields.
    EXPECT_EQ(master_file_refusal(fetched, install.path("missing.csv")), std::nullopt);
    write_raw(fetched, "Issue AAA,\"AAA\"\r\n");
    // Quotes around a symbol are not taken off as they are around a name. The doubled quotes in
    // the text are the symbol's own inside those of the message.
    EXPECT_EQ(master_file_refusal(fetched, local),
              std::optional<std::string>("the symbol \"\"AAA\"\" on line 1 holds a double quote"));
}

} // namespace
} // namespace corvane
