// The real PxFiles program on temporary files: its command line, its exit status and message for
// every kind of failure with the directory left byte-identical, and kills at any moment of a write.
#include "tests/pxfiles/metastock_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs the PxFiles executable as a child process and judges it by its exit status, its standard
// error and the files it leaves. start spawns it, finish waits and collects an Outcome, and run
// joins the two; the kill test calls them separately to send a signal in between. Populated
// supplies a directory already holding two securities, and snapshot comparisons before and after a
// run show what changed. Results are read back through read_directory, so the index and data files
// are checked against each other as well. The environment declared here is passed on to the child.
extern char** environ;

namespace corvane::pxtest {
namespace {

namespace fs = std::filesystem;

const std::string kHeading = "<ticker>,<name>,<per>,<date>,<open>,<high>,<low>,<close>,<vol>,<o/i>\r\n";

// Starts PxFiles with the arguments, its standard error going to a file.
pid_t start(const std::vector<std::string>& arguments, const std::string& error_file) {
    std::vector<std::string> words{"PxFiles"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer to the buffers of the strings in words, so words must be complete before
    // this loop: adding a word later could move the strings and leave argv dangling.
    for (std::string& w : words)
        argv.push_back(w.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC clears the messages of an earlier run, so a reused error file holds just those of
    // the current one.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int result = posix_spawn(&pid, CORVANE_PXFILES_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself. The file actions are released before the throw,
    // so they are freed on failure too.
    if (result != 0) throw std::runtime_error("cannot start PxFiles");
    return pid;
}

struct Outcome {
    int status = -1; // the exit status, -1 when killed
    std::string error;
};

Outcome finish(pid_t pid, const std::string& error_file) {
    int status = 0;
    // A signal can interrupt the wait before the child ends, in which case it is simply repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The error file is read after the wait, when the child can write no more. Exit statuses run
    // from 0 to 255, so -1 cannot be mistaken for one.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_bytes(error_file)};
}

// stderr.txt goes into the scratch directory beside the MetaStock directory, not into it, where it
// would turn up in the snapshots.
Outcome run(const std::vector<std::string>& arguments, const TempDir& scratch) {
    const std::string errors = scratch / "stderr.txt";
    return finish(start(arguments, errors), errors);
}

// The positions matter: the failure cases overwrite element 3, the mode, and element 5, the
// directory.
std::vector<std::string> convert(const std::string& price_file, const std::string& directory) {
    return {"-f", price_file, "-r", "fileReplace", "-o", directory};
}

// A MetaStock directory holding two securities, written by the program itself.
struct Populated {
    // Must be declared before ms, whose initializer uses it; members are initialized in the order
    // of declaration.
    TempDir scratch;
    std::string ms = scratch / "MS Daily";
    Populated() {
        fs::create_directory(ms);
        // $COMPQ goes in first and $SPX second, so they take the numbers 1 and 2, and a further
        // security would get F3.DAT.
        for (const char* symbol : {"$COMPQ", "$SPX"}) {
            write_bytes(scratch / "in.csv",
                        price_file_text(symbol, "Name", 'D', make_lines(20, 20200102, 1)));
            Outcome o = run(convert(scratch / "in.csv", ms), scratch);
            // A constructor cannot use gtest's ASSERT macros, which return from the function, so a
            // failed setup throws instead.
            if (o.status != 0) throw std::runtime_error("cannot populate: " + o.error);
        }
    }
};

TEST(PxFilesProgram, ConvertsAPriceFileAndSaysNothing) {
    Populated p;
    const auto lines = make_lines(100, 20120102, 5);
    write_bytes(p.scratch / "Dow, Inc.csv",
                price_file_text("^DJI", "\"Dow Jones, Industrials\"", 'W', lines));
    // The directory as the batch lines give it, without a trailing separator; and with one.
    for (const std::string& directory : {p.ms, p.ms + "/"}) {
        const Outcome o = run(convert(p.scratch / "Dow, Inc.csv", directory), p.scratch);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.error, "");
    }
    const auto read = read_directory(p.ms);
    // The same security was converted twice, yet three are expected: the second run replaces the
    // first one's entry rather than adding a fourth. The new one comes after the two of Populated.
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[2].symbol, "^DJI");
    EXPECT_EQ(read[2].name, "Dow Jones, Industrials");
    EXPECT_EQ(read[2].period, 'W');
    ASSERT_EQ(read[2].records.size(), lines.size());
    EXPECT_EQ(read[2].records.back().values[3], static_cast<float>(lines.back().values[3]));
}

TEST(PxFilesProgram, NamesGoIntoTheIndexFilesInTheReadersCodePageCutByCharacters) {
    TempDir scratch;
    const std::string ms = scratch / "MS";
    fs::create_directory(ms);
    // UTF-8 names with characters the code page has and lacks, and the field the program writes for
    // a name that begins with a double quote.
    write_bytes(scratch / "a.csv", price_file_text("\xC3\x85"
                                                   "BC",
                                                   "Soci\xC3\xA9t\xC3\xA9 G\xC3\xA9n\xC3\xA9rale "
                                                   "\xC5\x81\xC3\xB3"
                                                   "dz \xE2\x80\x94 Index",
                                                   'D', make_lines(5, 20200102, 1)));
    write_bytes(scratch / "q.csv",
                price_file_text("QF", "\"'Quoted Fund\"", 'D', make_lines(5, 20200102, 2)));
    for (const char* file : {"a.csv", "q.csv"}) {
        const Outcome o = run(convert(scratch / file, ms), scratch);
        EXPECT_EQ(o.status, 0) << file << ": " << o.error;
    }
    const auto read = read_directory(ms);
    ASSERT_EQ(read.size(), 2u);
    // The literal is split because B and C are hex digits and would otherwise be read as part of
    // the \xC5 escape. The same holds for "dz" in the names.
    EXPECT_EQ(read[0].symbol, "\xC5"
                              "BC");
    EXPECT_EQ(read[0].name, "Soci\xE9t\xE9 G\xE9n\xE9rale L\xF3"
                            "dz \x97 Index");
    EXPECT_EQ(read[1].name, "'Quoted Fund");
    // MASTER's short name holds the first 16 characters, each one byte: no character is cut in half.
    const std::string master = read_bytes(fs::path(ms) / "MASTER");
    // Makes sure the header and one full record are there, so the substr below, which reads bytes
    // 60 to 75, stays inside the file.
    ASSERT_GE(master.size(), 53u * 2);
    // "Société Générale" has 16 characters but takes 20 bytes in UTF-8, so cutting before the
    // conversion would have kept fewer of them.
    EXPECT_EQ(master.substr(53 + 7, 16), "Soci\xE9t\xE9 G\xE9n\xE9rale");
}

TEST(PxFilesProgram, EveryFailureIsOneLineAndLeavesTheDirectoryAsItWas) {
    const std::string good = "$COMPQ,Nasdaq,D, 20121102, 1, 2, 3, 4, 5, 6\r\n";
    std::string too_many = kHeading;
    // Only the dates of the generated lines are used. They are valid and ascending, so being one
    // line over the limit of 65500 is the sole thing wrong with this file.
    for (const PriceLine& line : make_lines(65501, 19000101, 1))
        too_many += "X,N,D, " + std::to_string(line.date) + ", 1, 1, 1, 1, 1, 1\r\n";
    struct Case {
        const char* what;
        std::string content; // the price file's content; empty for none
        std::string message; // a part of the message
        std::function<void(Populated&, std::vector<std::string>&)> setup;
    };
    const Case cases[] = {
        {"missing price file", "", "No such file", {}},
        {"empty price file", "", "the file is empty",
         [](Populated& p, auto&) { write_bytes(p.scratch / "price.csv", ""); }},
        {"missing heading", good, "heading", {}},
        {"other heading", "<ticker>,<name>,<per>,<date>\r\n" + good, "heading", {}},
        {"heading only", kHeading, "no price lines", {}},
        {"nine fields", kHeading + "$COMPQ,Nasdaq,D, 20121102, 1, 2, 3, 4, 5\r\n", "line 2: 9 fields", {}},
        {"invalid date", kHeading + "$COMPQ,Nasdaq,D, 20121301, 1, 2, 3, 4, 5, 6\r\n", "line 2: date", {}},
        {"date with letters",
         kHeading + "$COMPQ,Nasdaq,D, 2012110x, 1, 2, 3, 4, 5, 6\r\n",
         "line 2: date",
         {}},
        {"unsorted dates",
         kHeading + good + "$COMPQ,Nasdaq,D, 20121101, 1, 2, 3, 4, 5, 6\r\n",
         "out of order",
         {}},
        {"repeated date", kHeading + good + good, "line 3: date 20121102 is repeated", {}},
        {"period Q", kHeading + "$COMPQ,Nasdaq,Q, 20121102, 1, 2, 3, 4, 5, 6\r\n", "period", {}},
        {"another ticker",
         kHeading + good + "$SPX,Nasdaq,D, 20121105, 1, 2, 3, 4, 5, 6\r\n",
         "line 3: ticker",
         {}},
        {"ticker of 15 letters",
         kHeading + "ABCDEFGHIJKLMNO,N,D, 20121102, 1, 2, 3, 4, 5, 6\r\n",
         "longer than 14",
         {}},
        {"text for a number",
         kHeading + "$COMPQ,Nasdaq,D, 20121102, 1, abc, 3, 4, 5, 6\r\n",
         "high \"abc\"",
         {}},
        {"NaN", kHeading + "$COMPQ,Nasdaq,D, 20121102, 1, 2, nan, 4, 5, 6\r\n", "low \"nan\"", {}},
        {"beyond a float",
         kHeading + "$COMPQ,Nasdaq,D, 20121102, 1, 2, 3, 1E+39, 5, 6\r\n",
         "too large for MBF",
         {}},
        {"beyond MBF",
         kHeading + "$COMPQ,Nasdaq,D, 20121102, 1, 2, 3, 4, 1.8E+38, 6\r\n",
         "too large for MBF",
         {}},
        {"unclosed quote", kHeading + "$COMPQ,\"Nasdaq,D, 20121102, 1, 2, 3, 4, 5, 6\r\n", "quotation", {}},
        {"more than 65,500 lines", too_many, "more than 65500", {}},
        {"directory missing", kHeading + good, "No such file",
         [](Populated& p, std::vector<std::string>& args) { args[5] = p.scratch / "nowhere"; }},
        {"directory is a file", kHeading + good, "not a directory",
         [](Populated& p, std::vector<std::string>& args) { args[5] = p.ms + "/MASTER"; }},
        {"data file cannot be replaced", kHeading + "NEW,N,D, 20121102, 1, 2, 3, 4, 5, 6\r\n", "F3.DAT",
         [](Populated& p, auto&) {
             // The third security needs F3.DAT, and a file cannot be renamed over a directory.
             // This holds for the superuser too, unlike a missing permission.
             fs::create_directory(p.ms + "/F3.DAT");
             write_bytes(p.ms + "/F3.DAT/keep", "x");
         }},
        {"damaged MASTER", kHeading + good, "MASTER",
         [](Populated& p, auto&) {
             std::string master = read_bytes(p.ms + "/MASTER");
             // The header now claims five records while the file has room for two.
             master[0] = 5;
             write_bytes(p.ms + "/MASTER", master);
         }},
        {"wrong arguments", kHeading + good, "usage",
         [](Populated&, std::vector<std::string>& args) { args[3] = "fileAppend"; }},
        {"too few arguments", kHeading + good, "usage",
         [](Populated&, std::vector<std::string>& args) { args.pop_back(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own fresh directory, so damage done by one setup does not reach the
        // next.
        Populated p;
        std::vector<std::string> args = convert(p.scratch / "price.csv", p.ms);
        if (!c.content.empty()) write_bytes(p.scratch / "price.csv", c.content);
        if (c.setup) c.setup(p, args);
        // Taken after setup has run, so the changes it makes count as the state to be preserved.
        const auto before = snapshot(p.ms);
        const Outcome o = run(args, p.scratch);
        EXPECT_NE(o.status, 0);
        EXPECT_EQ(o.error.rfind("PxFiles: ", 0), 0u) << o.error;
        EXPECT_NE(o.error.find(c.message), std::string::npos) << o.error;
        // Needed before the next check: with an empty text, size() - 1 wraps around to npos, which
        // find also returns, and the comparison would pass.
        ASSERT_FALSE(o.error.empty());
        // The first line end is also the last character, so there is exactly one line and it is
        // terminated.
        EXPECT_EQ(o.error.find('\n'), o.error.size() - 1) << o.error; // one line
        // Covers new files as well as changed ones, so a leftover temporary file also fails the
        // case.
        EXPECT_EQ(snapshot(p.ms), before);
    }
    // Without write permission (which does not bind the superuser).
    if (::geteuid() != 0) {
        Populated p;
        write_bytes(p.scratch / "in.csv", kHeading + good);
        // Read and search permission stay, since snapshot needs both. The TempDir destructor gives
        // the owner's rights back before it deletes.
        fs::permissions(p.ms, fs::perms::owner_read | fs::perms::owner_exec);
        const auto before = snapshot(p.ms);
        const Outcome o = run(convert(p.scratch / "in.csv", p.ms), p.scratch);
        EXPECT_NE(o.status, 0);
        EXPECT_NE(o.error.find("cannot write"), std::string::npos) << o.error;
        EXPECT_EQ(snapshot(p.ms), before);
    }
}

// A kill at any moment leaves every file with its old or its new content and the directory
// readable; the next run completes the work and removes what the killed one left behind.
TEST(PxFilesProgram, KilledAtAnyMomentLeavesEachFileOldOrNew) {
    Populated p;
    // One security replaced (the longest file allowed), so that the write takes a while.
    write_bytes(p.scratch / "big.csv",
                price_file_text("$SPX", "Renamed", 'D', make_lines(65500, 19000101, 7)));
    const auto old_files = snapshot(p.ms);
    TempDir reference;
    // Without the recursive option copy takes the files directly inside the directory, which is
    // enough for this flat layout. The copy goes through one undisturbed conversion, which yields
    // both the expected final files and the time a full run takes.
    fs::copy(p.ms, reference.path() / "ms");
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run(convert(p.scratch / "big.csv", reference / "ms"), p.scratch).status, 0);
    const double full_run = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto new_files = snapshot(reference.path() / "ms");
    // If old and new were equal, the comparisons in the loop could not tell a finished run from
    // one that did nothing.
    ASSERT_NE(new_files, old_files);

    int killed = 0, killed_while_writing = 0, killed_between_renames = 0;
    for (int step = 0; step < 24; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Each step starts again from the old files, without anything the previous step left.
        fs::remove_all(p.ms);
        fs::create_directory(p.ms);
        for (const auto& [name, content] : old_files)
            write_bytes(p.ms + "/" + name, content);
        const std::string errors = p.scratch / "stderr.txt";
        const pid_t pid = start(convert(p.scratch / "big.csv", p.ms), errors);
        // The delay grows by a twentieth of a full run, from 0 at step 0 to 1.15 runs at step 23.
        // The late steps let the program finish in some cases; those are checked as well but not
        // counted as killed.
        std::this_thread::sleep_for(std::chrono::duration<double>(full_run * step / 20.0));
        ::kill(pid, SIGKILL);
        // The child is reaped here, after the signal. Until then its pid stays taken even if it
        // has already exited, so the kill cannot hit another process.
        const Outcome o = finish(pid, errors);
        const auto now = snapshot(p.ms);
        bool any_new = false, any_old = false, any_temporary = false;
        for (const auto& [name, content] : now) {
            if (name.rfind(".pxfiles-", 0) == 0) { // a temporary file of the killed run
                any_temporary = true;
                continue;
            }
            // count comes first because at() throws for a name that is missing from the map.
            const bool is_old = old_files.count(name) && old_files.at(name) == content;
            const bool is_new = new_files.count(name) && new_files.at(name) == content;
            EXPECT_TRUE(is_old || is_new) << name;
            // A file equal in both states, such as the data file of the security that is not
            // replaced, counts as neither; otherwise it would make every outcome look like a
            // mixture.
            any_old |= is_old && !is_new;
            any_new |= is_new && !is_old;
        }
        for (const auto& [name, content] : old_files)
            EXPECT_TRUE(now.count(name)) << name;
        // Between the renames the index may still give the old first and last dates.
        EXPECT_NO_THROW(read_directory(p.ms, /*check_dates=*/false));
        if (o.status == -1) {
            ++killed;
            killed_while_writing += any_temporary;
            // Old and new files side by side mean that the kill fell after the first rename and
            // before the last.
            killed_between_renames += any_new && any_old;
        }
        // The next run finishes the work.
        ASSERT_EQ(run(convert(p.scratch / "big.csv", p.ms), p.scratch).status, 0);
        // The snapshot would include leftover temporary files, so equality also proves that they
        // were removed.
        EXPECT_EQ(snapshot(p.ms), new_files);
    }
    // The kills fell before the end of the runs (the first one at once), some while files were written.
    EXPECT_GT(killed, 0);
    // How many kills land in each phase depends on the machine's timing, so these counts are
    // recorded in the test report rather than required.
    RecordProperty("killed", killed);
    RecordProperty("killed_while_writing", killed_while_writing);
    RecordProperty("killed_between_renames", killed_between_renames);
}

} // namespace
} // namespace corvane::pxtest
