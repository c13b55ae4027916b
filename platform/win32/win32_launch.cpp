// Starting a program that takes over this program's console, for the launcher of unattended runs.
#include "platform/win32/win32_launch.h"

#include "platform/common/windows_command_line.h"
#include "platform/win32/win32_spawn.h"

#include <shellapi.h>

namespace corvane::win32 {

std::vector<std::string> program_arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    // The array and its strings are one block, so a single LocalFree releases them, after each
    // word has been converted.
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!words) return arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(narrow(words[i]));
    ::LocalFree(words);
    return arguments;
}

std::string own_program_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A cut path reports the full buffer size, so only a smaller length proves that it fits.
        // The buffer doubles from 260 to 520 and so on; 33280 is the last size tried.
        if (length < path.size()) {
            path.resize(length);
            return narrow(path);
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

std::string temporary_directory() {
    wchar_t path[MAX_PATH + 2];
    const DWORD length = ::GetTempPathW(MAX_PATH + 2, path);
    // When the buffer is too small the result is the size needed, terminator included, so a length
    // above MAX_PATH + 1 means that no path was written.
    if (length == 0 || length > MAX_PATH + 1) return {};
    std::string directory = narrow(std::wstring_view(path, length));
    if (!directory.empty() && directory.back() != '\\' && directory.back() != '/') directory += '\\';
    return directory;
}

bool set_environment(const std::string& name, const std::string& value) {
    const auto wide_name = widen(name);
    const auto wide_value = widen(value);
    // If either text fails to convert, the environment stays untouched. An empty value defines the
    // variable as empty, since only a null pointer would remove it.
    return wide_name && wide_value && ::SetEnvironmentVariableW(wide_name->c_str(), wide_value->c_str());
}

struct StartedProgram::Process {
    Handle handle;
};

StartedProgram::StartedProgram() = default;
// Defined here, where Process is complete, because unique_ptr needs the whole type to delete it.
StartedProgram::~StartedProgram() = default;

bool StartedProgram::start(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& working_directory, std::string& error) {
    // The program's name goes first, so the arguments begin at index 1 for the started program.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const auto line = windows_command_line(words);
    const auto wide_line = line ? widen(*line) : std::nullopt;
    const auto application = widen(program);
    const auto directory = widen(working_directory);
    if (!wide_line || !application || !directory) {
        error = "its name or an argument is not UTF-8 text";
        return false;
    }
    SpawnRequest request;
    request.application = *application;
    request.command_line = *wide_line;
    request.working_directory = *directory;
    request.input = ::GetStdHandle(STD_INPUT_HANDLE);
    request.output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    request.errors = ::GetStdHandle(STD_ERROR_HANDLE);
    // Its windows and boxes show as they would for a start from a shortcut; a console program
    // shares this program's console.
    request.hidden = false;
    DWORD code = 0;
    Handle process = spawn(request, code);
    if (!process) {
        error = system_message(code);
        return false;
    }
    // Reached only after a successful spawn: a failed start leaves m_process as it was.
    m_process = std::make_unique<Process>();
    m_process->handle = std::move(process);
    return true;
}

bool StartedProgram::wait(double seconds) {
    // With nothing started there is nothing to wait for, so true alone does not prove that a
    // program ran.
    if (!m_process) return true;
    // Fractions of a millisecond are dropped: 0.25 gives 250, 0.0004 gives 0, which only polls.
    const DWORD milliseconds = seconds <= 0 ? 0 : static_cast<DWORD>(seconds * 1000);
    return ::WaitForSingleObject(m_process->handle.get(), milliseconds) == WAIT_OBJECT_0;
}

std::optional<std::uint32_t> StartedProgram::exit_status() {
    // A running process reports STILL_ACTIVE (259) as its code; checking for the end first lets a
    // real exit status of 259 count.
    if (!m_process || !wait(0)) return std::nullopt;
    DWORD code = 0;
    if (!::GetExitCodeProcess(m_process->handle.get(), &code)) return std::nullopt;
    return code;
}

} // namespace corvane::win32
