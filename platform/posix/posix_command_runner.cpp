// Runs a program with pipes for its three standard streams, feeding and draining them through one
// poll loop so that neither side can block the other.
#include "platform/posix/posix_command_runner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program by name, hands it the input, collects both its outputs until they end, then
// reaps it and takes its status. This process closes the child's pipe ends right after the start,
// because an output ends only once nobody holds its write end. One poll loop serves whichever ends
// are still open, with SIGPIPE ignored from just before it until just after.
extern char** environ;

namespace corvane {

namespace {

// Owns both ends, with -1 for a closed one, so every early return in run closes what was opened.
struct Pipe {
    int read = -1, write = -1;
    bool open() {
        int fds[2];
        // Close-on-exec keeps these descriptors out of the started program; the copies dup2 makes
        // as streams 0 to 2 do not inherit the flag.
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    static void close_end(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    ~Pipe() {
        close_end(read);
        close_end(write);
    }
};

} // namespace

CommandResult PosixCommandRunner::run(const std::vector<std::string>& arguments, const std::string& input) {
    CommandResult result;
    if (arguments.empty()) return result;
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open()) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Pipe::close_end(in.read);
    Pipe::close_end(out.write);
    Pipe::close_end(err.write);
    if (spawned != 0) return result;

    // A program that ends without reading its input must not end this one.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    std::size_t written = 0;
    if (input.empty()) Pipe::close_end(in.write);
    char buffer[65536];
    while (out.read >= 0 || err.read >= 0) {
        pollfd fds[3];
        int count = 0;
        // Pointers into the pipes, so that closing an end sets it to -1 there and the next round
        // leaves it out.
        int* owners[3];
        for (int* fd : {&in.write, &out.read, &err.read}) {
            if (*fd < 0) continue;
            fds[count] = {*fd, static_cast<short>(fd == &in.write ? POLLOUT : POLLIN), 0};
            owners[count++] = fd;
        }
        if (::poll(fds, static_cast<nfds_t>(count), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < count; ++i) {
            // A hang-up or error also sets revents; the read or write below then meets it and
            // closes the end.
            if (fds[i].revents == 0) continue;
            int* fd = owners[i];
            if (fd == &in.write) {
                ssize_t n = ::write(*fd, input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size())
                    Pipe::close_end(*fd);
            } else {
                ssize_t n = ::read(*fd, buffer, sizeof buffer);
                if (n > 0) {
                    std::string& kept = fd == &out.read ? result.output : result.errors;
                    // Kept text never exceeds the limit, so this cannot wrap. With 100 bytes of
                    // room and 4096 read, 100 are kept and cut is set; reading goes on so the
                    // program is not stuck on a full pipe.
                    const std::size_t room = kCommandOutputLimit - kept.size();
                    const auto count = static_cast<std::size_t>(n);
                    kept.append(buffer, std::min(count, room));
                    if (count > room) result.cut = true;
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                    Pipe::close_end(*fd);
            }
        }
    }
    // Still open when both outputs ended before all the input was taken; the rest is dropped.
    Pipe::close_end(in.write);
    ::sigaction(SIGPIPE, &previous, nullptr);
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    result.started = true;
    // A program ended by a signal has no exit code and gives -1.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return result;
}

} // namespace corvane
