// Ending a converter batch that overran: the real batch runner with converters that sleep, and the
// converter stage that ends such a batch at its time limit before the next one starts.
#include "platform/posix/posix_process_runner.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <thread>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using test::write_raw;

// The processes of a process group that have not ended (zombies left out), read from /proc.
std::vector<int> live_members(int group) {
    std::vector<int> members;
    DIR* proc = ::opendir("/proc");
    if (!proc) return members;
    while (const dirent* entry = ::readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        // A process that ends while its file is read fails the read (ESRCH): it is no member then.
        std::string content;
        try {
            std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
            content.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
        } catch (const std::exception&) {
            continue;
        }
        // pid (comm) state ppid pgrp ...; the command name may hold blanks and parentheses.
        const std::size_t close = content.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0, pgrp = 0;
        if (std::sscanf(content.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) continue;
        if (pgrp == group && state != 'Z') members.push_back(pid);
    }
    ::closedir(proc);
    return members;
}

// Waits in real time for a condition, for up to the given time.
template <typename Condition> bool eventually(Condition condition, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A program directory whose converter stand-in notes the price file it was given and its process
// id, then sleeps far longer than any test waits; the real end marker program beside it.
struct SleepingConverter {
    test::TempInstall install;
    std::string work = install.root() + "Program/";
    std::string lists = install.root() + "Lists/";
    PosixProcessRunner runner;

    explicit SleepingConverter(const std::string& before_sleep = "") {
        fs::create_directories(work);
        fs::create_directories(lists);
        write_raw(work + "PxFiles", "#!/bin/sh\n" + before_sleep +
                                        "echo \"$2 $$\" >> started.txt\n"
                                        "case \"$2\" in slow*) sleep 60 ;; esac\n"
                                        "echo \"$2\" >> finished.txt\n");
        fs::permissions(work + "PxFiles", fs::perms::owner_all);
        fs::copy_file(CORVANE_COMPLETE_PROGRAM, work + "Complete");
    }
    std::string started() const {
        return fs::exists(work + "started.txt") ? read_file(work + "started.txt") : "";
    }
    std::string finished() const {
        return fs::exists(work + "finished.txt") ? read_file(work + "finished.txt") : "";
    }
    // The process id the converter noted for the price file.
    int converter_pid(const std::string& price_file) const {
        const std::string text = started();
        const std::size_t at = text.find(price_file + " ");
        return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + price_file.size() + 1);
    }
};

TEST(EndBatch, EndsTheRunnerAndEverythingItStarted) {
    struct Case {
        const char* what;
        const char* before_sleep;
        double longest_seconds;
    };
    const Case cases[] = {
        {"a converter that ends on SIGTERM", "", 1.5},
        {"a converter that ignores SIGTERM", "trap '' TERM\n", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SleepingConverter f(c.before_sleep);
        write_file(f.lists + "MakePxFiles.bat",
                   {"PxFiles -f \"slow.csv\" -r fileReplace -o \"ms/Daily\"",
                    "PxFiles -f \"after.csv\" -r fileReplace -o \"ms/Daily\"", "Call Complete.exe"});
        const std::int64_t id = f.runner.start_batch(f.lists + "MakePxFiles.bat", f.work);
        // The converter and the sleep it started both run in the batch's group.
        ASSERT_TRUE(
            eventually([&] { return f.converter_pid("slow.csv") != 0 && live_members(id).size() >= 3; }));
        const auto start = std::chrono::steady_clock::now();
        f.runner.end_batch(id);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(live_members(static_cast<int>(id)).empty());
        EXPECT_FALSE(f.runner.is_running(id));
        EXPECT_LT(took, c.longest_seconds);
        // The lines after the ended one never ran.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(f.started().find("after.csv"), std::string::npos);
        EXPECT_EQ(f.finished(), "");
        EXPECT_FALSE(fs::exists(f.lists + "Complete.txt"));
        // The line that was cut off did not finish, whatever status its program ended with, and the
        // lines after it were never reached.
        const std::vector<BatchLineOutcome> lines = f.runner.batch_lines(id);
        ASSERT_EQ(lines.size(), 3u);
        for (const BatchLineOutcome& line : lines)
            EXPECT_FALSE(line.finished) << "a line finished with status " << line.status;
        // Ending it again does nothing.
        f.runner.end_batch(id);
    }
}

TEST(EndBatch, ConverterStageEndsAnOverrunningBatchBeforeTheNextStarts) {
    SleepingConverter f;
    test::TestPlatform tp;
    Platform platform{tp.dialogs, tp.events, tp.clock, tp.formats, tp.secrets,
                      tp.http,    f.runner,  tp.urls,  tp.ending, tp.console, tp.lock};
    Form1 form(platform, f.work);
    form.ProgramDirectory = f.work;
    form.PathToLists.set_text(f.lists);
    form.GenerateLogFile.set_value(1);
    form.OHLCVV.set_value(1);
    form.UserDefFile1.set_value(1);
    form.ConverterTimeLimitSeconds = 2;
    write_file(f.lists + "MakePxFiles.bat", {"PxFiles -f \"slow.csv\" -r fileReplace -o \"ms/Daily\""});
    write_file(f.lists + "MakeFile1PxFiles.bat",
               {"PxFiles -f \"quick.csv\" -r fileReplace -o \"ms/PxFile1/Daily\""});
    // The scripted clock reaches the time limit only once the slow converter really runs.
    int slow_pid = 0;
    tp.events.on_events = [&] {
        if (!slow_pid) eventually([&] { return (slow_pid = f.converter_pid("slow.csv")) != 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    form.RunConverterBatches();
    ASSERT_NE(slow_pid, 0);
    // The slow converter was ended (it is gone, not merely a zombie) and the quick one ran after it.
    EXPECT_NE(::kill(slow_pid, 0), 0);
    EXPECT_EQ(f.finished(), "quick.csv\n");
    EXPECT_NE(f.converter_pid("quick.csv"), 0);
    EXPECT_EQ(test::read_lines(f.lists + "Complete.txt"), std::vector<std::string>{"0"});
    int limit_lines = 0;
    for (const std::string& line : test::read_lines(form.LogFilePath()))
        if (line.find("WaitForConverter - no end reported after 2 seconds; going on with the next batch") !=
            std::string::npos)
            ++limit_lines;
    EXPECT_EQ(limit_lines, 1);
    // The line cut off at the time limit is a failed conversion; the quick one is not.
    EXPECT_EQ(form.Outcome.Counts.ConversionsFailed, 1);
    ASSERT_EQ(form.Outcome.Failures.size(), 1u);
    EXPECT_NE(form.Outcome.Failures[0].find("slow.csv - ms/Daily"), std::string::npos)
        << form.Outcome.Failures[0];
}

} // namespace
} // namespace corvane
