// A temporary installation for tests.
#include "tests/support/fixture.h"

#include "tests/support/temp_directory.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvane::test {

namespace fs = std::filesystem;

// Builds a throwaway installation in a temporary directory, runs a form from it, and reads and
// writes its files as exact bytes. The constructor remembers the current directory and moves into
// the program directory; the destructor goes back and deletes the tree. The current directory
// belongs to the whole process, so installations that overlap must be destroyed in reverse order
// of creation.
TempInstall::TempInstall(const std::string& folder) {
    m_temp = path_of(make_temp_directory("corvane-test-"));
    m_root = folder.empty() ? m_temp : m_temp / path_of(folder);
    fs::create_directories(m_root / "Feedlet");
    m_previous_directory = fs::current_path();
    // Unattended starts read RunListNum.txt from the start directory: the program directory.
    fs::current_path(m_root / "Feedlet");
}

TempInstall::~TempInstall() {
    std::error_code ec;
    // Leaving comes first, because some platforms refuse to delete a current directory. Errors go
    // to ec, as an exception escaping a destructor would end the program.
    fs::current_path(m_previous_directory, ec);
    // If a test took rights away from ROOT, the owner needs them back to delete its entries.
    fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_temp, ec);
}

void write_raw(const std::string& path, const std::string& content) {
    fs::create_directories(path_of(path).parent_path());
    std::ofstream out(path_of(path), std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

void write_file(const std::string& path, const std::vector<std::string>& lines) {
    std::string content;
    for (const auto& line : lines) content += line + "\r\n";
    write_raw(path, content);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path_of(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> read_lines(const std::string& path) {
    std::string content = read_file(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find("\r\n", start);
        // A last line without CR LF is still returned; after a final CR LF the loop simply ends,
        // so no empty line is added.
        if (end == std::string::npos) {
            lines.push_back(content.substr(start));
            break;
        }
        lines.push_back(content.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

FormFixture::FormFixture(const std::string& folder)
    : install(folder), form(std::make_unique<Form1>(tp.platform, install.program_dir())) {}

bool FormFixture::load_and_report_end() {
    try {
        form->Form_Load();
    } catch (const ProgramEnded&) {
        return true;
    }
    return false;
}

} // namespace corvane::test
