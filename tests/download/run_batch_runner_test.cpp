// The converter batch runner: its reading of batch lines, and real batches run with real programs
// (a recording stand-in for the converter and the project's own end marker program).
#include "platform/common/batch_lines.h"
#include "platform/posix/posix_process_runner.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::read_lines;
using test::write_file;
using test::write_raw;

// Each table row gives one raw line and the command expected from it, with nullopt for a line that
// must be refused. Accepted program names match in any letter case, lose their .exe ending and
// come back in one fixed spelling. The converter needs exactly -f, -r fileReplace and -o in that
// order, with a path that is not empty after -f.
TEST(BatchLines, ReadsConverterAndEndMarkerLinesOnly) {
    struct Case {
        std::string line;
        std::optional<BatchCommand> command;
    };
    using Args = std::vector<std::string>;
    // The last row passes its length, 17 characters plus the NUL and the x, because a plain
    // literal would stop at the NUL and become the valid line "Call Complete.exe".
    const Case cases[] = {
        {"PxFiles -f \"/d/PX/Daily/$COMPQ.csv\" -r fileReplace -o \"/ms dir/Daily\"",
         BatchCommand{"PxFiles",
                      Args{"-f", "/d/PX/Daily/$COMPQ.csv", "-r", "fileReplace", "-o", "/ms dir/Daily"}}},
        {"pxfiles.EXE -f \"a;b & c | `id` $(x) 'q'\" -r fileReplace -o \"o\"\r",
         BatchCommand{"PxFiles", Args{"-f", "a;b & c | `id` $(x) 'q'", "-r", "fileReplace", "-o", "o"}}},
        {"  PxFiles\t-f  p   -r fileReplace -o d  ",
         BatchCommand{"PxFiles", Args{"-f", "p", "-r", "fileReplace", "-o", "d"}}},
        {"Call Complete.exe", BatchCommand{"Complete", {}}},
        {"  call   complete  \r", BatchCommand{"Complete", {}}},
        {"PxFiles -f \"unclosed -r fileReplace -o d", std::nullopt},
        {"PxFiles -f p -r fileReplace", std::nullopt},
        {"PxFiles -f p -r fileReplace -o d extra", std::nullopt},
        {"PxFiles -f \"\" -r fileReplace -o d", std::nullopt},
        {"PxFiles -f p -r other -o d", std::nullopt},
        {"Call Other.exe", std::nullopt},
        {"Complete.exe", std::nullopt},
        {"rm -rf /", std::nullopt},
        {"", std::nullopt},
        {std::string("Call Complete.exe\0x", 19), std::nullopt},
    };
    for (const Case& c : cases) {
        auto command = parse_batch_line(c.line);
        // A fatal check is needed here: if only the parser returned a command, the comparisons
        // below would dereference an empty c.command.
        ASSERT_EQ(command.has_value(), c.command.has_value()) << c.line;
        if (!command) continue;
        EXPECT_EQ(command->program, c.command->program) << c.line;
        EXPECT_EQ(command->arguments, c.command->arguments) << c.line;
    }
    // Quotes may open inside a word: a"b c"d joins to "ab cd". A bare pair of quotes still yields
    // an empty word, so later arguments keep their positions.
    EXPECT_EQ(split_batch_words("a\"b c\"d \"\" e"), (std::vector<std::string>{"ab cd", "", "e"}));
}

// A working directory holding a converter stand-in that records its arguments and its current
// directory, and the real end marker program; the batch files live in a list directory with a blank.
struct BatchFixture {
    // Must stay the first member, since work and lists are initialised from its root in
    // declaration order.
    test::TempInstall install;
    std::string work = install.root() + "Program/";
    std::string lists = install.root() + "Lists Dir/";
    PosixProcessRunner runner;

    BatchFixture(bool with_complete = true, bool with_converter = true) {
        fs::create_directories(work);
        fs::create_directories(lists);
        if (with_converter) {
            // One converter run with six arguments records nine lines: start, the directory, six
            // bracketed arguments and end. The brackets make the argument limits visible, and the
            // sleep between start and end gives overlapping runs time to mix their lines. The
            // relative argv.txt lands in work only if the runner sets the current directory.
            write_raw(work + "PxFiles", "#!/bin/sh\n"
                                        "echo start >> argv.txt\n"
                                        "pwd >> argv.txt\n"
                                        "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> argv.txt; done\n"
                                        "sleep 0.2\n"
                                        "echo end >> argv.txt\n");
            // A script without the execute permission could not be started as a program.
            fs::permissions(work + "PxFiles", fs::perms::owner_all);
        }
        if (with_complete) fs::copy_file(CORVANE_COMPLETE_PROGRAM, work + "Complete");
    }
    std::string marker() const { return lists + "Complete.txt"; }
    // Waits (in real time) until the runner has ended.
    bool wait_for(std::int64_t id) {
        // The limit makes a runner that hangs fail the test after 20 seconds instead of blocking
        // the whole suite. The steady clock keeps it free from changes of the system time.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (runner.is_running(id)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // An empty list means that the converter never ran, as its first action creates the file.
    std::vector<std::string> recorded() const {
        return fs::exists(work + "argv.txt") ? read_lines_lf(work + "argv.txt") : std::vector<std::string>{};
    }
    // Splits at line feeds only, so a carriage return would stay visible in the line. Text after
    // the last line feed is dropped: "a\nb" gives just "a".
    static std::vector<std::string> read_lines_lf(const std::string& path) {
        std::vector<std::string> lines;
        std::string content = read_file(path), line;
        for (char c : content) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }
};

TEST(BatchRunner, RunsTheLinesOneAfterTheOtherWithLiteralArgumentsAndSetsTheMarker) {
    BatchFixture f;
    // If a shell read this path, its touch commands would create pwned or pwned2, which the checks
    // at the end look for.
    const std::string odd = f.install.root() + "PX/Daily/^DJI;touch pwned & echo `id` | $(touch pwned2).csv";
    // The bare touch line is no accepted command; the runner has to pass over it and still run the
    // lines after it.
    write_file(f.lists + "MakePxFiles.bat",
               {"PxFiles -f \"" + f.install.root() + "PX/Daily/$COMPQ.csv\" -r fileReplace -o \"" +
                    f.install.root() + "My MS/Daily\"",
                "touch pwned",
                "PxFiles -f \"" + odd + "\" -r fileReplace -o \"" + f.install.root() + "M S/Weekly\"",
                "Call Complete.exe"});
    auto id = f.runner.start_batch(f.lists + "MakePxFiles.bat", f.work);
    // The program does not wait for the batch.
    EXPECT_TRUE(f.runner.is_running(id));
    // The two converter runs before Complete sleep 0.2 seconds each, so the marker cannot be there
    // this early.
    EXPECT_FALSE(fs::exists(f.marker()));
    ASSERT_TRUE(f.wait_for(id));
    EXPECT_FALSE(f.runner.is_running(id));

    // The script's pwd prints no trailing slash while work ends in one; parent_path removes it.
    std::string work_dir = fs::path(f.work).lexically_normal().parent_path().string();
    // Two unbroken blocks of nine lines show that the second run began only after the first had
    // ended.
    EXPECT_EQ(f.recorded(), (std::vector<std::string>{
                                "start", work_dir, "[-f]", "[" + f.install.root() + "PX/Daily/$COMPQ.csv]",
                                "[-r]", "[fileReplace]", "[-o]", "[" + f.install.root() + "My MS/Daily]",
                                "end", "start", work_dir, "[-f]", "[" + odd + "]", "[-r]", "[fileReplace]",
                                "[-o]", "[" + f.install.root() + "M S/Weekly]", "end"}));
    // Nothing was handed to a shell.
    EXPECT_FALSE(fs::exists(f.work + "pwned"));
    EXPECT_FALSE(fs::exists(f.work + "pwned2"));
    EXPECT_FALSE(fs::exists(f.lists + "pwned"));
    // Complete ran last and wrote the marker beside the batch file.
    EXPECT_EQ(read_file(f.marker()), "1\r\n");
}

TEST(BatchRunner, MissingProgramsArePassedOverAndTheRunnerEnds) {
    {
        BatchFixture f(/*with_complete=*/false);
        write_file(f.lists + "MakeEqWtPxFiles.bat",
                   {"PxFiles -f \"p.csv\" -r fileReplace -o \"out\"", "Call Complete.exe"});
        auto id = f.runner.start_batch(f.lists + "MakeEqWtPxFiles.bat", f.work);
        ASSERT_TRUE(f.wait_for(id));
        // Nine lines are one full converter run, so the absent Complete did not disturb the line
        // before it.
        EXPECT_EQ(f.recorded().size(), 9u);
        EXPECT_FALSE(fs::exists(f.marker()));
    }
    {
        BatchFixture f(/*with_complete=*/true, /*with_converter=*/false);
        write_file(f.lists + "MakeFile1PxFiles.bat",
                   {"PxFiles -f \"p.csv\" -r fileReplace -o \"out\"", "Call Complete.exe"});
        auto id = f.runner.start_batch(f.lists + "MakeFile1PxFiles.bat", f.work);
        ASSERT_TRUE(f.wait_for(id));
        EXPECT_EQ(read_file(f.marker()), "1\r\n");
    }
}

TEST(BatchRunner, ConverterStageRunsRealBatchesOneAtATime) {
    BatchFixture f;
    test::TestPlatform tp;
    // Only the process runner is the real one; the other services come from the test platform.
    Platform platform{tp.dialogs, tp.events, tp.clock, tp.formats, tp.secrets,
                      tp.http,    f.runner,  tp.urls,  tp.ending, tp.console, tp.lock};
    Form1 form(platform, f.work);
    form.ProgramDirectory = f.work;
    form.PathToLists.set_text(f.lists);
    form.GenerateLogFile.set_value(1);
    form.OHLCVV.set_value(1);
    form.UserDefFile1.set_value(1);
    write_file(f.lists + "MakePxFiles.bat", {"PxFiles -f \"first.csv\" -r fileReplace -o \"ms/Daily\""});
    write_file(f.lists + "MakeFile1PxFiles.bat",
               {"PxFiles -f \"second.csv\" -r fileReplace -o \"ms/PxFile1/Daily\""});
    // The window's waits take real time here, as they do for the user.
    tp.events.on_events = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    // No wait_for follows, so this call must return only after both batches have ended.
    form.RunConverterBatches();
    auto recorded = f.recorded();
    ASSERT_EQ(recorded.size(), 18u);
    // Each run takes nine entries with its file at offset 3, so the second file is at 9 + 3 = 12.
    EXPECT_EQ(recorded[3], "[first.csv]");
    EXPECT_EQ(recorded[8], "end");
    EXPECT_EQ(recorded[12], "[second.csv]");
    // Neither batch calls Complete, so the marker is never set to 1; the stage has to notice the
    // end of a batch without it.
    EXPECT_EQ(read_lines(f.marker()), std::vector<std::string>{"0"});
    for (const std::string& line : read_lines(form.LogFilePath()))
        EXPECT_EQ(line.find("WaitForConverter"), std::string::npos) << line;
}

TEST(BatchRunner, ReportsEachLinesExitStatusAndFirstMessageLine) {
    BatchFixture f(/*with_complete=*/true, /*with_converter=*/false);
    // A converter that fails for files named bad*, with a message of many lines on standard error.
    write_raw(f.work + "PxFiles",
              "#!/bin/sh\n"
              "case \"$2\" in bad*) printf '\\nPxFiles: %s is damaged\\r\\nsecond\\n' \"$2\" >&2;"
              " i=0; while [ $i -lt 3000 ]; do echo more of it >&2; i=$((i+1)); done; exit 3 ;; esac\n"
              "case \"$2\" in killed*) kill -9 $$ ;; esac\n");
    fs::permissions(f.work + "PxFiles", fs::perms::owner_all);
    write_file(f.lists + "MakePxFiles.bat",
               {"PxFiles -f \"good.csv\" -r fileReplace -o \"o\"",
                "PxFiles -f \"bad.csv\" -r fileReplace -o \"o\"",
                "PxFiles -f \"killed.csv\" -r fileReplace -o \"o\"", "Call Complete.exe"});
    auto id = f.runner.start_batch(f.lists + "MakePxFiles.bat", f.work);
    ASSERT_TRUE(f.wait_for(id));
    // Read after the runner has ended, so that every line already has its final outcome.
    const std::vector<BatchLineOutcome> lines = f.runner.batch_lines(id);
    ASSERT_EQ(lines.size(), 4u);
    // Index 0 is the -f switch and index 1 the file name, which the script sees as $2.
    EXPECT_EQ(lines[0].arguments[1], "good.csv");
    for (const BatchLineOutcome& line : lines)
        EXPECT_TRUE(line.finished) << line.program;
    EXPECT_EQ(lines[0].status, 0);
    EXPECT_EQ(lines[0].message, "");
    // A failing line does not stop the batch: the lines after it still run and report their own
    // status.
    EXPECT_EQ(lines[1].status, 3);
    // The error output starts with an empty line and ends this one with a carriage return; the
    // message leaves out both, and all that follows.
    EXPECT_EQ(lines[1].message, "PxFiles: bad.csv is damaged");
    // The script kills itself with signal 9, which is reported in the shell's way as 128 + 9 =
    // 137.
    EXPECT_EQ(lines[2].status, 128 + 9);
    EXPECT_EQ(lines[3].program, "Complete");
    EXPECT_EQ(lines[3].status, 0);
    EXPECT_EQ(read_file(f.marker()), "1\r\n");
}

TEST(BatchRunner, MissingBatchFileRaisesFileNotFound) {
    BatchFixture f;
    try {
        f.runner.start_batch(f.lists + "MakeFile3PxFiles.bat", f.work);
        // Reached only when start_batch throws nothing; without it the test would pass silently.
        FAIL() << "started a missing batch";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), err::FileNotFound);
    }
}

TEST(CompleteProgram, WritesTheMarkerInTheCurrentDirectoryByDefault) {
    BatchFixture f(/*with_complete=*/true, /*with_converter=*/false);
    // Starting from 0 proves that the program replaced the content, not merely that a file exists.
    write_file(f.lists + "Complete.txt", {"0"});
    // Without an argument: Complete.txt of the current directory.
    std::string command = "cd '" + f.lists + "' && '" + f.work + "Complete'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file(f.lists + "Complete.txt"), "1\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(f.lists), {}), 1); // no temporary file left behind
}

} // namespace
} // namespace corvane
