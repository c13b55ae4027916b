// Where the program's own files lie and which installation the program works on. A portable
// installation is one folder: ROOT/Feedlet/ holds the program, its own files and the user's
// settings, lists and log. A program installed under the system layout (told by a marker file
// beside it) gives each user an installation of their own, laid out like a portable one: on Linux
// it reads its own files from the system's share directory and the user's installation lies under
// the XDG data home; on Windows its own files lie beside it (the installer's Feedlet\) and the
// user's installation is %LOCALAPPDATA%\CorvaneSync\.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

// The file the package (or the Windows installer) installs beside the program.
inline constexpr const char* kSystemLayoutMarker = "system-layout";

// Whose conventions an installed program follows: where the user's installation lies, where the
// program's own files are, and whether the directories made for it are closed to other users
// through POSIX modes. The system built for by default; either can be asked for, so that both are
// testable on one system.
enum class InstallationSystem { Linux, Windows };
#ifdef _WIN32
inline constexpr InstallationSystem kBuiltForSystem = InstallationSystem::Windows;
#else
inline constexpr InstallationSystem kBuiltForSystem = InstallationSystem::Linux;
#endif

struct InstallationPlaces {
    // The directory of the programs: the program, the launcher, the converter, the end marker.
    std::string programs;
    // The program's own read-only files: the help pages under Docs/, "Stats.csv", "Install.ini".
    std::string own_files;
    // The installation's program directory (ROOT/Feedlet/): settings, lists, log, "RunListNum.txt";
    // its parent ROOT/ holds the master files and the default data directory CSVFiles/.
    std::string installation;
    // True under the system layout: the installation is the user's own, apart from the programs.
    bool per_user = false;
    // True when CORVANESYNC_HOME named the installation's folder: a folder the user chose keeps the
    // permissions the user gave it.
    bool named_folder = false;
    // True when the directories made for a per-user installation are given mode 0700 (Linux). A
    // folder under the Windows user's %LOCALAPPDATA% is the user's already.
    bool private_modes = false;
    // What a start from a scheduler must be given to reach this per-user installation again, whatever
    // its own environment holds: CORVANESYNC_HOME with the installation's folder (the launcher's
    // first choice), and XDG_DATA_HOME when that variable chose the installation. Empty for a
    // portable installation, which the launcher finds beside itself.
    std::vector<std::pair<std::string, std::string>> environment;
};

// A variable of the environment, nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The places for a program in program_directory. Under the system layout the installation is
// $CORVANESYNC_HOME/, else on Linux $XDG_DATA_HOME/corvanesync/ (an absolute XDG_DATA_HOME only),
// else $HOME/.local/share/corvanesync/, with the own files in ../../share/corvanesync/ from the
// programs; on Windows %LOCALAPPDATA%\CorvaneSync\ (an absolute LOCALAPPDATA only), with the own
// files beside the programs. Every directory ends with a separator. Raises error 76 when a per-user
// installation has no home.
InstallationPlaces locate_installation(const std::string& program_directory,
                                       const EnvironmentLookup& environment,
                                       InstallationSystem system = kBuiltForSystem);

struct PreparedInstallation {
    int copied = 0;
    // One line for each file that could not be brought up to date; the others still are.
    std::vector<std::string> failures;
    // True when the installation's folder was open to other users and is now the user's alone.
    bool made_private = false;
};

// For a per-user installation: makes its directories at the first start, each directory it makes
// (and any missing parent) with mode 0700 where the places ask for private modes, and copies in the help pages and "Stats.csv" wherever
// they are missing or differ from the installed ones, each replaced whole. The installation's
// folder holds the user name and the sealed password: under private modes, one that other users may
// enter or read (made by an earlier version) is made the user's alone. Nothing else in the installation is read or
// changed. Does nothing for a portable one, whose permissions are the user's own choice.
// Raises error 75 when the installation's directories cannot be made.
PreparedInstallation prepare_installation(const InstallationPlaces& places);

// The installation's own value for the key ("Key,value" lines of "Install.ini"): from the
// installation's own "Install.ini" when it gives one, else from the installed one.
std::string installation_value(const InstallationPlaces& places, const std::string& key);

} // namespace corvane
