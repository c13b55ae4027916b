// Runs a program with pipes for its three standard streams: its input written on a thread of its
// own, its two outputs drained here as they come, everything bounded by the time limit.
#include "platform/win32/win32_command_runner.h"

#include "platform/common/windows_command_line.h"
#include "platform/win32/win32_spawn.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace corvane {

using win32::Handle;

namespace {

// Takes in what the pipe holds now. False when nothing was there; the pipe is closed (reset) once
// every writer has closed it.
bool drain(Handle& pipe, std::string& kept, bool& cut) {
    if (!pipe) return false;
    DWORD available = 0;
    if (!::PeekNamedPipe(pipe.get(), nullptr, 0, nullptr, &available, nullptr)) {
        pipe.reset();
        return false;
    }
    if (available == 0) return false;
    char buffer[65536];
    DWORD read = 0;
    if (!::ReadFile(pipe.get(), buffer, sizeof buffer, &read, nullptr) || read == 0) {
        pipe.reset();
        return false;
    }
    const std::size_t room = kCommandOutputLimit - kept.size();
    kept.append(buffer, std::min<std::size_t>(read, room));
    if (read > room) cut = true;
    return true;
}

} // namespace

CommandResult Win32CommandRunner::run(const std::vector<std::string>& arguments, const std::string& input) {
    CommandResult result;
    if (arguments.empty()) return result;
    const std::optional<std::wstring> name = win32::widen(arguments.front());
    const std::optional<std::wstring> application = name ? win32::find_program(*name) : std::nullopt;
    if (!application) return result;
    std::vector<std::string> words = arguments;
    words.front() = win32::narrow(*application);
    const std::optional<std::string> line = windows_command_line(words);
    const std::optional<std::wstring> wide_line = line ? win32::widen(*line) : std::nullopt;
    if (!wide_line) return result;

    Handle in_read, in_write, out_read, out_write, err_read, err_write;
    DWORD error = 0;
    if (!win32::make_pipe(in_read, in_write, error) || !win32::make_pipe(out_read, out_write, error) ||
        !win32::make_pipe(err_read, err_write, error))
        return result;
    Handle job = win32::make_job(error);
    if (!job) return result;
    win32::SpawnRequest request;
    request.application = *application;
    request.command_line = *wide_line;
    request.input = in_read.get();
    request.output = out_write.get();
    request.errors = err_write.get();
    request.job = job.get();
    Handle process = win32::spawn(request, error);
    in_read.reset();
    out_write.reset();
    err_write.reset();
    if (!process) return result;
    result.started = true;

    // A program that ends without reading its input fails the write (the pipe is broken then).
    std::thread writer([&input, pipe = std::move(in_write)]() mutable {
        std::size_t written = 0;
        while (written < input.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(input.size() - written, 65536));
            DWORD count = 0;
            if (!::WriteFile(pipe.get(), input.data() + written, chunk, &count, nullptr) || count == 0) break;
            written += count;
        }
        pipe.reset();
    });

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, m_time_limit_seconds));
    bool timed_out = false;
    while (out_read || err_read) {
        const bool took_output = drain(out_read, result.output, result.cut);
        const bool took_errors = drain(err_read, result.errors, result.cut);
        if (std::chrono::steady_clock::now() >= deadline) {
            timed_out = true;
            break;
        }
        if (!took_output && !took_errors) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    DWORD code = 0;
    bool ended = false;
    if (!timed_out) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        ended = ::WaitForSingleObject(
                    process.get(), static_cast<DWORD>(std::max<long long>(0, left.count()))) == WAIT_OBJECT_0;
    } else {
        // The program may have ended by itself, leaving only processes it started behind.
        ended = ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
    }
    if (ended && (!::GetExitCodeProcess(process.get(), &code) || code == STILL_ACTIVE)) ended = false;
    // Whatever is left of the run ends here (the writer's pipe breaks with it).
    win32::end_job(job.get(), 2.0);
    writer.join();
    result.status = ended ? static_cast<int>(code) : -1;
    return result;
}

} // namespace corvane
