// The environment and the program's own path on Windows: the UTF-16 environment block and
// GetModuleFileNameW, both handed over as UTF-8.
#include "platform/environment.h"

#include "platform/win32/win32_text.h"

#include <windows.h>

#include <shellapi.h>

#include <map>
#include <memory>
#include <mutex>

namespace corvane {

const char* environment_value(const char* name) {
    const std::wstring key = win32::wide(name);
    std::wstring value(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        value.resize(length);
    }
    // Each distinct value is kept for the rest of the program, so that the pointer handed out
    // stays valid (as std::getenv's does) whatever the environment does next.
    static std::mutex mutex;
    static std::map<std::string, std::map<std::string, std::unique_ptr<std::string>>> kept;
    std::lock_guard lock(mutex);
    std::unique_ptr<std::string>& text = kept[name][win32::utf8(value)];
    if (!text) text = std::make_unique<std::string>(win32::utf8(value));
    return text->c_str();
}

std::string this_program_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return win32::utf8(path);
        }
        if (path.size() > 32768) return {};
        path.resize(path.size() * 2);
    }
}

Utf8Arguments::Utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide && count == argc) {
        for (int i = 0; i < count; ++i) m_texts.push_back(win32::utf8(wide[i]));
    } else {
        m_texts.assign(argv, argv + argc); // a command line that does not match argv: taken as it came
    }
    if (wide) ::LocalFree(wide);
    for (std::string& text : m_texts) m_pointers.push_back(text.data());
    m_pointers.push_back(nullptr);
}

} // namespace corvane
