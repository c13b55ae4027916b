// A converter batch as the program writes it, run by the real batch runner with the real PxFiles
// and Complete programs: paths with blanks and odd characters arrive whole, and the securities land
// in their MetaStock directories.
#include "platform/posix/posix_process_runner.h"
#include "tests/pxfiles/metastock_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace corvane::pxtest {
namespace {

namespace fs = std::filesystem;

// Builds a directory tree, writes three price files and a batch for them, lets the runner work
// through it, and reads the results with the tests' own reader. The file names hold characters
// that a shell would interpret, so a line handed on carelessly would fail to find its file.
TEST(PxFilesBatch, TheBatchRunnerConvertsEveryLineIntoItsDirectory) {
    TempDir root;
    const fs::path program = root.path() / "Feedlet";
    const fs::path daily = root.path() / "My MS" / "Daily", weekly = root.path() / "My MS" / "Weekly";
    for (const fs::path& dir : {program, daily, weekly, root.path() / "PX" / "Daily"})
        fs::create_directories(dir);
    // Both programs are copied without an extension, although the batch calls Complete.exe, so the
    // runner has to find the program from the Windows name.
    fs::copy_file(CORVANE_PXFILES_PROGRAM, program / "PxFiles");
    fs::copy_file(CORVANE_COMPLETE_PROGRAM, program / "Complete");

    struct Line {
        std::string file, symbol;
        char period;
        fs::path directory;
    };
    const Line lines[] = {
        {"PX/Daily/$COMPQ.csv", "$COMPQ", 'D', daily},
        {"PX/Daily/^DJI & co; $(x).csv", "^DJI", 'D', daily},
        {"PX/Daily/$COMPQ weekly.csv", "$COMPQ", 'W', weekly},
    };
    std::string batch;
    for (const Line& line : lines) {
        write_bytes(root / line.file, price_file_text(line.symbol, "Name of " + line.symbol, line.period,
                                                      make_lines(30, 20120102, line.period)));
        batch += "PxFiles -f \"" + (root / line.file) + "\" -r fileReplace -o \"" + line.directory.string() +
                 "\"\r\n";
    }
    batch += "Call Complete.exe\r\n";
    write_bytes(root / "MakePxFiles.bat", batch);

    PosixProcessRunner runner;
    const std::int64_t id = runner.start_batch(root / "MakePxFiles.bat", program.string());
    // The wait ends after 20 seconds, so a converter that hangs fails the test and does not block
    // it. The steady clock is not moved by changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (runner.is_running(id) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(runner.is_running(id));
    // Complete is called on the last line, so its file shows that the batch was worked through to
    // the end.
    EXPECT_EQ(read_bytes(root / "Complete.txt"), "1\r\n");

    const auto in_daily = read_directory(daily);
    // $COMPQ occurs in two of the three lines, but its weekly data must go to the other directory.
    ASSERT_EQ(in_daily.size(), 2u);
    EXPECT_EQ(in_daily[0].symbol, "$COMPQ");
    EXPECT_EQ(in_daily[1].symbol, "^DJI");
    EXPECT_EQ(in_daily[1].records.size(), 30u);
    const auto in_weekly = read_directory(weekly);
    ASSERT_EQ(in_weekly.size(), 1u);
    EXPECT_EQ(in_weekly[0].period, 'W');
}

} // namespace
} // namespace corvane::pxtest
