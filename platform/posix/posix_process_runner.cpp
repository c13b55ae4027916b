// Running converter batch files with posix_spawn.
#include "platform/posix/posix_process_runner.h"

#include "app/app_error.h"
#include "platform/posix/batch_lines.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

extern char** environ;

namespace corvane {

namespace fs = std::filesystem;

namespace {

struct PreparedCommand {
    std::string path;
    std::vector<std::string> words; // argv, the program name first
    std::vector<char*> argv;
};

std::string read_batch_file(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw AppError(err::FileNotFound, "File not found: " + path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw AppError(err::PathFileAccess, "Path/File access error: cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Everything the child needs is built here, before the fork, so that the child itself only spawns
// and waits.
class SpawnSetup {
  public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

} // namespace

std::int64_t PosixProcessRunner::start_batch(const std::string& batch_file,
                                             const std::string& working_directory) {
    const std::string content = read_batch_file(batch_file);
    std::error_code ec;
    const fs::path directory =
        fs::absolute(working_directory.empty() ? fs::path(".") : fs::path(working_directory), ec);
    const fs::path marker = fs::absolute(batch_file, ec).parent_path() / "Complete.txt";

    std::vector<PreparedCommand> commands;
    std::istringstream lines(content);
    for (std::string line; std::getline(lines, line);) {
        auto command = parse_batch_line(line);
        if (!command) continue;
        PreparedCommand prepared;
        prepared.path = (directory / command->program).string();
        prepared.words.push_back(command->program);
        for (std::string& argument : command->arguments)
            prepared.words.push_back(std::move(argument));
        if (command->program == "Complete") prepared.words.push_back(marker.string());
        commands.push_back(std::move(prepared));
    }
    for (PreparedCommand& command : commands) {
        for (std::string& word : command.words)
            command.argv.push_back(word.data());
        command.argv.push_back(nullptr);
    }
    SpawnSetup setup;
    const std::string directory_text = directory.string();

    // SIGTERM stays blocked in the child from its first instruction on, so that it can end its
    // lines before it ends itself (see end_batch).
    sigset_t terminate, previous;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminate, &previous);
    pid_t runner = ::fork();
    if (runner < 0) {
        const int error = errno;
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw AppError(err::InvalidCall, "Cannot start " + batch_file + ": " + std::strerror(error));
    }
    if (runner == 0) {
        // The child: only system calls from here on. It leads a process group of its own, which
        // the programs it starts inherit, and adopts their orphans, so that ending the group ends
        // everything the batch started and nothing is left unreaped.
        ::setpgid(0, 0);
        ::sigprocmask(SIG_SETMASK, &terminate, nullptr);
#ifdef __linux__
        ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
#endif
        if (::chdir(directory_text.c_str()) != 0) ::_exit(127);
        for (PreparedCommand& command : commands) {
            sigset_t pending;
            if (::sigpending(&pending) == 0 && sigismember(&pending, SIGTERM)) break;
            pid_t pid = 0;
            if (::posix_spawn(&pid, command.path.c_str(), &setup.actions, &setup.attributes,
                              command.argv.data(), environ) != 0)
                continue; // a missing program is passed over, as a batch line that fails
            // The line is done when its program and everything it left behind have ended.
            int status = 0;
            while (::waitpid(-1, &status, 0) >= 0 || errno == EINTR) {
            }
        }
        ::_exit(0);
    }
    // Set here as well, so that the group exists as soon as start_batch returns.
    ::setpgid(runner, runner);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return runner;
}

namespace {

// Waits until the runner has been reaped and no process of its group is left, for up to the time.
bool group_gone_within(pid_t group, bool& reaped, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        if (!reaped && ::waitpid(group, &status, WNOHANG) == group) reaped = true;
        if (reaped && ::kill(-group, 0) != 0 && errno == ESRCH) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

void PosixProcessRunner::end_batch(std::int64_t id) {
    // A runner already reaped is not signalled: its number may belong to another process by now.
    if (m_ended.count(id)) return;
    const pid_t group = static_cast<pid_t>(id);
    bool reaped = false;
    ::kill(-group, SIGTERM);
    if (!group_gone_within(group, reaped, 2.0)) {
        ::kill(-group, SIGKILL);
        group_gone_within(group, reaped, 2.0);
    }
    int status = 0;
    while (!reaped && ::waitpid(group, &status, 0) < 0 && errno == EINTR) {
    }
    m_ended.insert(id);
}

bool PosixProcessRunner::is_running(std::int64_t id) {
    if (m_ended.count(id)) return false;
    int status = 0;
    pid_t result = ::waitpid(static_cast<pid_t>(id), &status, WNOHANG);
    if (result == 0) return true;
    if (result < 0 && errno == EINTR) return true;
    m_ended.insert(id);
    return false;
}

} // namespace corvane
