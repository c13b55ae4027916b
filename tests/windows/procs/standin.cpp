// A stand-in for the outside programs the Windows process code starts: named PxFiles.exe it records
// its arguments and acts on the price file's name; named Complete.exe it writes the marker file it is
// given; named corvanesync.exe it plays the program for the launcher (CORVANE_STANDIN says how);
// otherwise (and for the processes it starts itself) its first argument says what to do
// (echo, exit, cat, spew, sleep, late, tree). It reads its arguments with CommandLineToArgvW, as
// Windows programs do.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                             0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                          nullptr, nullptr);
    return text;
}

void write_handle(HANDLE handle, const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        DWORD written = 0;
        if (!::WriteFile(handle, text.data() + at, static_cast<DWORD>(text.size() - at), &written, nullptr))
            return;
        at += written;
    }
}

void append(const std::wstring& path, const std::string& text) {
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) std::exit(90);
    write_handle(file, text);
    ::CloseHandle(file);
}

std::wstring own_path() {
    wchar_t path[32768];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, 32768);
    return std::wstring(path, length);
}

std::wstring base_name(const std::wstring& path) {
    const std::size_t at = path.find_last_of(L"\\/");
    return at == std::wstring::npos ? path : path.substr(at + 1);
}

// Starts this program again with the arguments (quoted simply: the tests' own words hold no quotes).
DWORD start_self(const std::wstring& arguments) {
    std::wstring line = L"\"" + own_path() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(own_path().c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup, &process))
        std::exit(91);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return process.dwProcessId;
}

bool starts_with(const std::wstring& text, const std::wstring& start) {
    return text.rfind(start, 0) == 0;
}

std::string environment(const wchar_t* name) {
    wchar_t value[32768];
    const DWORD length = ::GetEnvironmentVariableW(name, value, 32768);
    return length == 0 || length >= 32768 ? std::string() : narrow(std::wstring(value, length));
}

// Replaces the file whole: written beside it, then renamed over it. As the program does, the rename
// is tried again for a while when another process (the launcher, which reads the file while it waits
// for the program to take the number) has the file open at that moment.
void replace_file(const std::wstring& path, const std::string& content) {
    const std::wstring temp = path + L".tmp";
    ::DeleteFileW(temp.c_str());
    append(temp, content);
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (::MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
        const DWORD code = ::GetLastError();
        if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) break;
        ::Sleep(20);
    }
    std::exit(92);
}

// The program as the launcher sees it: notes what RunListNum.txt held at its start (in seen.txt),
// then, by CORVANE_STANDIN: "exit N" takes the number and ends with N, "leave N" ends with N without
// taking it, "hold S N" waits S seconds first, "announce N" takes it, tells N through
// CORVANESYNC_STATUS_FILE and stays 20 s, "say" writes a line on standard error and ends with 0.
int play_program(const std::vector<std::wstring>& args) {
    if (args.size() == 2 && args[1] == L"--version") {
        write_handle(::GetStdHandle(STD_OUTPUT_HANDLE), "CorvaneSync 5.1.7\n");
        return 0;
    }
    HANDLE file =
        ::CreateFileW(L"RunListNum.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string seen;
    if (file != INVALID_HANDLE_VALUE) {
        char block[256];
        DWORD read = 0;
        if (::ReadFile(file, block, sizeof block, &read, nullptr)) seen.assign(block, read);
        ::CloseHandle(file);
    }
    replace_file(L"seen.txt", seen);
    std::istringstream how(environment(L"CORVANE_STANDIN"));
    std::string mode;
    int first = 0, second = 0;
    how >> mode >> first >> second;
    if (mode == "leave") return first;
    if (mode == "hold") ::Sleep(static_cast<DWORD>(first) * 1000);
    replace_file(L"RunListNum.txt", "0\r\n");
    if (mode == "hold") return second;
    if (mode == "announce") {
        const std::string status_file = environment(L"CORVANESYNC_STATUS_FILE");
        if (status_file.empty()) return 93;
        const int length = ::MultiByteToWideChar(CP_UTF8, 0, status_file.data(),
                                                 static_cast<int>(status_file.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, status_file.data(), static_cast<int>(status_file.size()),
                              wide.data(), length);
        replace_file(wide, std::to_string(first) + "\n");
        ::Sleep(20000);
        return first;
    }
    if (mode == "say") {
        write_handle(::GetStdHandle(STD_ERROR_HANDLE), "CorvaneSync: a line on standard error\n");
        return 0;
    }
    return first;
}

} // namespace

int main() {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::wstring> args(wide, wide + count);
    ::LocalFree(wide);
    const std::wstring self = base_name(own_path());
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);

    if (_wcsicmp(self.c_str(), L"Complete.exe") == 0) {
        if (args.size() != 2) return 2;
        ::DeleteFileW(args[1].c_str());
        append(args[1], "1\r\n");
        return 0;
    }
    if (_wcsicmp(self.c_str(), L"PxFiles.exe") == 0 && args.size() > 1 && args[1] == L"-f") {
        wchar_t directory[32768];
        const DWORD length = ::GetCurrentDirectoryW(32768, directory);
        std::string record = "start\ncwd=" + narrow(std::wstring(directory, length)) + "\n";
        for (std::size_t i = 1; i < args.size(); ++i)
            record += "[" + narrow(args[i]) + "]\n";
        append(L"argv.txt", record);
        const std::wstring file = args.size() > 2 ? base_name(args[2]) : std::wstring();
        if (starts_with(file, L"bad")) {
            write_handle(err, "\r\nPxFiles: " + narrow(file) + " is damaged\r\nsecond\n");
            for (int i = 0; i < 3000; ++i)
                write_handle(err, "more of it\n");
            return 3;
        }
        if (starts_with(file, L"slow")) {
            const DWORD child = start_self(L"sleep 60");
            append(L"pids.txt", std::to_string(::GetCurrentProcessId()) + " " + std::to_string(child) + "\n");
            ::Sleep(60000);
            append(L"finished.txt", narrow(file) + "\n");
            return 0;
        }
        if (starts_with(file, L"leaves")) {
            start_self(L"late order.txt");
            return 0;
        }
        append(L"order.txt", "converted " + narrow(file) + "\n");
        return 0;
    }
    if (_wcsicmp(self.c_str(), L"corvanesync.exe") == 0) return play_program(args);
    if (args.size() < 2) return 2;
    const std::wstring& mode = args[1];
    if (mode == L"echo") {
        for (std::size_t i = 2; i < args.size(); ++i)
            write_handle(out, "[" + narrow(args[i]) + "]\n");
        return 0;
    }
    if (mode == L"exit" && args.size() == 3)
        return static_cast<int>(std::wcstoul(args[2].c_str(), nullptr, 10));
    if (mode == L"cat") {
        char block[65536];
        DWORD read = 0;
        HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
        while (::ReadFile(in, block, sizeof block, &read, nullptr) && read > 0)
            write_handle(out, std::string(block, read));
        return 0;
    }
    if (mode == L"spew" && args.size() == 3) {
        const std::size_t size = std::wcstoul(args[2].c_str(), nullptr, 10);
        const std::string block(65536, 'x');
        for (std::size_t done = 0; done < size; done += block.size())
            write_handle(err, block.substr(0, std::min(block.size(), size - done)));
        write_handle(out, "spewed\n");
        return 0;
    }
    if (mode == L"sleep" && args.size() >= 3) {
        ::Sleep(static_cast<DWORD>(std::wcstoul(args[2].c_str(), nullptr, 10) * 1000));
        return 0;
    }
    if (mode == L"late" && args.size() == 3) {
        ::Sleep(1000);
        append(args[2], "late done\n");
        return 0;
    }
    if (mode == L"tree" && args.size() == 4) {
        const DWORD child = start_self(L"sleep " + args[2]);
        append(args[3], std::to_string(::GetCurrentProcessId()) + " " + std::to_string(child) + "\n");
        ::Sleep(static_cast<DWORD>(std::wcstoul(args[2].c_str(), nullptr, 10) * 1000));
        return 0;
    }
    return 2;
}
