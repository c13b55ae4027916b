// Starting Windows processes with CreateProcessW: no command interpreter, the standard handles
// handed over as the only inherited handles, the process put into a job before it runs.
#include "platform/win32/win32_spawn.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace corvane::win32 {

std::optional<std::wstring> widen(std::string_view utf8) {
    if (utf8.empty()) return std::wstring();
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length) !=
        length)
        return std::nullopt;
    return wide;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int size = static_cast<int>(utf16.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 ? narrow(std::wstring_view(buffer, length)) : std::string();
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) text = "system error " + std::to_string(code);
    return text;
}

Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        reset(other.m_handle);
        other.m_handle = nullptr;
    }
    return *this;
}

void Handle::reset(HANDLE handle) {
    if (m_handle) ::CloseHandle(m_handle);
    m_handle = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

Handle make_job(DWORD& error) {
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job) {
        error = ::GetLastError();
        return job;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        error = ::GetLastError();
        return Handle();
    }
    return job;
}

long active_processes(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                     nullptr))
        return -1;
    return static_cast<long>(accounting.ActiveProcesses);
}

bool end_job(HANDLE job, double seconds) {
    ::TerminateJobObject(job, 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const long active = active_processes(job);
        if (active == 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // A process started while the first call ran is ended too.
        if (active > 0) ::TerminateJobObject(job, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool make_pipe(Handle& read_end, Handle& write_end, DWORD& error) {
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, nullptr, 0)) {
        error = ::GetLastError();
        return false;
    }
    read_end.reset(read);
    write_end.reset(write);
    return true;
}

Handle null_device() {
    return Handle(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
}

namespace {

// Inheritable copies of handles live only while one process is being made, one process at a time:
// a process made at the same moment on another thread can then never inherit another's pipe end
// (which would keep that pipe open after its own process ended).
std::mutex g_spawning;

Handle inheritable_copy(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return Handle();
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS))
        return Handle();
    return Handle(copy);
}

} // namespace

Handle spawn(const SpawnRequest& request, DWORD& error) {
    std::lock_guard<std::mutex> one_at_a_time(g_spawning);
    Handle input = inheritable_copy(request.input);
    Handle output = inheritable_copy(request.output);
    Handle errors = inheritable_copy(request.errors);
    std::vector<HANDLE> inherited;
    for (const Handle* handle : {&input, &output, &errors})
        if (*handle) inherited.push_back(handle->get());

    // The attributes the process is made with: the list of handles it inherits (these three and
    // no other inheritable handle of this program), and the job it is made in. A process made in
    // its job is in it from the start, also when this program ends while the process is being made
    // (which takes a while); one made suspended and put into the job afterwards would then stay
    // behind for ever, suspended and in no job. Where the system cannot make a process in a job
    // (before Windows 10 version 1607), it is made suspended and put into the job at once.
    HANDLE jobs[] = {request.job};
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 2, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    bool listed = false, made_in_job = false;
    if ((!inherited.empty() || request.job) && ::InitializeProcThreadAttributeList(attributes, 2, 0, &size)) {
        const bool handles_listed =
            !inherited.empty() &&
            ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                        inherited.size() * sizeof(HANDLE), nullptr, nullptr);
        made_in_job =
            request.job && ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, jobs,
                                                       sizeof jobs, nullptr, nullptr);
        listed = handles_listed || made_in_job;
        if (!listed) ::DeleteProcThreadAttributeList(attributes);
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = errors.get();
    if (request.hidden) {
        startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
        startup.StartupInfo.wShowWindow = SW_HIDE;
    }
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;
    if (request.hidden) flags |= CREATE_NO_WINDOW;
    if (request.job && !made_in_job) flags |= CREATE_SUSPENDED;
    if (listed) {
        flags |= EXTENDED_STARTUPINFO_PRESENT;
        startup.lpAttributeList = attributes;
    }
    // CreateProcessW may write into the command line.
    std::wstring command_line = request.command_line;
    PROCESS_INFORMATION process{};
    const BOOL created = ::CreateProcessW(
        request.application.c_str(), command_line.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE,
        flags, nullptr, request.working_directory.empty() ? nullptr : request.working_directory.c_str(),
        &startup.StartupInfo, &process);
    if (!created) error = ::GetLastError();
    if (listed) ::DeleteProcThreadAttributeList(attributes);
    if (!created) return Handle();
    Handle process_handle(process.hProcess);
    Handle thread(process.hThread);
    if (request.job && !made_in_job) {
        if (!::AssignProcessToJobObject(request.job, process.hProcess)) {
            // A process outside the job could outlive whatever ends the job: it never runs.
            error = ::GetLastError();
            ::TerminateProcess(process.hProcess, 1);
            ::WaitForSingleObject(process.hProcess, 5000);
            return Handle();
        }
        ::ResumeThread(process.hThread);
    }
    return process_handle;
}

namespace {

bool is_file(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool has_extension(const std::wstring& name) {
    const std::size_t separator = name.find_last_of(L"\\/:");
    const std::size_t dot = name.find_last_of(L'.');
    return dot != std::wstring::npos && (separator == std::wstring::npos || dot > separator);
}

std::optional<std::wstring> existing_program(const std::wstring& path) {
    if (has_extension(path)) {
        if (is_file(path)) return path;
        return std::nullopt;
    }
    for (const wchar_t* extension : {L".exe", L".com"})
        if (is_file(path + extension)) return path + extension;
    return std::nullopt;
}

} // namespace

std::optional<std::wstring> find_program(const std::wstring& name) {
    if (name.empty()) return std::nullopt;
    if (name.find_first_of(L"\\/:") != std::wstring::npos) return existing_program(name);
    const DWORD length = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (length == 0) return std::nullopt;
    std::wstring path(length, L'\0');
    path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), length));
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = path.find(L';', begin);
        if (end == std::wstring::npos) end = path.size();
        std::wstring directory = path.substr(begin, end - begin);
        if (directory.size() >= 2 && directory.front() == L'"' && directory.back() == L'"')
            directory = directory.substr(1, directory.size() - 2);
        // Only absolute directories: a relative one would search the current directory after all.
        const bool absolute = (directory.size() >= 3 && directory[1] == L':' &&
                               (directory[2] == L'\\' || directory[2] == L'/')) ||
                              (directory.size() >= 2 && directory[0] == L'\\' && directory[1] == L'\\');
        if (absolute) {
            if (directory.back() != L'\\' && directory.back() != L'/') directory += L'\\';
            if (auto found = existing_program(directory + name)) return found;
        }
        begin = end + 1;
    }
    return std::nullopt;
}

} // namespace corvane::win32
