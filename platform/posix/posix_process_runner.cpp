// Running converter batch files with posix_spawn.
#include "platform/posix/posix_process_runner.h"

#include "base/app_error.h"
#include "base/utf8_path.h"
#include "platform/files.h"
#include "platform/common/batch_lines.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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
    if (!fs::is_regular_file(path_of(path), ec)) throw AppError(err::FileNotFound, "File not found: " + path);
    std::string content;
    files::Error error;
    if (!files::read_whole_file(path, content, error))
        throw AppError(err::PathFileAccess, "Path/File access error: cannot read " + path);
    return content;
}

// Everything the child needs is built here, before the fork, so that the child itself only spawns
// and waits.
class SpawnSetup {
  public:
    // error_fd: the descriptor that becomes each program's standard error.
    explicit SpawnSetup(int error_fd) {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, error_fd, STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, error_fd);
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

// A report of one finished line, as the child writes it into the report pipe in one write (well
// under the size the system writes in one piece): the line's index, its status, the length of its
// message, then the message.
constexpr std::size_t kReportHeader = 12;
constexpr std::size_t kMaxMessage = 300;

void put_u32(char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t get_u32(const char* at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    return value;
}

// In the child: reads the line's standard error to its end, keeping the first line that is not
// empty (cut to kMaxMessage), and returns that line's length.
std::size_t read_first_line(int fd, char* first) {
    std::size_t used = 0;
    bool done = false;
    char block[4096];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n && !done; ++i) {
            const char c = block[i];
            if (c == '\n') {
                done = used > 0;
            } else if (c != '\r' && used < kMaxMessage) {
                first[used++] = c;
            }
        }
    }
    return used;
}

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

std::int64_t PosixProcessRunner::start_batch(const std::string& batch_file,
                                             const std::string& working_directory) {
    const std::string content = read_batch_file(batch_file);
    std::error_code ec;
    const fs::path directory =
        fs::absolute(working_directory.empty() ? fs::path(".") : path_of(working_directory), ec);
    const fs::path marker = fs::absolute(path_of(batch_file), ec).parent_path() / "Complete.txt";

    std::vector<PreparedCommand> commands;
    std::istringstream lines(content);
    for (std::string line; std::getline(lines, line);) {
        auto command = parse_batch_line(line);
        if (!command) continue;
        PreparedCommand prepared;
        prepared.path = text_of(directory / path_of(command->program));
        prepared.words.push_back(command->program);
        for (std::string& argument : command->arguments)
            prepared.words.push_back(std::move(argument));
        if (command->program == "Complete") prepared.words.push_back(text_of(marker));
        commands.push_back(std::move(prepared));
    }
    Batch batch;
    for (PreparedCommand& command : commands) {
        BatchLineOutcome line;
        line.program = command.words.front();
        line.arguments.assign(command.words.begin() + 1, command.words.end());
        if (line.program == "Complete") line.arguments.pop_back(); // the marker file the runner adds
        batch.lines.push_back(std::move(line));
        for (std::string& word : command.words)
            command.argv.push_back(word.data());
        command.argv.push_back(nullptr);
    }
    // Each line's standard error reaches the child through a pipe of its own, put at a number
    // reserved here (so that no other file takes it) and handed to the line as descriptor 2.
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int reserved = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int report[2] = {-1, -1};
    if (quiet < 0 || reserved < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        for (int fd : {quiet, reserved})
            if (fd >= 0) ::close(fd);
        throw AppError(err::InvalidCall, "Cannot start " + batch_file + ": " + std::strerror(error));
    }
    SpawnSetup setup(reserved);
    const std::string directory_text = text_of(directory);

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
        for (int fd : {quiet, reserved, report[0], report[1]})
            ::close(fd);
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
        ::close(report[0]);
        // A program that was killed reads no reports: the batch still runs to its end.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, nullptr);
        if (::chdir(directory_text.c_str()) != 0) ::_exit(127);
        for (std::size_t index = 0; index < commands.size(); ++index) {
            PreparedCommand& command = commands[index];
            sigset_t pending;
            if (::sigpending(&pending) == 0 && sigismember(&pending, SIGTERM)) break;
            int errors[2] = {-1, -1};
            if (::pipe(errors) == 0) {
                ::fcntl(errors[0], F_SETFD, FD_CLOEXEC);
                ::dup2(errors[1], reserved);
                ::close(errors[1]);
            }
            char record[kReportHeader + kMaxMessage];
            std::size_t message = 0;
            int result = 127; // a program that cannot be started fails its line
            pid_t pid = 0;
            const bool spawned = ::posix_spawn(&pid, command.path.c_str(), &setup.actions, &setup.attributes,
                                               command.argv.data(), environ) == 0;
            // The child's own end of the line's pipe goes, so that the pipe ends with the line.
            ::dup2(quiet, reserved);
            if (errors[0] >= 0) {
                if (spawned) message = read_first_line(errors[0], record + kReportHeader);
                ::close(errors[0]);
            }
            if (spawned) {
                // The line is done when its program and everything it left behind have ended.
                int status = 0;
                for (;;) {
                    const pid_t ended = ::waitpid(-1, &status, 0);
                    if (ended < 0 && errno == EINTR) continue;
                    if (ended < 0) break;
                    if (ended == pid)
                        result = WIFEXITED(status)     ? WEXITSTATUS(status)
                                 : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                                       : 1;
                }
            }
            // A line whose program end_batch ended did not finish: its status is the batch's end,
            // not its own, and the caller counts the line as cut off.
            if (spawned && ::sigpending(&pending) == 0 && sigismember(&pending, SIGTERM)) break;
            put_u32(record, static_cast<std::uint32_t>(index));
            put_u32(record + 4, static_cast<std::uint32_t>(result));
            put_u32(record + 8, static_cast<std::uint32_t>(message));
            write_all(report[1], record, kReportHeader + message);
        }
        ::_exit(0);
    }
    // Set here as well, so that the group exists as soon as start_batch returns.
    ::setpgid(runner, runner);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    for (int fd : {quiet, reserved, report[1]})
        ::close(fd);
    ::fcntl(report[0], F_SETFL, ::fcntl(report[0], F_GETFL) | O_NONBLOCK);
    batch.report = report[0];
    m_batches[runner] = std::move(batch);
    return runner;
}

void PosixProcessRunner::read_reports(Batch& batch, bool child_gone) {
    if (batch.report < 0) return;
    char block[4096];
    for (;;) {
        const ssize_t n = ::read(batch.report, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            batch.pending.append(block, static_cast<std::size_t>(n));
            continue;
        }
        // Nothing more now; once the child is gone, nothing more ever.
        if (n == 0 || child_gone) {
            ::close(batch.report);
            batch.report = -1;
        }
        break;
    }
    std::size_t at = 0;
    while (batch.pending.size() - at >= kReportHeader) {
        const char* record = batch.pending.data() + at;
        const std::uint32_t index = get_u32(record);
        const std::uint32_t length = get_u32(record + 8);
        if (batch.pending.size() - at < kReportHeader + length) break;
        if (index < batch.lines.size()) {
            BatchLineOutcome& line = batch.lines[index];
            line.finished = true;
            line.status = static_cast<int>(get_u32(record + 4));
            line.message.assign(record + kReportHeader, length);
        }
        at += kReportHeader + length;
    }
    batch.pending.erase(0, at);
}

std::vector<BatchLineOutcome> PosixProcessRunner::batch_lines(std::int64_t id) {
    auto found = m_batches.find(id);
    if (found == m_batches.end()) return {};
    read_reports(found->second, m_ended.count(id) > 0);
    return found->second.lines;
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
    if (auto found = m_batches.find(id); found != m_batches.end()) read_reports(found->second, true);
}

bool PosixProcessRunner::is_running(std::int64_t id) {
    if (m_ended.count(id)) return false;
    auto found = m_batches.find(id);
    // Reports are taken in while the batch runs, so that a full pipe never holds the child up.
    if (found != m_batches.end()) read_reports(found->second, false);
    int status = 0;
    pid_t result = ::waitpid(static_cast<pid_t>(id), &status, WNOHANG);
    if (result == 0) return true;
    if (result < 0 && errno == EINTR) return true;
    m_ended.insert(id);
    if (found != m_batches.end()) read_reports(found->second, true);
    return false;
}

} // namespace corvane
