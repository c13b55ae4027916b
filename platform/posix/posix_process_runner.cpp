// Running converter batch files with posix_spawn.
#include "platform/posix/posix_process_runner.h"

#include "app/app_error.h"
#include "platform/posix/batch_lines.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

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

    pid_t runner = ::fork();
    if (runner < 0)
        throw AppError(err::InvalidCall, "Cannot start " + batch_file + ": " + std::strerror(errno));
    if (runner == 0) {
        // The child: only system calls from here on.
        if (::chdir(directory_text.c_str()) != 0) ::_exit(127);
        for (PreparedCommand& command : commands) {
            pid_t pid = 0;
            if (::posix_spawn(&pid, command.path.c_str(), &setup.actions, &setup.attributes,
                              command.argv.data(), environ) != 0)
                continue; // a missing program is passed over, as a batch line that fails
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        ::_exit(0);
    }
    return runner;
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
