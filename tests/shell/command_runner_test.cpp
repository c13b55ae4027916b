// The runner of outside programs: argument vectors without a shell, the input fed, both outputs
// read, the exit status, and outputs bounded with the cut told.
#include "platform/posix/posix_command_runner.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(CommandRunner, RunsWithoutAShellAndReadsStatusAndBothOutputs) {
    PosixCommandRunner runner;
    CommandResult run =
        runner.run({"sh", "-c", "cat; echo \"$1\" >&2; exit 3", "sh", "$(not run) 'x'"}, "fed\n");
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.output, "fed\n");
    EXPECT_EQ(run.errors, "$(not run) 'x'\n");
    EXPECT_FALSE(run.cut);
    EXPECT_FALSE(runner.run({"/nonexistent/program"}).started);
}

TEST(CommandRunner, OutputsAreKeptUpToTheLimitAndTheCutIsTold) {
    PosixCommandRunner runner;
    const std::string over = std::to_string(kCommandOutputLimit + 100000);
    CommandResult run = runner.run({"sh", "-c", "head -c " + over + " /dev/zero; head -c 10 /dev/zero >&2"});
    EXPECT_EQ(run.status, 0); // read to its end: the program is not stopped by a full pipe
    EXPECT_EQ(run.output.size(), kCommandOutputLimit);
    EXPECT_EQ(run.errors.size(), 10u);
    EXPECT_TRUE(run.cut);
    CommandResult exact = runner.run({"head", "-c", std::to_string(kCommandOutputLimit), "/dev/zero"});
    EXPECT_EQ(exact.output.size(), kCommandOutputLimit);
    EXPECT_FALSE(exact.cut);
}

} // namespace
} // namespace corvane
