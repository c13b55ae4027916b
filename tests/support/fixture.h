// A temporary installation for tests: ROOT/Feedlet/ as the program directory, removed afterwards,
// and helpers to read and write its files.
#pragma once

#include "form/form1.h"
#include "tests/support/scripted_platform.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

class TempInstall {
public:
    TempInstall();
    ~TempInstall();
    TempInstall(const TempInstall&) = delete;
    TempInstall& operator=(const TempInstall&) = delete;

    // ROOT/ and ROOT/Feedlet/, with trailing separators.
    std::string root() const { return m_root.string() + "/"; }
    std::string program_dir() const { return root() + "Feedlet/"; }
    std::string path(const std::string& relative) const { return root() + relative; }

private:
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
    FormFixture();
    // Runs Form_Load, which the scripted program end may leave through ProgramEnded.
    bool load_and_report_end();
};

} // namespace corvane::test
