// The Windows batch runner and command runner with real processes: the stand-in program (standin.cpp)
// as converter, end marker program and outside command, run under Windows or wine. Arguments that
// must arrive exactly, exit statuses, first error lines, a batch ended with the processes its
// converter started, a batch whose program ends abruptly (also while it starts the converter),
// output limits and the time limit.
// Usage: process_test STANDIN.exe
#include "base/app_error.h"
#include "platform/common/windows_command_line.h"
#include "platform/win32/win32_command_runner.h"
#include "platform/win32/win32_process_runner.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace corvane;

namespace {

// Raised by check alone. main compares it before and after each test to print ok or FAIL, and
// takes its exit status from the total.
int g_failures = 0;
// The label check prints in front of a failure. A test may change it several times; it stays in
// force until the next change, so an exception caught in main is reported under the part that was
// running.
std::string g_case;

// Records a failure and goes on, it does not leave the test. Code that indexes or dereferences
// what was just checked therefore needs its own condition after the call. The flush gets the line
// out even if this process ends abruptly later.
void check(bool ok, const std::string& what) {
    if (ok) return;
    ++g_failures;
    std::printf("FAIL [%s]: %s\n", g_case.c_str(), what.c_str());
    std::fflush(stdout);
}

template <typename T> std::string shown(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The message is built before the comparison's result is known, so both values are turned into
// text even when they match. Very large values are better compared with check. Both sides should
// have the same signedness, hence std::size_t{2} or 0L at some calls.
template <typename A, typename B> void check_eq(const A& actual, const B& expected, const std::string& what) {
    check(actual == expected, what + ": got '" + shown(actual) + "', expected '" + shown(expected) + "'");
}

// Goes through std::u8string because a path built from a plain std::string is read in the
// process's narrow code page on Windows, which would spoil the names beyond ASCII that the tests
// use.
fs::path path_of(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string text_of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A file that does not exist gives an empty string, not an error, which lets the tests poll for
// files that another process has yet to make. Binary mode keeps "\r\n" as it is, so line ends can
// be compared exactly.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream closes on return, so the content is in the file before
// the caller starts or ends a process that depends on it.
void write_file(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Tests the condition before looking at the clock, so a condition that already holds succeeds at
// once, whatever the limit. The limit is only looked at between two tests of the condition; one
// that takes long itself can overrun it.
template <typename Condition> bool eventually(Condition condition, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A process that cannot be opened counts as ended. That suits processes that were seen running;
// for one still being made, listed_process is the one to ask.
bool process_alive(DWORD pid) {
    HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return false;
    // A process object can still be opened after its process has ended, as long as somebody holds
    // a handle to it, so opening it proves nothing. The object is signalled once the process ends;
    // a wait of 0 ms that times out means it still runs.
    const bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return alive;
}

// The process ids a stand-in noted ("parent child" per line).
std::vector<DWORD> noted_pids(const fs::path& file) {
    // Reading stops at the first thing that is not a number. A missing file gives an empty list,
    // so callers can wait for the size to become 2.
    std::istringstream in(read_file(file));
    std::vector<DWORD> pids;
    for (DWORD pid; in >> pid;)
        pids.push_back(pid);
    return pids;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A temporary directory with a blank and letters beyond ASCII in its name, holding a program
// directory with the stand-in as PxFiles.exe and Complete.exe, and a list directory.
struct Installation {
    fs::path root, programs, lists;
    explicit Installation(const fs::path& standin, const std::string& name) {
        root = fs::temp_directory_path() / path_of("corvane procs " + name + " \xc3\xbc\xe2\x82\xac");
        fs::remove_all(root);
        programs = root / "Program Files";
        lists = root / "Lists Dir";
        fs::create_directories(programs);
        fs::create_directories(lists);
        fs::copy_file(standin, programs / "PxFiles.exe");
        fs::copy_file(standin, programs / "Complete.exe");
    }
    // Uses the error code form because a destructor must not throw. What cannot be removed, such
    // as a program file still running, stays until the constructor clears it the next time. The
    // tests declare the installation before their runner, so it is destroyed after the runner.
    ~Installation() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Writes the lines with "\r\n" ends and returns the file's path as UTF-8, ready for
    // start_batch. The file name is fixed, so a second call replaces the first batch.
    std::string batch(const std::vector<std::string>& lines) const {
        std::string content;
        for (const std::string& line : lines)
            content += line + "\r\n";
        write_file(lists / "MakePxFiles.bat", content);
        return text_of(lists / "MakePxFiles.bat");
    }
    std::string converter_line(const std::string& file, const std::string& directory) const {
        return "PxFiles -f \"" + file + "\" -r fileReplace -o \"" + directory + "\"";
    }
};

// True once the runner no longer reports the batch as running, false when that takes longer than
// the limit. The tests read batch_lines only afterwards, when the outcomes no longer change.
bool wait_for_batch(ProcessRunner& runner, std::int64_t id, double seconds = 30) {
    return eventually([&] { return !runner.is_running(id); }, seconds);
}

// ---- the command line ----

void command_line_splits_back_exactly() {
    g_case = "command line";
    const std::vector<std::string> arguments = {"plain",
                                                "two words",
                                                "",
                                                " ",
                                                "tab\there",
                                                "q\"uote",
                                                "\"",
                                                "\"\"",
                                                "back\\slash",
                                                "trail\\",
                                                "trail\\\\",
                                                "\\\\server\\share\\",
                                                "quote at end\\\"",
                                                "a\\\\\"b",
                                                "\\\"",
                                                "%PATH%",
                                                "^&|<>()",
                                                "\xc3\xbc",
                                                "\xe2\x82\xac",
                                                "C:\\Program Files\\CorvaneSync\\",
                                                "new\nline",
                                                "'single'"};
    // The program name comes first because CommandLineToArgvW reads the first word by simpler
    // rules than the others: a quote only opens or closes it and backslashes escape nothing. The
    // blank makes quoting necessary there too.
    std::vector<std::string> words{"C:\\dir with blank\\program.exe"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const auto line = windows_command_line(words);
    check(line.has_value(), "a command line");
    if (!line) return;
    // Converted in two calls: the first, without a buffer, gives the length in wide characters,
    // the second fills it. As the length is passed in, no terminating NUL is counted; std::wstring
    // supplies one for c_str below.
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, line->data(), static_cast<int>(line->size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, line->data(), static_cast<int>(line->size()), wide.data(), size);
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(wide.c_str(), &count);
    check(split != nullptr, "CommandLineToArgvW");
    if (!split) return;
    check_eq(count, static_cast<int>(words.size()), "word count");
    // Bounded by both counts, since a wrong split may give more or fewer words and the check above
    // does not stop the test.
    for (int i = 0; i < count && i < static_cast<int>(words.size()); ++i) {
        const std::wstring word = split[i];
        // For an empty word the conversion fails and returns 0, which leaves an empty text; that
        // is the value expected for the "" argument.
        const int length = ::WideCharToMultiByte(CP_UTF8, 0, word.data(), static_cast<int>(word.size()),
                                                 nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(length), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, word.data(), static_cast<int>(word.size()), text.data(), length,
                              nullptr, nullptr);
        check_eq(text, words[static_cast<std::size_t>(i)], "word " + std::to_string(i));
    }
    ::LocalFree(split);
    // Within the first word there is no way to escape a quote, so no command line could carry this
    // name.
    check(!windows_command_line({"pro\"gram"}).has_value(), "a program name with a quote is refused");
    // The length 3 is given because a plain literal would end at its NUL. A command line ends at
    // its first NUL as well, so the rest of such an argument would be lost.
    check(!windows_command_line({"program", std::string("a\0b", 3)}).has_value(), "a NUL is refused");
}

// ---- the command runner ----

void command_runner_passes_arguments_and_reads_statuses(const fs::path& standin) {
    g_case = "command runner arguments";
    Win32CommandRunner runner;
    const std::vector<std::string> arguments = {"two words",        "",
                                                "q\"uote",          "back\\slash",
                                                "trail\\",          "\\\\server\\share\\",
                                                "quote at end\\\"", "a\\\\\"b",
                                                "%PATH%",           "^&|<>",
                                                "\xc3\xbc",         "\xe2\x82\xac",
                                                "tab\there",        "; echo pwned"};
    std::vector<std::string> words{text_of(standin), "echo"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const CommandResult echoed = runner.run(words);
    check(echoed.started, "started");
    check_eq(echoed.status, 0, "status");
    std::string expected;
    for (const std::string& a : arguments)
        expected += "[" + a + "]\n";
    check_eq(echoed.output, expected, "arguments as they arrived");

    g_case = "command runner statuses";
    struct Case {
        std::string code;
        int status;
    };
    // 255 must not become -1, the status of a program that did not start or was ended. 4242 shows
    // that the status is not cut to one byte, which would give 146.
    for (const Case& c : {Case{"0", 0}, Case{"1", 1}, Case{"3", 3}, Case{"255", 255}, Case{"4242", 4242}}) {
        const CommandResult result = runner.run({text_of(standin), "exit", c.code});
        check(result.started, "started for " + c.code);
        check_eq(result.status, c.status, "status for " + c.code);
    }
    const CommandResult missing = runner.run({"corvane-no-such-program-here"});
    check(!missing.started, "a missing program is not started");
    check_eq(missing.status, -1, "a missing program's status");
}

// One program lies only in a directory on PATH, the other only in the current directory. Windows'
// own search for a bare name includes the current directory, so the second must be reported as not
// started for the rule to hold.
void command_runner_finds_programs_on_path_only(const fs::path& standin) {
    g_case = "command runner search";
    const fs::path on_path = fs::temp_directory_path() / "corvane procs path";
    const fs::path here = fs::temp_directory_path() / "corvane procs here";
    fs::remove_all(on_path);
    fs::remove_all(here);
    fs::create_directories(on_path);
    fs::create_directories(here);
    fs::copy_file(standin, on_path / "corvane-found.exe");
    fs::copy_file(standin, here / "corvane-lonely.exe");
    // 32768 characters hold the longest value an environment variable can have, with its NUL. The
    // old value is kept whole to be put back at the end.
    wchar_t old_path[32768];
    const DWORD old_length = ::GetEnvironmentVariableW(L"PATH", old_path, 32768);
    const std::wstring path = on_path.wstring() + L";" + std::wstring(old_path, old_length);
    ::SetEnvironmentVariableW(L"PATH", path.c_str());
    const fs::path previous = fs::current_path();
    fs::current_path(here);
    Win32CommandRunner runner;
    const CommandResult found = runner.run({"corvane-found", "echo", "x"});
    check(found.started, "a program on PATH, named without .exe, is found");
    check_eq(found.output, std::string("[x]\n"), "its output");
    const CommandResult lonely = runner.run({"corvane-lonely", "echo", "x"});
    check(!lonely.started, "a program only in the current directory is not searched there");
    // The current directory has to be left before it is removed: Windows does not delete a
    // directory that is some process's current one.
    fs::current_path(previous);
    ::SetEnvironmentVariableW(L"PATH", std::wstring(old_path, old_length).c_str());
    fs::remove_all(on_path);
    fs::remove_all(here);
}

void command_runner_bounds_output_and_feeds_input(const fs::path& standin) {
    g_case = "command runner streams";
    Win32CommandRunner runner;
    std::string input;
    // Numbered lines make each part of the input different, so a block that is lost, doubled or
    // out of order makes the comparison below fail.
    for (int i = 0; input.size() < 3 * 1024 * 1024; ++i)
        input += "line " + std::to_string(i) + "\n";
    const CommandResult cat = runner.run({text_of(standin), "cat"}, input);
    check_eq(cat.status, 0, "cat status");
    // Uses check instead of check_eq so that a failure prints a size and not the two 3 MB texts.
    check(cat.output == input,
          "cat gives back its 3 MB input (got " + std::to_string(cat.output.size()) + " bytes)");
    check(!cat.cut, "nothing cut");

    const std::size_t big = kCommandOutputLimit + 1024 * 1024;
    const CommandResult spew = runner.run({text_of(standin), "spew", std::to_string(big)});
    check_eq(spew.status, 0, "spew status");
    check_eq(spew.errors.size(), kCommandOutputLimit, "standard error kept up to the limit");
    check(spew.cut, "cut is told");
    check_eq(spew.output, std::string("spewed\n"), "standard output read to its end");
}

void command_runner_ends_a_program_at_its_time_limit(const fs::path& standin) {
    g_case = "command runner time limit";
    Win32CommandRunner runner(1.5);
    const fs::path pids = fs::temp_directory_path() / "corvane-procs-tree.txt";
    fs::remove(pids);
    const auto start = std::chrono::steady_clock::now();
    const CommandResult result = runner.run({text_of(standin), "tree", "60", text_of(pids)});
    const double took = seconds_since(start);
    check(result.started, "started");
    check_eq(result.status, -1, "the status of a program that did not end by itself");
    // Well above the limit of 1.5 s, to leave room for a slow machine, and far below the 60 s the
    // program would take by itself.
    check(took < 6, "ended after " + std::to_string(took) + " s");
    const std::vector<DWORD> noted = noted_pids(pids);
    check_eq(noted.size(), std::size_t{2}, "the program and its child noted");
    for (DWORD pid : noted)
        check(eventually([&] { return !process_alive(pid); }, 3),
              "process " + std::to_string(pid) + " ended");
    fs::remove(pids);
}

// ---- the batch runner ----

void batch_arguments_arrive_exactly(const fs::path& standin) {
    g_case = "batch arguments";
    Installation at(standin, "arguments");
    // The name holds characters a command shell treats specially (^, &, %, parentheses) besides
    // blanks and letters beyond ASCII. The converter has to receive them untouched, with %PATH%
    // not expanded.
    const std::string odd_file = text_of(at.root) + "\\PX Daily\\^DJI & %PATH% (x) \xc3\xbc\xe2\x82\xac.csv";
    const std::string trailing = "C:\\MS dir\\Daily\\";
    const std::string forward = text_of(at.root) + "/PX/Weekly/$COMPQ.csv";
    // The second line is a command that is neither the converter nor the end marker program; it
    // has to be passed over without running. The line after it shows that the batch goes on.
    const std::string batch =
        at.batch({at.converter_line(odd_file, trailing), "cmd /c echo pwned > pwned.txt",
                  at.converter_line(forward, "\\\\server\\share\\M S"), "Call Complete.exe"});
    Win32ProcessRunner runner;
    const std::int64_t id = runner.start_batch(batch, text_of(at.programs));
    check(wait_for_batch(runner, id), "the batch ends");
    const std::string cwd = "cwd=" + text_of(at.programs);
    check_eq(read_file(at.programs / "argv.txt"),
             "start\n" + cwd + "\n[-f]\n[" + odd_file + "]\n[-r]\n[fileReplace]\n[-o]\n[" + trailing + "]\n" +
                 "start\n" + cwd + "\n[-f]\n[" + forward +
                 "]\n[-r]\n[fileReplace]\n[-o]\n[\\\\server\\share\\M S]\n",
             "what the converter received, in its working directory");
    // Looked for in both directories, since the relative name would land in whichever one the
    // command was run in.
    check(!fs::exists(at.programs / "pwned.txt") && !fs::exists(at.lists / "pwned.txt"), "no other line ran");
    check_eq(read_file(at.lists / "Complete.txt"), std::string("1\r\n"), "the marker beside the batch file");
    const std::vector<BatchLineOutcome> lines = runner.batch_lines(id);
    // Four lines were written, but the cmd line gets no outcome. The marker line is therefore at
    // index 2.
    check_eq(lines.size(), std::size_t{3}, "lines");
    if (lines.size() == 3) {
        check_eq(lines[0].program, std::string("PxFiles"), "first program");
        check(lines[0].arguments ==
                  std::vector<std::string>{"-f", odd_file, "-r", "fileReplace", "-o", trailing},
              "first line's arguments as the line gives them");
        check_eq(lines[2].program, std::string("Complete"), "last program");
        check(lines[2].arguments.empty(), "the marker argument the runner adds is not the line's");
        for (const BatchLineOutcome& line : lines) {
            check(line.finished, line.program + " finished");
            check_eq(line.status, 0, line.program + " status");
        }
    }
}

void batch_reports_statuses_and_first_error_lines(const fs::path& standin) {
    g_case = "batch statuses";
    Installation at(standin, "statuses");
    const std::string batch = at.batch(
        {at.converter_line("good.csv", "o"), at.converter_line("bad.csv", "o"), "Call Complete.exe"});
    Win32ProcessRunner runner;
    const std::int64_t id = runner.start_batch(batch, text_of(at.programs));
    check(wait_for_batch(runner, id), "the batch ends");
    const std::vector<BatchLineOutcome> lines = runner.batch_lines(id);
    check_eq(lines.size(), std::size_t{3}, "lines");
    if (lines.size() == 3) {
        for (const BatchLineOutcome& line : lines)
            check(line.finished, line.program + " finished");
        check_eq(lines[0].status, 0, "good status");
        check_eq(lines[0].message, std::string(""), "good message");
        check_eq(lines[1].status, 3, "bad status");
        check_eq(lines[1].message, std::string("PxFiles: bad.csv is damaged"), "bad message");
        check_eq(lines[2].status, 0, "Complete status");
    }

    g_case = "batch without a converter";
    // The same batch runs again with its converter gone. The marker of the first run is removed
    // too, so finding it afterwards proves that the second run wrote it.
    fs::remove(at.programs / "PxFiles.exe");
    fs::remove(at.lists / "Complete.txt");
    const std::int64_t second = runner.start_batch(batch, text_of(at.programs));
    check(wait_for_batch(runner, second), "the batch ends");
    const std::vector<BatchLineOutcome> missing = runner.batch_lines(second);
    check_eq(missing.size(), std::size_t{3}, "lines");
    if (missing.size() == 3) {
        check(missing[0].finished && missing[0].status == 127, "a converter that cannot start: 127");
        check(!missing[0].message.empty(), "with the reason");
        check(missing[2].finished && missing[2].status == 0, "the end marker still runs");
    }
    check_eq(read_file(at.lists / "Complete.txt"), std::string("1\r\n"), "the marker");

    g_case = "missing batch file";
    // The error has to come out of start_batch itself, not as the outcome of a line. An AppError
    // with another number leaves this false and fails the check.
    bool raised = false;
    try {
        runner.start_batch(text_of(at.lists / "MakeFile3PxFiles.bat"), text_of(at.programs));
    } catch (const AppError& e) {
        raised = e.number() == err::FileNotFound;
    }
    check(raised, "a missing batch file raises FileNotFound");
}

void batch_line_waits_for_what_its_program_left_behind(const fs::path& standin) {
    g_case = "batch leftovers";
    Installation at(standin, "leftovers");
    // For leaves.csv the converter starts a child and ends at once; the child sleeps 1 s and then
    // writes "late done". Going on as soon as the converter itself ended would put "converted
    // next.csv" first in order.txt.
    const std::string batch =
        at.batch({at.converter_line("leaves.csv", "o"), at.converter_line("next.csv", "o")});
    Win32ProcessRunner runner;
    const std::int64_t id = runner.start_batch(batch, text_of(at.programs));
    check(wait_for_batch(runner, id), "the batch ends");
    check_eq(read_file(at.programs / "order.txt"), std::string("late done\nconverted next.csv\n"),
             "the next line starts after the process the first one left behind");
}

void end_batch_ends_the_converter_and_its_child(const fs::path& standin) {
    g_case = "end batch";
    Installation at(standin, "end");
    const std::string batch = at.batch(
        {at.converter_line("slow.csv", "o"), at.converter_line("after.csv", "o"), "Call Complete.exe"});
    Win32ProcessRunner runner;
    const std::int64_t id = runner.start_batch(batch, text_of(at.programs));
    // Ending the batch sooner could catch the converter before it has started its child, and the
    // test would then say nothing about the child.
    check(eventually([&] { return noted_pids(at.programs / "pids.txt").size() == 2; }),
          "the converter noted itself and its child");
    const std::vector<DWORD> pids = noted_pids(at.programs / "pids.txt");
    // Both must be seen running first; without this, the checks after end_batch would also pass
    // for processes that had ended by themselves.
    for (DWORD pid : pids)
        check(process_alive(pid), "process " + std::to_string(pid) + " runs before the end");
    check(runner.is_running(id), "the batch runs");
    const auto start = std::chrono::steady_clock::now();
    runner.end_batch(id);
    const double took = seconds_since(start);
    check(took < 3, "end_batch took " + std::to_string(took) + " s");
    // Checked once and without waiting, unlike in the time limit test: when end_batch returns, the
    // processes must already be gone.
    for (DWORD pid : pids)
        check(!process_alive(pid), "process " + std::to_string(pid) + " is gone after end_batch");
    check(!runner.is_running(id), "the batch no longer runs");
    // Gives a runner that wrongly went on to the next line the time to start it, so that argv.txt
    // would show it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    check(read_file(at.programs / "argv.txt").find("after.csv") == std::string::npos, "no later line ran");
    check(!fs::exists(at.lists / "Complete.txt"), "no marker");
    // The lines that never ran are still listed, and the converter that was cut off counts as not
    // finished as well.
    const std::vector<BatchLineOutcome> lines = runner.batch_lines(id);
    check_eq(lines.size(), std::size_t{3}, "lines");
    for (const BatchLineOutcome& line : lines)
        check(!line.finished,
              line.arguments.size() > 1 ? line.arguments[1] : line.program + " is not finished");
    runner.end_batch(id); // again: nothing happens
}

// In a process of its own (the "host" mode of this program): starts the batch, waits until its
// converter runs, then ends abruptly without ending the batch.
int host_batch(const std::string& batch, const std::string& programs, const std::string& pids) {
    Win32ProcessRunner* runner = new Win32ProcessRunner; // never destroyed: the process is cut off
    runner->start_batch(batch, programs);
    // Only with both ids noted is there something for the job to end. The 2 reaches the test
    // through run_host and fails its check of the host's status.
    if (!eventually([&] { return noted_pids(path_of(pids)).size() == 2; })) return 2;
    ::TerminateProcess(::GetCurrentProcess(), 0);
    return 0;
}

// The first process in the system's list of processes for which `wanted(process id, parent's id)`
// holds; 0 when there is none. (The list shows a process from its making on, also while it cannot
// be opened yet.)
template <typename Wanted> DWORD listed_process(Wanted wanted) {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    // Windows requires the size to be set before the first call; Process32FirstW fails without it
    // and the list would look empty.
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (bool more = ::Process32FirstW(snapshot, &entry); more && !found;
         more = ::Process32NextW(snapshot, &entry))
        if (wanted(entry.th32ProcessID, entry.th32ParentProcessID)) found = entry.th32ProcessID;
    ::CloseHandle(snapshot);
    return found;
}

// In a process of its own (the "starting" mode of this program): starts the batch and ends
// abruptly as soon as the process of its converter exists, while the batch runner may still be
// making it; the converter's process id is written to the file first.
int host_starting_batch(const std::string& batch, const std::string& programs, const std::string& pid_file) {
    // The watcher has to run before start_batch is called, because the moment it looks for lies
    // while the runner is creating the process. Its deadline of 30 s is shorter than the 60 s
    // run_host waits, so a converter that never appears is reported as status 2 and not as a
    // timeout.
    std::thread watcher([pid_file] {
        const DWORD self = ::GetCurrentProcessId();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // There is no sleep in this loop: the time between the making of the process and the end
        // of its preparation is short, and a pause could miss it.
        while (std::chrono::steady_clock::now() < deadline) {
            if (const DWORD child = listed_process([self](DWORD, DWORD parent) { return parent == self; })) {
                // The id must be in the file before the process ends, as nothing runs in it
                // afterwards and the test needs the id to look for the converter.
                write_file(path_of(pid_file), std::to_string(child));
                ::TerminateProcess(::GetCurrentProcess(), 0);
            }
        }
        ::TerminateProcess(::GetCurrentProcess(), 2);
    });
    Win32ProcessRunner* runner = new Win32ProcessRunner; // never destroyed: the process is cut off
    runner->start_batch(batch, programs);
    // Keeps this process there until the watcher ends it, with 0 or 2. The 3 below would mean that
    // the watcher returned without doing so.
    watcher.join();
    return 3;
}

// Runs this program in one of its host modes, started plainly, in no job of this program's and
// with no handle of its own, so that only the host's job can end what the host started; its
// status, or -1 when it did not start or end.
long run_host(const fs::path& self, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{text_of(self)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const auto line = windows_command_line(words);
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, line->data(), static_cast<int>(line->size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, line->data(), static_cast<int>(line->size()), wide.data(), size);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The command line is passed in a buffer that can be written to, because CreateProcessW may
    // change it in place. The program's path is given separately, so Windows does no search for
    // it.
    if (!::CreateProcessW(self.wstring().c_str(), wide.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                          nullptr, nullptr, &startup, &process))
        return -1;
    DWORD code = 1;
    // Longer than the 20 s and 30 s the two host modes allow themselves, so that their own status
    // arrives here. On a timeout the exit code is not used and the result is -1.
    const bool ended = ::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return ended ? static_cast<long>(code) : -1;
}

void batch_ends_with_the_program_that_ran_it(const fs::path& standin, const fs::path& self) {
    g_case = "program end";
    Installation at(standin, "host");
    const std::string batch = at.batch({at.converter_line("slow.csv", "o"), "Call Complete.exe"});
    check_eq(run_host(self, {"host", batch, text_of(at.programs), text_of(at.programs / "pids.txt")}), 0L,
             "the host's status");
    const std::vector<DWORD> pids = noted_pids(at.programs / "pids.txt");
    check_eq(pids.size(), std::size_t{2}, "the converter noted itself and its child");
    // The end of the host closes its handles, and the processes go shortly after, so a little
    // waiting is allowed. Five seconds stay far below the 60 s they would sleep by themselves.
    for (DWORD pid : pids)
        check(eventually([&] { return !process_alive(pid); }, 5),
              "process " + std::to_string(pid) + " ended with the program that ran the batch");
}

// The program ends while the batch runner makes its converter's process: that process goes too,
// and is never left behind suspended and in no job.
void batch_ends_with_the_program_while_its_converter_starts(const fs::path& standin, const fs::path& self) {
    g_case = "program end while starting";
    // Whether the host ends at the critical moment depends on timing, so it is tried three times,
    // each in a fresh installation with its own id file.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Installation at(standin, "starting " + std::to_string(attempt));
        const std::string batch = at.batch({at.converter_line("slow.csv", "o"), "Call Complete.exe"});
        const fs::path pid_file = at.programs / "converter.txt";
        check_eq(run_host(self, {"starting", batch, text_of(at.programs), text_of(pid_file)}), 0L,
                 "the host's status");
        const std::vector<DWORD> pids = noted_pids(pid_file);
        check_eq(pids.size(), std::size_t{1}, "the converter's process id");
        for (DWORD pid : pids) {
            // Asks the system's list and not process_alive: a process that is only half made may
            // refuse to be opened, and process_alive would take that for its end.
            const bool gone = eventually(
                [&] { return !listed_process([pid](DWORD listed, DWORD) { return listed == pid; }); }, 5);
            check(gone,
                  "the converter " + std::to_string(pid) + " ended with the program that was starting it");
            if (gone) continue;
            // Nothing of this test stays behind.
            HANDLE left = ::OpenProcess(PROCESS_TERMINATE, FALSE, pid);
            if (left) {
                ::TerminateProcess(left, 1);
                ::CloseHandle(left);
            }
        }
    }
}

} // namespace

// Takes the arguments from the wide command line because the narrow argv passes through the
// process's code page and could lose letters of the paths. The same program also serves as the
// host: with five words and a mode name it runs that mode and returns before any test.
int main() {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
        const std::wstring word = wide[i];
        const int length = ::WideCharToMultiByte(CP_UTF8, 0, word.data(), static_cast<int>(word.size()),
                                                 nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(length), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, word.data(), static_cast<int>(word.size()), text.data(), length,
                              nullptr, nullptr);
        args.push_back(text);
    }
    ::LocalFree(wide);
    if (args.size() == 5 && args[1] == "host") return host_batch(args[2], args[3], args[4]);
    if (args.size() == 5 && args[1] == "starting") return host_starting_batch(args[2], args[3], args[4]);
    if (args.size() != 2) {
        std::printf("usage: process_test STANDIN.exe\n");
        return 2;
    }
    // Made absolute before the tests run, because the search test changes the current directory
    // for a while and the batches run in directories of their own.
    const fs::path standin = fs::absolute(path_of(args[1]));
    const fs::path self = fs::absolute(path_of(args[0]));
    const std::vector<std::pair<const char*, std::function<void()>>> tests = {
        {"command line", [] { command_line_splits_back_exactly(); }},
        {"command runner arguments", [&] { command_runner_passes_arguments_and_reads_statuses(standin); }},
        {"command runner search", [&] { command_runner_finds_programs_on_path_only(standin); }},
        {"command runner streams", [&] { command_runner_bounds_output_and_feeds_input(standin); }},
        {"command runner time limit", [&] { command_runner_ends_a_program_at_its_time_limit(standin); }},
        {"batch arguments", [&] { batch_arguments_arrive_exactly(standin); }},
        {"batch statuses", [&] { batch_reports_statuses_and_first_error_lines(standin); }},
        {"batch leftovers", [&] { batch_line_waits_for_what_its_program_left_behind(standin); }},
        {"end batch", [&] { end_batch_ends_the_converter_and_its_child(standin); }},
        {"program end", [&] { batch_ends_with_the_program_that_ran_it(standin, self); }},
        {"program end while starting",
         [&] { batch_ends_with_the_program_while_its_converter_starts(standin, self); }},
    };
    // A test's result is the change in g_failures while it ran. An exception counts as one failure
    // and ends only that test; the others still run.
    for (const auto& [name, test] : tests) {
        const int before = g_failures;
        const auto start = std::chrono::steady_clock::now();
        try {
            test();
        } catch (const std::exception& e) {
            check(false, std::string("exception: ") + e.what());
        }
        std::printf("%s %s (%.1f s)\n", g_failures == before ? "ok  " : "FAIL", name, seconds_since(start));
        std::fflush(stdout);
    }
    std::printf("%d failure(s)\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
