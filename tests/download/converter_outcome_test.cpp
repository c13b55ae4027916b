// What the conversion stage learns of each converter line: the real batch runner with the real
// PxFiles and Complete programs, a damaged MetaStock index file and a price file the converter
// refuses, each failure named and counted while the MetaStock directory stays as it was.
#include "platform/posix/posix_process_runner.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using test::write_raw;

std::map<std::string, std::string> files_in(const std::string& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = read_file(entry.path().string());
    return files;
}

std::string price_file(const std::string& symbol, const std::string& tail = "") {
    std::string text = "<ticker>,<name>,<per>,<date>,<open>,<high>,<low>,<close>,<vol>,<o/i>\r\n";
    for (int day = 2; day <= 6; ++day)
        text += symbol + ",Name of " + symbol + ",D, 2024010" + std::to_string(day) +
                ", 10, 12, 9, 11, 1000, 0\r\n";
    return text + tail;
}

struct RealConverter {
    test::TempInstall install;
    std::string work = install.root() + "Feedlet/";
    std::string lists = install.root() + "Lists/";
    std::string ms = install.root() + "MS/";
    PosixProcessRunner runner;
    test::TestPlatform tp;
    Platform platform{tp.dialogs, tp.events, tp.clock,  tp.formats, tp.secrets, tp.http,
                      runner,     tp.urls,   tp.ending, tp.console, tp.lock};
    Form1 form{platform, work};

    RealConverter() {
        for (const std::string& dir : {work, lists, ms + "Daily", ms + "Weekly", install.root() + "PX"})
            fs::create_directories(dir);
        fs::copy_file(CORVANE_PXFILES_PROGRAM, work + "PxFiles");
        fs::copy_file(CORVANE_COMPLETE_PROGRAM, work + "Complete");
        form.ProgramDirectory = work;
        form.PathToLists.set_text(lists);
        form.GenerateLogFile.set_value(1);
        form.OHLCVV.set_value(1);
        form.ConverterTimeLimitSeconds = 1e9;
        form.RunListNumber = 1; // unattended: failures go to standard error too
        // The window's waits take real time here, as they do for the user.
        tp.events.on_events = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
    }
    std::string line(const std::string& file, const std::string& period) const {
        return "PxFiles -f \"" + install.root() + "PX/" + file + "\" -r fileReplace -o \"" + ms + period +
               "\"";
    }
};

TEST(ConverterOutcome, AFailedLineIsNamedCountedAndLeavesItsDirectoryAsItWas) {
    RealConverter f;
    write_raw(f.install.root() + "PX/AAA.csv", price_file("AAA"));
    write_raw(f.install.root() + "PX/BBB.csv", price_file("BBB"));
    // A price file with a date out of order: the converter refuses that security.
    write_raw(f.install.root() + "PX/CCC.csv",
              price_file("CCC", "CCC,Name of CCC,D, 20230101, 1, 1, 1, 1, 1, 0\r\n"));
    // A first batch gives the Weekly directory its securities; then its MASTER is damaged.
    write_file(f.lists + "MakePxFiles.bat", {f.line("AAA.csv", "Weekly")});
    f.form.RunConverterBatches();
    ASSERT_EQ(f.form.Outcome.Counts.ConversionsFailed, 0)
        << (f.form.Outcome.Failures.empty() ? "" : f.form.Outcome.Failures[0]);
    ASSERT_TRUE(fs::exists(f.ms + "Weekly/MASTER"));
    std::string master = read_file(f.ms + "Weekly/MASTER");
    master.resize(master.size() - 7);
    write_raw(f.ms + "Weekly/MASTER", master);
    const auto weekly = files_in(f.ms + "Weekly");

    write_file(f.lists + "MakePxFiles.bat",
               {f.line("BBB.csv", "Weekly"), f.line("CCC.csv", "Daily"), f.line("AAA.csv", "Daily")});
    f.form.RunConverterBatches();

    EXPECT_EQ(f.form.Outcome.Counts.ConversionsFailed, 2);
    EXPECT_EQ(f.form.Outcome.FilesFailed, 2);
    ASSERT_EQ(f.form.Outcome.Failures.size(), 2u);
    // Each failure names its line's price file and directory and carries the converter's message.
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string& failure = f.form.Outcome.Failures[i];
        EXPECT_NE(failure.find("PxFiles Error #  1 - PxFiles: "), std::string::npos) << failure;
        EXPECT_NE(failure.find(i == 0 ? "BBB.csv" : "CCC.csv"), std::string::npos) << failure;
        EXPECT_NE(failure.find(f.ms + (i == 0 ? "Weekly" : "Daily")), std::string::npos) << failure;
    }
    EXPECT_EQ(f.form.CompletionDetails(), std::vector<std::string>{"2 MetaStock conversions failed."});
    // On standard error and in the log as well.
    ASSERT_EQ(f.tp.console.lines.size(), 2u);
    EXPECT_NE(f.tp.console.lines[1].find("CCC.csv"), std::string::npos);
    EXPECT_NE(read_file(f.form.LogFilePath()).find("PxFiles Error #  1"), std::string::npos);
    // The damaged directory is byte-identical; the good line still converted.
    EXPECT_EQ(files_in(f.ms + "Weekly"), weekly);
    EXPECT_TRUE(fs::exists(f.ms + "Daily/MASTER"));
    EXPECT_EQ(test::read_lines(f.lists + "Complete.txt"), std::vector<std::string>{"0"});
}

} // namespace
} // namespace corvane
