// The tests' second processes on Windows: started with CreateProcessW, their exit status read. Only
// what the platform tests need: the status, and standard error left to the console.
#include "tests/platform/command_runner.h"

#include "platform/win32/win32_text.h"

#include <windows.h>

namespace corvane::test {

namespace {

// One argument quoted for the command line as CommandLineToArgvW takes it apart.
std::wstring quoted(const std::wstring& argument) {
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') result.append(backslashes * 2 + 1, L'\\');
        else result.append(backslashes, L'\\');
        backslashes = 0;
        result += c;
    }
    result.append(backslashes * 2, L'\\');
    return result + L"\"";
}

class TestCommandRunner : public CommandRunner {
  public:
    CommandResult run(const std::vector<std::string>& arguments, const std::string&) override {
        CommandResult result;
        std::wstring line;
        for (const std::string& argument : arguments) {
            if (!line.empty()) line += L' ';
            line += quoted(win32::wide(argument));
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            result.errors = win32::error_text(::GetLastError());
            return result;
        }
        result.started = true;
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 0;
        if (::GetExitCodeProcess(process.hProcess, &status)) result.status = static_cast<int>(status);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        return result;
    }
};

} // namespace

CommandRunner& command_runner() {
    static TestCommandRunner runner;
    return runner;
}

} // namespace corvane::test
