// Running converter batch files on Windows with CreateProcessW and a job object per batch.
#include "platform/win32/win32_process_runner.h"

#include "base/app_error.h"
#include "platform/common/batch_lines.h"
#include "platform/common/windows_command_line.h"
#include "platform/win32/win32_spawn.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

namespace corvane {

using win32::Handle;

namespace {

// A batch file holds one line per price file of a run: far below this.
constexpr std::uint64_t kMaxBatchFile = 64ull * 1024 * 1024;
// The first line of a program's standard error is kept up to this many bytes.
constexpr std::size_t kMaxMessage = 300;
// How often the batch's thread looks whether it is to stop while it waits for a line.
constexpr auto kPoll = std::chrono::milliseconds(10);

std::wstring full_path(const std::wstring& path) {
    const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return path;
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) return path;
    full.resize(written);
    return full;
}

std::wstring wide_path(const std::string& path, const std::string& what) {
    auto wide = win32::widen(path);
    if (!wide) throw AppError(err::BadFileName, "Bad file name: " + what + " " + path + " is not UTF-8");
    return *wide;
}

std::string read_batch_file(const std::string& path) {
    const std::wstring wide = wide_path(path, "the batch file");
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw AppError(err::FileNotFound, "File not found: " + path);
    Handle file(::CreateFileW(wide.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !::GetFileSizeEx(file.get(), &size))
        throw AppError(err::PathFileAccess, "Path/File access error: cannot read " + path + " - " +
                                                win32::system_message(::GetLastError()));
    if (static_cast<std::uint64_t>(size.QuadPart) > kMaxBatchFile)
        throw AppError(err::PathFileAccess,
                       "Path/File access error: " + path + " is larger than a batch file can be");
    std::string content;
    char block[65536];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.get(), block, sizeof block, &read, nullptr))
            throw AppError(err::PathFileAccess, "Path/File access error: cannot read " + path + " - " +
                                                    win32::system_message(::GetLastError()));
        if (read == 0) break;
        if (content.size() + read > kMaxBatchFile)
            throw AppError(err::PathFileAccess,
                           "Path/File access error: " + path + " is larger than a batch file can be");
        content.append(block, read);
    }
    return content;
}

// The directory part of a full path, with its separator.
std::wstring directory_of(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

std::wstring with_separator(std::wstring directory) {
    if (!directory.empty() && directory.back() != L'\\' && directory.back() != L'/') directory += L'\\';
    return directory;
}

// The first line that is not empty among the bytes a program writes on its standard error (line
// ends of both kinds, cut to kMaxMessage); the rest is read and dropped.
class FirstLine {
  public:
    void take(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size && !m_done; ++i) {
            const char c = data[i];
            if (c == '\n')
                m_done = !m_line.empty();
            else if (c != '\r' && m_line.size() < kMaxMessage)
                m_line += c;
        }
    }
    const std::string& line() const { return m_line; }

  private:
    std::string m_line;
    bool m_done = false;
};

} // namespace

struct Win32ProcessRunner::Batch {
    struct Command {
        std::wstring application;
        std::wstring command_line;
        std::string failure; // why the line cannot start (a word that is not UTF-8, a NUL); empty when it can
    };
    std::vector<Command> commands;
    std::wstring directory;
    Handle job;
    Handle output; // the lines' standard output: this program's own, else the null device
    std::mutex mutex;
    std::vector<BatchLineOutcome> lines; // guarded by mutex
    bool stop = false;                   // guarded by mutex
    std::atomic<bool> done{false};
    std::thread worker;

    bool stopping() {
        std::lock_guard<std::mutex> guard(mutex);
        return stop;
    }
    // Reads the line's standard error until every holder of its pipe has closed it.
    std::string read_errors(HANDLE pipe);
    void run();
};

std::string Win32ProcessRunner::Batch::read_errors(HANDLE pipe) {
    FirstLine first;
    char block[4096];
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) break; // closed by all writers
        if (available == 0) {
            if (stopping()) break;
            std::this_thread::sleep_for(kPoll);
            continue;
        }
        DWORD read = 0;
        if (!::ReadFile(pipe, block, sizeof block, &read, nullptr) || read == 0) break;
        first.take(block, read);
    }
    return first.line();
}

void Win32ProcessRunner::Batch::run() {
    Handle input = win32::null_device();
    for (std::size_t index = 0; index < commands.size(); ++index) {
        const Command& command = commands[index];
        Handle errors_read, errors_write;
        DWORD error = 0;
        if (!win32::make_pipe(errors_read, errors_write, error)) errors_write = win32::null_device();
        Handle process;
        {
            // end_batch sets stop under the lock before it ends the job: a process made here is in
            // the job by then, or is never made.
            std::lock_guard<std::mutex> guard(mutex);
            if (stop) break;
            BatchLineOutcome& line = lines[index];
            if (!command.failure.empty()) {
                line.finished = true;
                line.status = 127;
                line.message = command.failure;
                continue;
            }
            win32::SpawnRequest request;
            request.application = command.application;
            request.command_line = command.command_line;
            request.working_directory = directory;
            request.input = input.get();
            request.output = output.get();
            request.errors = errors_write.get();
            request.job = job.get();
            process = win32::spawn(request, error);
            if (!process) {
                line.finished = true;
                line.status = 127;
                line.message = "cannot be started: " + win32::system_message(error);
                continue;
            }
        }
        // This program's end of the pipe goes, so that the pipe ends with the line's processes.
        errors_write.reset();
        const std::string message = errors_read ? read_errors(errors_read.get()) : std::string();
        while (::WaitForSingleObject(process.get(), 10) == WAIT_TIMEOUT)
            if (stopping()) break;
        DWORD code = 1;
        const bool ended = ::GetExitCodeProcess(process.get(), &code) && code != STILL_ACTIVE;
        // The line is done when its program and everything it left behind have ended.
        while (win32::active_processes(job.get()) > 0 && !stopping())
            std::this_thread::sleep_for(kPoll);
        std::lock_guard<std::mutex> guard(mutex);
        // A line that end_batch cut off stays unfinished: its status is the job's end, not its own.
        if (stop) break;
        BatchLineOutcome& line = lines[index];
        line.finished = true;
        line.status = ended ? static_cast<int>(code) : 1;
        line.message = message;
    }
    done = true;
}

Win32ProcessRunner::Win32ProcessRunner() = default;

Win32ProcessRunner::~Win32ProcessRunner() {
    for (auto& [id, batch] : m_batches)
        end_batch(id);
}

std::int64_t Win32ProcessRunner::start_batch(const std::string& batch_file,
                                             const std::string& working_directory) {
    const std::string content = read_batch_file(batch_file);
    auto batch = std::make_unique<Batch>();
    batch->directory =
        full_path(working_directory.empty() ? L"." : wide_path(working_directory, "the working directory"));
    const std::wstring programs = with_separator(batch->directory);
    const std::wstring marker =
        directory_of(full_path(wide_path(batch_file, "the batch file"))) + L"Complete.txt";

    std::istringstream lines(content);
    for (std::string text; std::getline(lines, text);) {
        auto command = parse_batch_line(text);
        if (!command) continue;
        BatchLineOutcome line;
        line.program = command->program;
        line.arguments = command->arguments;
        Batch::Command prepared;
        prepared.application = programs + (command->program == "Complete" ? L"Complete.exe" : L"PxFiles.exe");
        std::vector<std::string> words{win32::narrow(prepared.application)};
        words.insert(words.end(), command->arguments.begin(), command->arguments.end());
        if (command->program == "Complete") words.push_back(win32::narrow(marker));
        std::optional<std::wstring> wide_line;
        if (auto command_line = windows_command_line(words)) wide_line = win32::widen(*command_line);
        if (wide_line)
            prepared.command_line = std::move(*wide_line);
        else
            prepared.failure = "cannot be started: an argument is not UTF-8 text or holds a NUL";
        batch->commands.push_back(std::move(prepared));
        batch->lines.push_back(std::move(line));
    }
    DWORD error = 0;
    batch->job = win32::make_job(error);
    if (!batch->job)
        throw AppError(err::InvalidCall, "Cannot start " + batch_file + ": " + win32::system_message(error));
    HANDLE own_output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE copy = nullptr;
    if (own_output && own_output != INVALID_HANDLE_VALUE &&
        ::DuplicateHandle(::GetCurrentProcess(), own_output, ::GetCurrentProcess(), &copy, 0, FALSE,
                          DUPLICATE_SAME_ACCESS))
        batch->output.reset(copy);
    else
        batch->output = win32::null_device();
    Batch& running = *batch;
    running.worker = std::thread([&running] { running.run(); });
    const std::int64_t id = m_next_id++;
    m_batches[id] = std::move(batch);
    return id;
}

bool Win32ProcessRunner::is_running(std::int64_t id) {
    auto found = m_batches.find(id);
    if (found == m_batches.end()) return false;
    Batch& batch = *found->second;
    if (!batch.done) return true;
    if (batch.worker.joinable()) batch.worker.join();
    return false;
}

void Win32ProcessRunner::end_batch(std::int64_t id) {
    auto found = m_batches.find(id);
    if (found == m_batches.end()) return;
    Batch& batch = *found->second;
    {
        std::lock_guard<std::mutex> guard(batch.mutex);
        batch.stop = true;
    }
    // Every wait of the batch's thread looks at stop, so it ends within a poll once its processes
    // are gone.
    win32::end_job(batch.job.get(), 2.0);
    if (batch.worker.joinable()) batch.worker.join();
}

std::vector<BatchLineOutcome> Win32ProcessRunner::batch_lines(std::int64_t id) {
    auto found = m_batches.find(id);
    if (found == m_batches.end()) return {};
    std::lock_guard<std::mutex> guard(found->second->mutex);
    return found->second->lines;
}

} // namespace corvane
