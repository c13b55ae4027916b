// Where the program's own files and the installation are, and the per-user installation made and
// brought up to date from the installed files.
#include "installation/installation.h"
#include "tests/support/fixture.h"

#include "tests/support/native_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_raw;

struct Environment {
    std::map<std::string, std::string> values;
    EnvironmentLookup lookup() const {
        return [this](const char* name) -> const char* {
            auto it = values.find(name);
            return it == values.end() ? nullptr : it->second.c_str();
        };
    }
};

// A system layout PREFIX/lib/corvanesync/ with the marker and PREFIX/share/corvanesync/ with a
// help page, its style sheet, "Stats.csv" and "Install.ini".
struct SystemLayout {
    test::TempInstall temp;
    std::string prefix = temp.root() + "usr/";
    std::string programs = prefix + "lib/corvanesync/";
    std::string own_files = prefix + "share/corvanesync/";
    SystemLayout() {
        write_raw(programs + kSystemLayoutMarker, "marker\n");
        write_raw(own_files + "Docs/Intro.htm", "<html>Intro 1</html>\r\n");
        write_raw(own_files + "Docs/help.css", "body { }\n");
        write_raw(own_files + "Stats.csv", "UpTrends,1\r\n");
        write_raw(own_files + "Install.ini", "ServiceWebSiteAddress,https://package.example\r\n");
    }
};

// The Windows installer's layout INSTDIR/Feedlet/: the programs with the marker, the help pages,
// "Stats.csv" and "Install.ini" beside them.
struct WindowsLayout {
    test::TempInstall temp;
    std::string instdir = temp.root() + "Programs/CorvaneSync/";
    std::string programs = instdir + "Feedlet/";
    std::string local = temp.root() + "AppData/Local";
    WindowsLayout() {
        write_raw(programs + kSystemLayoutMarker, "marker\r\n");
        write_raw(programs + "corvanesync.exe", "MZ");
        write_raw(programs + "Docs/Intro.htm", "<html>Intro 1</html>\r\n");
        write_raw(programs + "Docs/help.css", "body { }\n");
        write_raw(programs + "Stats.csv", "UpTrends,1\r\n");
        write_raw(programs + "Install.ini", "ServiceWebSiteAddress,https://installer.example\r\n");
    }
};

// A path with every separator written "/", as tree() names its files on every system.
std::string slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Every file under the directory with its content, by its slashed path.
std::map<std::string, std::string> tree(const std::string& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        if (entry.is_regular_file()) files[slashed(entry.path().string())] = read_file(entry.path().string());
    return files;
}

// The system layout (the programs in lib/, their files in share/, each user's installation under
// $XDG_DATA_HOME) is the Linux package's; the Windows build lays out portable installations only.
#ifdef _WIN32
#define SKIP_THE_SYSTEM_LAYOUT_ON_WINDOWS()                                                                  \
    GTEST_SKIP() << "the system layout (lib/, share/, $XDG_DATA_HOME) is the Linux package's; Windows is "   \
                    "portable only"
#else
#define SKIP_THE_SYSTEM_LAYOUT_ON_WINDOWS() (void)0
#endif

TEST(Installation, PortableInstallationIsTheProgramsOwnDirectory) {
    test::TempInstall temp;
    Environment env{{{"CORVANESYNC_HOME", temp.root() + "elsewhere"}, {"HOME", temp.root()}}};
    // Write permission or not, only the marker decides.
    InstallationPlaces places = locate_installation(temp.program_dir(), env.lookup());
    EXPECT_FALSE(places.per_user);
    EXPECT_EQ(places.programs, temp.program_dir());
    EXPECT_EQ(places.own_files, temp.program_dir());
    EXPECT_EQ(places.installation, temp.program_dir());
    EXPECT_EQ(prepare_installation(places).copied, 0);
    EXPECT_FALSE(fs::exists(temp.root() + "elsewhere"));
    EXPECT_FALSE(fs::exists(temp.program_dir() + "Docs"));
}

TEST(Installation, SystemLayoutChoosesTheUsersInstallation) {
    SKIP_THE_SYSTEM_LAYOUT_ON_WINDOWS();
    SystemLayout layout;
    const std::string home = layout.temp.root() + "home/";
    struct Case {
        std::map<std::string, std::string> values;
        std::string installation; // relative to the temporary root; empty: no home at all
        bool by_data_home = false; // XDG_DATA_HOME chose it, and goes with it into a schedule
    };
    const Case cases[] = {
        {{{"HOME", home}}, "home/.local/share/corvanesync/Feedlet/"},
        {{{"HOME", home}, {"XDG_DATA_HOME", layout.temp.root() + "data"}}, "data/corvanesync/Feedlet/", true},
        // A relative XDG_DATA_HOME is invalid and passed over.
        {{{"HOME", home}, {"XDG_DATA_HOME", "data"}}, "home/.local/share/corvanesync/Feedlet/"},
        {{{"HOME", home}, {"XDG_DATA_HOME", ""}}, "home/.local/share/corvanesync/Feedlet/"},
        {{{"HOME", home},
          {"XDG_DATA_HOME", layout.temp.root() + "data"},
          {"CORVANESYNC_HOME", layout.temp.root() + "mine"}},
         "mine/Feedlet/"},
        {{{"CORVANESYNC_HOME", layout.temp.root() + "mine/"}}, "mine/Feedlet/"},
        {{{"CORVANESYNC_HOME", layout.temp.root() + "x/../mine//"}}, "mine/Feedlet/"},
        {{}, ""},
        {{{"HOME", ""}}, ""},
    };
    for (const Case& c : cases) {
        Environment env{c.values};
        SCOPED_TRACE(c.installation);
        // The program directory as the system reports it: without a trailing separator.
        std::string program_directory = layout.programs.substr(0, layout.programs.size() - 1);
        if (c.installation.empty()) {
            try {
                locate_installation(program_directory, env.lookup());
                ADD_FAILURE() << "no home gave an installation";
            } catch (const AppError& e) {
                EXPECT_EQ(e.number(), err::PathNotFound);
            }
            continue;
        }
        InstallationPlaces places = locate_installation(program_directory, env.lookup());
        EXPECT_TRUE(places.per_user);
        EXPECT_EQ(places.programs, layout.programs);
        EXPECT_EQ(places.own_files, layout.own_files);
        EXPECT_EQ(places.installation, layout.temp.root() + c.installation);
        // A scheduled start is led to the same folder, whatever its own environment holds.
        std::vector<std::pair<std::string, std::string>> environment{
            {"CORVANESYNC_HOME", layout.temp.root() + c.installation.substr(0, c.installation.size() - 9)}};
        if (c.by_data_home) environment.emplace_back("XDG_DATA_HOME", c.values.at("XDG_DATA_HOME"));
        EXPECT_EQ(places.environment, environment);
    }
    // A portable installation is found beside the launcher: nothing to give it.
    EXPECT_TRUE(locate_installation(layout.temp.program_dir(), Environment{{{"HOME", home}}}.lookup()).environment.empty());
}

// An installed Windows program works on %LOCALAPPDATA%\CorvaneSync\ unless CORVANESYNC_HOME names a
// folder; the Linux variables mean nothing there. Its own files are the ones beside it.
TEST(Installation, WindowsInstalledProgramChoosesTheUsersInstallation) {
    WindowsLayout layout;
    const std::string root = layout.temp.root();
    struct Case {
        std::map<std::string, std::string> values;
        std::string installation; // relative to the temporary root; empty: no home at all
    };
    const Case cases[] = {
        {{{"LOCALAPPDATA", layout.local}}, "AppData/Local/CorvaneSync/Feedlet/"},
        {{{"LOCALAPPDATA", layout.local + "/"}, {"HOME", root + "home"}, {"XDG_DATA_HOME", root + "data"}},
         "AppData/Local/CorvaneSync/Feedlet/"},
        {{{"LOCALAPPDATA", layout.local}, {"CORVANESYNC_HOME", root + "mine"}}, "mine/Feedlet/"},
        {{{"CORVANESYNC_HOME", root + "mine/"}}, "mine/Feedlet/"},
        // A relative or empty LOCALAPPDATA names no folder; HOME and XDG_DATA_HOME are not Windows'.
        {{{"LOCALAPPDATA", "AppData/Local"}}, ""},
        {{{"LOCALAPPDATA", ""}, {"HOME", root + "home"}, {"XDG_DATA_HOME", root + "data"}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        Environment env{c.values};
        SCOPED_TRACE(c.installation);
        // The program directory as Qt reports it: without a trailing separator.
        const std::string program_directory = layout.programs.substr(0, layout.programs.size() - 1);
        if (c.installation.empty()) {
            try {
                locate_installation(program_directory, env.lookup(), InstallationSystem::Windows);
                ADD_FAILURE() << "no home gave an installation";
            } catch (const AppError& e) {
                EXPECT_EQ(e.number(), err::PathNotFound);
                EXPECT_NE(e.description().find("LOCALAPPDATA"), std::string::npos) << e.description();
            }
            continue;
        }
        InstallationPlaces places = locate_installation(program_directory, env.lookup(), InstallationSystem::Windows);
        EXPECT_TRUE(places.per_user);
        EXPECT_FALSE(places.private_modes);
        EXPECT_EQ(places.named_folder, c.values.contains("CORVANESYNC_HOME"));
        EXPECT_EQ(places.programs, test::native_path(layout.programs));
        EXPECT_EQ(places.own_files, test::native_path(layout.programs));
        EXPECT_EQ(places.installation, test::native_path(root + c.installation));
        // A scheduled start is led to the same folder, whatever its own environment holds.
        const std::vector<std::pair<std::string, std::string>> environment{
            {"CORVANESYNC_HOME", test::native_path(root + c.installation.substr(0, c.installation.size() - 9))}};
        EXPECT_EQ(places.environment, environment);
    }
    // Without the marker (the portable zip) everything stays beside the program, whatever is set.
    write_raw(layout.temp.program_dir() + "corvanesync.exe", "MZ");
    Environment env{{{"LOCALAPPDATA", layout.local}, {"CORVANESYNC_HOME", root + "mine"}}};
    InstallationPlaces portable = locate_installation(layout.temp.program_dir(), env.lookup(), InstallationSystem::Windows);
    EXPECT_FALSE(portable.per_user);
    EXPECT_EQ(portable.own_files, layout.temp.program_dir());
    EXPECT_EQ(portable.installation, layout.temp.program_dir());
    EXPECT_TRUE(portable.environment.empty());
    EXPECT_EQ(prepare_installation(portable).copied, 0);
    EXPECT_FALSE(fs::exists(layout.local));
    EXPECT_FALSE(fs::exists(root + "mine"));
}

TEST(Installation, FirstStartMakesTheInstallationAndUpgradesReachOnlyTheProgramsFiles) {
    SKIP_THE_SYSTEM_LAYOUT_ON_WINDOWS();
    SystemLayout layout;
    Environment env{{{"HOME", layout.temp.root() + "home"}}};
    const auto package_before = tree(layout.prefix);
    InstallationPlaces places = locate_installation(layout.programs, env.lookup());
    const std::string feedlet = places.installation;
    const std::string root = layout.temp.root() + "home/.local/share/corvanesync/";
    ASSERT_EQ(feedlet, root + "Feedlet/");

    // The launcher makes the program directory before the first start.
    fs::create_directories(feedlet);
    EXPECT_EQ(prepare_installation(places).copied, 3);
    EXPECT_EQ(read_file(feedlet + "Docs/Intro.htm"), "<html>Intro 1</html>\r\n");
    EXPECT_EQ(read_file(feedlet + "Docs/help.css"), "body { }\n");
    EXPECT_EQ(read_file(feedlet + "Stats.csv"), "UpTrends,1\r\n");
    EXPECT_TRUE(fs::is_directory(root + "CSVFiles"));
    EXPECT_EQ(tree(layout.prefix), package_before);

    // The user's own files, and a start that finds everything up to date copies nothing.
    write_raw(feedlet + "Feedlet.ini", "UserName,someone\r\n");
    write_raw(feedlet + "Download1.csv", "eSignal,eSignal\r\n");
    write_raw(feedlet + "LogFile.txt", "log\r\n");
    write_raw(feedlet + "RunListNum.txt", "0\r\n");
    write_raw(feedlet + "Install.ini", "ServiceWebSiteAddress,https://mine.example\r\n");
    write_raw(root + "CSVFiles/Daily/SPY.csv", "data\r\n");
    write_raw(root + "Master.csv", "master\r\n");
    EXPECT_EQ(prepare_installation(places).copied, 0);

    // A newer package: a changed help page and "Stats.csv", a new page.
    write_raw(layout.own_files + "Docs/Intro.htm", "<html>Intro 2</html>\r\n");
    write_raw(layout.own_files + "Docs/TestSettings.htm", "<html>Test</html>\r\n");
    write_raw(layout.own_files + "Stats.csv", "UpTrends,1\r\nDownTrends,2\r\n");
    auto user_files = tree(root);
    user_files.erase(slashed(feedlet + "Docs/Intro.htm"));
    user_files.erase(slashed(feedlet + "Stats.csv"));
    EXPECT_EQ(prepare_installation(places).copied, 3);
    EXPECT_EQ(read_file(feedlet + "Docs/Intro.htm"), "<html>Intro 2</html>\r\n");
    EXPECT_EQ(read_file(feedlet + "Docs/TestSettings.htm"), "<html>Test</html>\r\n");
    EXPECT_EQ(read_file(feedlet + "Stats.csv"), "UpTrends,1\r\nDownTrends,2\r\n");
    auto after = tree(root);
    for (const auto& [path, content] : user_files)
        EXPECT_EQ(after[path], content) << path;
    EXPECT_EQ(after.size(), user_files.size() + 3); // no temporary file left either

    // A help page a user removed comes back.
    fs::remove(feedlet + "Docs/help.css");
    EXPECT_EQ(prepare_installation(places).copied, 1);
    EXPECT_EQ(read_file(feedlet + "Docs/help.css"), "body { }\n");
}

fs::perms mode_of(const std::string& path) { return fs::status(path).permissions() & fs::perms::mask; }

// The first start of an installed Windows program makes %LOCALAPPDATA%\CorvaneSync\ from the files
// beside it; a newer installer's help pages and "Stats.csv" reach it at the next start and nothing of
// the user's is touched. The modes are left to the system: the folder is the user's already.
TEST(Installation, WindowsFirstStartMakesTheInstallationAndUpgradesReachOnlyTheProgramsFiles) {
    WindowsLayout layout;
    const mode_t saved = ::umask(022);
    Environment env{{{"LOCALAPPDATA", layout.local}}};
    InstallationPlaces places = locate_installation(layout.programs, env.lookup(), InstallationSystem::Windows);
    const std::string root = layout.local + "/CorvaneSync/";
    const std::string feedlet = root + "Feedlet/";
    ASSERT_EQ(places.installation, test::native_path(feedlet));
    const auto installed_before = tree(layout.instdir);

    PreparedInstallation first = prepare_installation(places);
    EXPECT_EQ(first.copied, 3);
    EXPECT_TRUE(first.failures.empty());
    EXPECT_FALSE(first.made_private);
    EXPECT_EQ(read_file(feedlet + "Docs/Intro.htm"), "<html>Intro 1</html>\r\n");
    EXPECT_EQ(read_file(feedlet + "Docs/help.css"), "body { }\n");
    EXPECT_EQ(read_file(feedlet + "Stats.csv"), "UpTrends,1\r\n");
    EXPECT_TRUE(fs::is_directory(root + "CSVFiles"));
    // Neither the programs nor the marker, nor "Install.ini", which stays the installer's.
    for (const char* name : {"corvanesync.exe", "system-layout", "Install.ini"})
        EXPECT_FALSE(fs::exists(feedlet + name)) << name;
    EXPECT_EQ(installation_value(places, "ServiceWebSiteAddress"), "https://installer.example");
#ifndef _WIN32
    // The Windows variant leaves the modes to the umask (on Windows itself there are none to set).
    const fs::perms usual = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
    for (const std::string& directory : {root, feedlet, feedlet + "Docs", root + "CSVFiles"})
        EXPECT_EQ(mode_of(directory), usual) << directory;
#endif
    EXPECT_EQ(tree(layout.instdir), installed_before);

    // The user's own files, then an upgrade in place: a changed page and "Stats.csv", a new page.
    write_raw(feedlet + "Feedlet.ini", "UserName,someone\r\n");
    write_raw(feedlet + "Download1.csv", "eSignal,eSignal\r\n");
    write_raw(feedlet + "LogFile.txt", "log\r\n");
    write_raw(feedlet + "RunListNum.txt", "0\r\n");
    write_raw(root + "CSVFiles/Daily/SPY.csv", "data\r\n");
    write_raw(root + "Masterfile2.csv", "master\r\n");
    EXPECT_EQ(prepare_installation(places).copied, 0);
    write_raw(layout.programs + "Docs/Intro.htm", "<html>Intro 2</html>\r\n");
    write_raw(layout.programs + "Docs/TestSettings.htm", "<html>Test</html>\r\n");
    write_raw(layout.programs + "Stats.csv", "UpTrends,1\r\nDownTrends,2\r\n");
    auto user_files = tree(root);
    user_files.erase(slashed(feedlet + "Docs/Intro.htm"));
    user_files.erase(slashed(feedlet + "Stats.csv"));
    EXPECT_EQ(prepare_installation(places).copied, 3);
    EXPECT_EQ(read_file(feedlet + "Docs/Intro.htm"), "<html>Intro 2</html>\r\n");
    EXPECT_EQ(read_file(feedlet + "Docs/TestSettings.htm"), "<html>Test</html>\r\n");
    EXPECT_EQ(read_file(feedlet + "Stats.csv"), "UpTrends,1\r\nDownTrends,2\r\n");
    auto after = tree(root);
    for (const auto& [path, content] : user_files)
        EXPECT_EQ(after[path], content) << path;
    EXPECT_EQ(after.size(), user_files.size() + 3);

    // An installation folder open to others keeps its modes: no POSIX modes are Windows' matter.
#ifndef _WIN32
    fs::permissions(root, usual | fs::perms::group_write | fs::perms::others_write);
    EXPECT_FALSE(prepare_installation(places).made_private);
    EXPECT_EQ(mode_of(root), usual | fs::perms::group_write | fs::perms::others_write);
#else
    EXPECT_FALSE(prepare_installation(places).made_private);
#endif
    ::umask(saved);
}

// The installation holds the user name and the sealed password: the directories made for it, and
// the parents made with them, are the user's alone (0700); an installation made open to others by
// an earlier version is closed at the next start. A portable one keeps the modes its user gave it.
TEST(Installation, APerUserInstallationIsTheUsersAlone) {
    SKIP_THE_SYSTEM_LAYOUT_ON_WINDOWS();
    SystemLayout layout;
    const mode_t saved = ::umask(022); // a session's usual mask: made directories would be 0755
    const std::string root = layout.temp.root();
    const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    fs::create_directories(root + "existing");
    fs::permissions(root + "existing", open);

    Environment fresh{{{"XDG_DATA_HOME", root + "existing/new/share"}}};
    PreparedInstallation made = prepare_installation(locate_installation(layout.programs, fresh.lookup()));
    EXPECT_FALSE(made.made_private);
    for (const char* directory : {"existing/new", "existing/new/share", "existing/new/share/corvanesync",
                                  "existing/new/share/corvanesync/Feedlet", "existing/new/share/corvanesync/Feedlet/Docs",
                                  "existing/new/share/corvanesync/CSVFiles"})
        EXPECT_EQ(mode_of(root + directory), fs::perms::owner_all) << directory;
    EXPECT_EQ(mode_of(root + "existing"), open);

    // Made open by an earlier version: the installation's folder is closed, once.
    fs::create_directories(root + "old/corvanesync/Feedlet/Docs");
    for (const char* directory : {"old/corvanesync", "old/corvanesync/Feedlet", "old/corvanesync/Feedlet/Docs"})
        fs::permissions(root + directory, open);
    Environment earlier{{{"XDG_DATA_HOME", root + "old"}}};
    InstallationPlaces places = locate_installation(layout.programs, earlier.lookup());
    EXPECT_TRUE(prepare_installation(places).made_private);
    EXPECT_EQ(mode_of(root + "old/corvanesync"), fs::perms::owner_all);
    EXPECT_EQ(mode_of(root + "old/corvanesync/Feedlet"), open); // unreachable for others now; left as it was
    EXPECT_FALSE(prepare_installation(places).made_private);

    // A folder the user named in CORVANESYNC_HOME keeps the modes the user gave it.
    fs::create_directories(root + "shared/Feedlet/Docs");
    fs::permissions(root + "shared", open);
    Environment named{{{"CORVANESYNC_HOME", root + "shared"}}};
    EXPECT_FALSE(prepare_installation(locate_installation(layout.programs, named.lookup())).made_private);
    EXPECT_EQ(mode_of(root + "shared"), open);

    // A portable installation keeps its modes.
    fs::permissions(layout.temp.program_dir(), open);
    EXPECT_FALSE(prepare_installation(locate_installation(layout.temp.program_dir(), earlier.lookup())).made_private);
    EXPECT_EQ(mode_of(layout.temp.program_dir()), open);
    ::umask(saved);
}

TEST(Installation, AFileThatCannotBeCopiedStopsNeitherTheOthersNorTheStart) {
    SKIP_THE_SYSTEM_LAYOUT_ON_WINDOWS();
    SystemLayout layout;
    Environment env{{{"HOME", layout.temp.root() + "home"}}};
    InstallationPlaces places = locate_installation(layout.programs, env.lookup());
    fs::create_directories(places.installation + "Docs/Intro.htm/kept");
    PreparedInstallation prepared = prepare_installation(places);
    EXPECT_EQ(prepared.copied, 2);
    ASSERT_EQ(prepared.failures.size(), 1u);
    EXPECT_NE(prepared.failures[0].find("Intro.htm"), std::string::npos) << prepared.failures[0];
    EXPECT_TRUE(fs::exists(places.installation + "Docs/Intro.htm/kept"));
    EXPECT_EQ(read_file(places.installation + "Stats.csv"), "UpTrends,1\r\n");

    // Installed files that are missing are reported; the installation is still made.
    fs::remove_all(layout.own_files);
    PreparedInstallation broken = prepare_installation(places);
    EXPECT_EQ(broken.copied, 0);
    EXPECT_EQ(broken.failures.size(), 2u);

    // A home where no directory can be made is reported as such.
    write_raw(layout.temp.root() + "plain-file", "x");
    Environment blocked{{{"CORVANESYNC_HOME", layout.temp.root() + "plain-file/corvanesync"}}};
    try {
        prepare_installation(locate_installation(layout.programs, blocked.lookup()));
        ADD_FAILURE() << "an installation was made under a plain file";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), err::PathFileAccess);
    }
}

TEST(Installation, InstallationValuesComeFromTheInstallationBeforeThePackage) {
    SKIP_THE_SYSTEM_LAYOUT_ON_WINDOWS();
    SystemLayout layout;
    Environment env{{{"HOME", layout.temp.root() + "home"}}};
    InstallationPlaces places = locate_installation(layout.programs, env.lookup());
    prepare_installation(places);
    // Install.ini is the package's: it is not copied, so that a newer package's value reaches.
    EXPECT_FALSE(fs::exists(places.installation + "Install.ini"));
    EXPECT_EQ(installation_value(places, "ServiceWebSiteAddress"), "https://package.example");
    write_raw(places.installation + "Install.ini", "ServiceWebSiteAddress,\r\n");
    EXPECT_EQ(installation_value(places, "ServiceWebSiteAddress"), "https://package.example");
    write_raw(places.installation + "Install.ini", "Other,x\nServiceWebSiteAddress, https://mine.example \n");
    EXPECT_EQ(installation_value(places, "ServiceWebSiteAddress"), "https://mine.example");

    test::TempInstall portable;
    InstallationPlaces own = locate_installation(portable.program_dir(), env.lookup());
    EXPECT_EQ(installation_value(own, "ServiceWebSiteAddress"), "");
    write_raw(portable.program_dir() + "Install.ini", "ServiceWebSiteAddress,https://portable.example\r\n");
    EXPECT_EQ(installation_value(own, "ServiceWebSiteAddress"), "https://portable.example");
}

TEST(Installation, TheProgramStartsOnTheUsersInstallationAsOnAPortableOne) {
    SKIP_THE_SYSTEM_LAYOUT_ON_WINDOWS();
    SystemLayout linux_layout;
    WindowsLayout windows_layout;
    struct Case {
        InstallationSystem system;
        std::string programs;
        Environment env;
        std::string root;
    };
    const Case cases[] = {
        {InstallationSystem::Linux, linux_layout.programs, Environment{{{"HOME", linux_layout.temp.root() + "home"}}},
         linux_layout.temp.root() + "home/.local/share/corvanesync/"},
        {InstallationSystem::Windows, windows_layout.programs, Environment{{{"LOCALAPPDATA", windows_layout.local}}},
         windows_layout.local + "/CorvaneSync/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        InstallationPlaces places = locate_installation(c.programs, c.env.lookup(), c.system);
        prepare_installation(places);
        fs::current_path(places.installation);
        test::TestPlatform tp;
        Form1 form(tp.platform, places.installation);
        form.ProgramsDirectory = places.programs;
        form.Form_Load();
        EXPECT_EQ(form.RootDirectory, c.root);
        EXPECT_EQ(form.ProgramDirectory, c.root + "Feedlet/");
        EXPECT_EQ(form.PathToDataFiles.text(), c.root + "CSVFiles/");
        // The lists and help pages are read from the current directory: the installation's.
        EXPECT_EQ(fs::current_path().string() + "/", c.root + "Feedlet/");
        EXPECT_EQ(read_file(c.root + "Feedlet/RunListNum.txt"), "0\r\n");
        EXPECT_FALSE(fs::exists(c.programs + "RunListNum.txt"));
        EXPECT_FALSE(fs::exists(c.programs + "LogFile.txt"));
    }
}

} // namespace
} // namespace corvane
