// corvanesync-run.exe: runs one download list of the installation beside it unattended. It writes
// the list number into RunListNum.txt of the installation and starts corvanesync.exe there, which
// gets this program's console (its standard error comes through), and ends with the program's exit
// status. For the task scheduler, shortcuts and terminals. One launcher at a time per installation.
#include "platform/files.h"
#include "platform/win32/win32_command_runner.h"
#include "platform/win32/win32_launch.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace files = corvane::files;

constexpr int kUsage = 2;
constexpr int kFailure = 1;
constexpr int kAnotherRun = 75;

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

int usage() {
    say("usage: corvanesync-run N    (N: the download list to run, 1 to 5 your lists, 6 All Daily, 7 All "
        "Periods)");
    return kUsage;
}

std::string directory_of(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}

// The program's own version line ends with its version: the launcher is the installed program's.
int show_version(const std::string& program) {
    corvane::Win32CommandRunner runner(60);
    const corvane::CommandResult result = runner.run({program, "--version"});
    if (!result.started || result.status != 0) {
        if (!result.errors.empty()) std::fputs(result.errors.c_str(), stderr);
        return kFailure;
    }
    std::string version = result.output;
    while (!version.empty() && (version.back() == '\n' || version.back() == '\r' || version.back() == ' '))
        version.pop_back();
    const std::size_t blank = version.find_last_of(' ');
    if (blank != std::string::npos) version.erase(0, blank + 1);
    std::printf("corvanesync-run (CorvaneSync) %s\n", version.c_str());
    return 0;
}

class Installation {
  public:
    explicit Installation(std::string directory) : m_directory(std::move(directory)) {}
    const std::string& directory() const { return m_directory; }
    std::string path(const std::string& name) const { return m_directory + "\\" + name; }

    // The number replaces RunListNum.txt whole: written beside it, then renamed over it.
    bool write_list_number(const std::string& number) const {
        files::NewFile file;
        files::Error error;
        return file.create(path(".RunListNum.txt."), files::Permissions::Usual, error) &&
               file.write(number + "\r\n", error) &&
               file.replace(path("RunListNum.txt"), files::Durability::Sync, error);
    }
    // True while RunListNum.txt still holds the number: the program has not taken it yet.
    bool number_waiting(const std::string& number) const {
        std::string content;
        files::Error error;
        if (!files::read_whole_file(path("RunListNum.txt"), content, error)) return false;
        std::string kept;
        for (char c : content)
            if (c != '\r' && c != '\n') kept += c;
        return kept == number;
    }

  private:
    std::string m_directory;
};

// The status the program tells before it shows a box that waits for a user: it writes it into the
// file CORVANESYNC_STATUS_FILE names, a file of this launcher's own in the temporary directory.
class AnnouncedStatus {
  public:
    bool prepare() {
        files::Error error;
        const std::string directory = corvane::win32::temporary_directory();
        if (directory.empty() ||
            !m_reserved.create(directory + "corvanesync-run-", files::Permissions::Private, error))
            return false;
        m_path = m_reserved.path() + ".status";
        return corvane::win32::set_environment("CORVANESYNC_STATUS_FILE", m_path);
    }
    ~AnnouncedStatus() {
        files::Error error;
        if (m_path.empty()) return;
        files::remove_file(m_path, error);
        files::remove_file(m_path + ".tmp", error);
    }
    bool present() const { return files::type_of(m_path) == files::FileType::Regular; }
    int status() const {
        std::string content;
        files::Error error;
        files::read_whole_file(m_path, content, error);
        std::string digits;
        for (char c : content)
            if (c >= '0' && c <= '9' && digits.size() < 9) digits += c;
        return digits.empty() ? kFailure : std::stoi(digits);
    }

  private:
    files::NewFile m_reserved; // keeps the name taken while the launcher runs
    std::string m_path;
};

int run(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) return usage();
    const std::string& number = arguments[1];
    const std::string here = directory_of(corvane::win32::own_program_path());
    const std::string program = here + "\\corvanesync.exe";
    if (number == "--version") return show_version(program);
    if (number.size() != 1 || number[0] < '1' || number[0] > '9') {
        say("corvanesync-run: '" + number + "' is not a list number; N must be a number from 1 to 9");
        return kUsage;
    }
    if (files::type_of(program) != files::FileType::Regular) {
        say("corvanesync-run: the program " + program + " is missing");
        return kFailure;
    }
    // The installation lies beside the program (the portable layout).
    const Installation installation(here);

    // One launcher at a time per installation: two launchers writing their numbers at once could
    // make the program run the other one's list.
    files::FileLock lock;
    files::Error error;
    if (!lock.open(installation.path(".corvanesync-run.lock"), error)) {
        say("corvanesync-run: cannot write in " + installation.directory());
        return kFailure;
    }
    if (!lock.try_lock(files::LockMode::Exclusive, error)) {
        if (error.kind == files::Error::Kind::Held) {
            say("corvanesync-run: another unattended run of this installation is in progress");
            return kAnotherRun;
        }
        say("corvanesync-run: cannot lock " + installation.path(".corvanesync-run.lock") + " - " +
            error.reason);
        return kFailure;
    }
    if (!installation.write_list_number(number)) {
        say("corvanesync-run: cannot write " + installation.path("RunListNum.txt"));
        return kFailure;
    }
    AnnouncedStatus announced;
    if (!announced.prepare()) {
        say("corvanesync-run: cannot make a temporary file");
        if (!installation.write_list_number("0"))
            say("corvanesync-run: cannot reset " + installation.path("RunListNum.txt"));
        return kFailure;
    }

    corvane::win32::StartedProgram started;
    std::string reason;
    if (!started.start(program, {}, installation.directory(), reason)) {
        say("corvanesync-run: cannot start " + program + " - " + reason);
        if (!installation.write_list_number("0"))
            say("corvanesync-run: cannot reset " + installation.path("RunListNum.txt"));
        return kFailure;
    }
    // The launcher's lock is held only until the program has taken the number (or has ended without
    // taking it): a completion box the program shows after its run never keeps the next launcher out.
    while (installation.number_waiting(number) && !started.wait(0.1)) {
    }
    // A program that ended before taking the number (it could not start, or a window of this
    // installation was open) leaves it behind; it goes, so that the next start is not an unattended run.
    if (started.wait(0) && installation.number_waiting(number) && !installation.write_list_number("0"))
        say("corvanesync-run: cannot reset " + installation.path("RunListNum.txt"));
    lock.release();
    // Before it shows a box that waits for a user, the program tells the status it will end with:
    // the launcher ends with it then, so that the box keeps no scheduler's job running.
    while (!started.wait(0.1) && !announced.present()) {
    }
    if (started.wait(0)) {
        const std::optional<std::uint32_t> status = started.exit_status();
        return status ? static_cast<int>(*status) : kFailure;
    }
    return announced.status();
}

} // namespace

int main() {
    return run(corvane::win32::program_arguments());
}
