// A temporary installation for tests: ROOT/Feedlet/ as the program directory, removed afterwards,
// and helpers to read and write its files.
#pragma once

#include "base/utf8_path.h"
#include "files/text_files.h"
#include "form/form1.h"
#include "tests/support/scripted_platform.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

class TempInstall {
public:
    // ROOT is a new temporary directory, or the folder of that name (UTF-8) inside one.
    explicit TempInstall(const std::string& folder = {});
    ~TempInstall();
    TempInstall(const TempInstall&) = delete;
    TempInstall& operator=(const TempInstall&) = delete;

    // ROOT/ and ROOT/Feedlet/, with trailing separators.
    std::string root() const { return text_of(m_root) + kSep; }
    std::string program_dir() const { return root() + "Feedlet" + kSep; }
    std::string path(const std::string& relative) const { return root() + relative; }
    // The temporary directory that holds everything, ROOT itself unless ROOT is a folder in it.
    const std::filesystem::path& temp_directory() const { return m_temp; }

private:
    std::filesystem::path m_temp;
    std::filesystem::path m_root;
    std::filesystem::path m_previous_directory;
};

// Writes the lines, each ended by CR LF, creating the parent directories.
void write_file(const std::string& path, const std::vector<std::string>& lines);
void write_raw(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
// The file's lines without their CR LF.
std::vector<std::string> read_lines(const std::string& path);

// A window object on the scripted platform whose program file lies in the installation's program
// directory. Form_Load is not called.
struct FormFixture {
    TempInstall install;
    TestPlatform tp;
    std::unique_ptr<Form1> form;
    // The installation in a new temporary directory, or in the folder of that name inside one.
    explicit FormFixture(const std::string& folder = {});
    // Runs Form_Load, which the scripted program end may leave through ProgramEnded.
    bool load_and_report_end();
};

} // namespace corvane::test
