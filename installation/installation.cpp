// Locating the program's own files and the installation, and making a per-user installation.
#include "installation/installation.h"

#include "base/app_error.h"
#include "base/number_text.h"
#include "base/utf8_path.h"
#include "files/text_files.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace corvane {

namespace fs = std::filesystem;

namespace {

// The directory's text, ended by a separator: the path's own (a normal Windows path ends in "\\").
std::string directory_text(const fs::path& path) {
    std::string text = text_of(path.lexically_normal());
    if (!text.empty() && text.back() != '/' && text.back() != static_cast<char>(fs::path::preferred_separator))
        text += static_cast<char>(fs::path::preferred_separator);
    return text;
}

std::string variable(const EnvironmentLookup& environment, const char* name) {
    const char* value = environment(name);
    return value ? std::string(value) : std::string();
}

// The user's installation directory, without Feedlet/, and the variables that chose it besides
// CORVANESYNC_HOME.
struct UserRoot {
    fs::path root;
    std::vector<std::pair<std::string, std::string>> chosen_by;
};

UserRoot user_installation_root(const EnvironmentLookup& environment, InstallationSystem system) {
    std::string home = variable(environment, "CORVANESYNC_HOME");
    if (!home.empty()) return {fs::absolute(path_of(home)), {}};
    if (system == InstallationSystem::Windows) {
        // The known folder of the user's local application data; a relative one is no such folder.
        std::string local = variable(environment, "LOCALAPPDATA");
        if (!local.empty() && path_of(local).is_absolute()) return {path_of(local) / "CorvaneSync", {}};
        throw AppError(err::PathNotFound,
                       "Path not found: neither CORVANESYNC_HOME nor LOCALAPPDATA names a home for the installation");
    }
    // A relative XDG_DATA_HOME is invalid and ignored.
    std::string data_home = variable(environment, "XDG_DATA_HOME");
    if (!data_home.empty() && path_of(data_home).is_absolute())
        return {path_of(data_home) / "corvanesync", {{"XDG_DATA_HOME", data_home}}};
    std::string user_home = variable(environment, "HOME");
    if (!user_home.empty()) return {path_of(user_home) / ".local" / "share" / "corvanesync", {}};
    throw AppError(
        err::PathNotFound,
        "Path not found: neither CORVANESYNC_HOME, XDG_DATA_HOME nor HOME names a home for the installation");
}

AppError cannot_make(const fs::path& directory, const std::error_code& ec) {
    return AppError(err::PathFileAccess,
                    "Path/File access error: cannot make " + text_of(directory) + ": " + ec.message());
}

// Makes the directory and every missing parent; with private modes each with no access for other
// users, as the XDG base directory rules ask of the directories a program makes. Directories already
// there keep their modes.
void make_directory(const fs::path& directory, bool private_modes) {
    std::error_code ec;
    fs::path made;
    for (const fs::path& part : directory.lexically_normal()) {
        if (part.empty()) continue; // the empty last part of a name that ends in a separator
        made /= part;
        // The root ("/", "C:", "C:\") is there; a drive name alone is no directory to ask about.
        if (!made.has_relative_path() || fs::is_directory(made, ec)) continue;
        if (!fs::create_directory(made, ec) || ec) {
            // Made meanwhile by another start: as good as made here.
            if (fs::is_directory(made, ec)) continue;
            throw cannot_make(directory, ec);
        }
        if (!private_modes) continue;
        fs::permissions(made, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec) throw cannot_make(directory, ec);
    }
}

// Takes every access of other users from the installation's folder; true when there was any.
bool make_private(const fs::path& folder, std::vector<std::string>& failures) {
    std::error_code ec;
    const fs::perms open = fs::perms::group_all | fs::perms::others_all;
    const fs::perms now = fs::status(folder, ec).permissions();
    if (ec || (now & open) == fs::perms::none) return false;
    fs::permissions(folder, open, fs::perm_options::remove, ec);
    if (ec) {
        failures.push_back(text_of(folder) + " is open to other users and could not be made private - " +
                           ec.message());
        return false;
    }
    return true;
}

// Copies the file over the target unless the target already holds the same bytes.
bool refresh_copy(const fs::path& source, const fs::path& target) {
    const std::string content = read_whole_file(text_of(source));
    std::error_code ec;
    if (fs::is_regular_file(target, ec) && fs::file_size(target, ec) == content.size() && !ec &&
        read_whole_file(text_of(target)) == content)
        return false;
    AtomicTextFile file(text_of(target));
    file.write(content);
    file.commit(Durability::Sync);
    return true;
}

std::string value_in_file(const std::string& path, const std::string& key) {
    if (!file_exists(path)) return {};
    std::string content;
    try {
        content = read_whole_file(path);
    } catch (const AppError&) {
        return {};
    }
    const std::string prefix = key + ",";
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(prefix, 0) == 0) return trim(line.substr(prefix.size()));
        start = end + 1;
    }
    return {};
}

} // namespace

InstallationPlaces locate_installation(const std::string& program_directory,
                                       const EnvironmentLookup& environment, InstallationSystem system) {
    const fs::path programs = fs::absolute(path_of(program_directory)).lexically_normal();
    InstallationPlaces places;
    places.programs = directory_text(programs);
    std::error_code ec;
    if (!fs::is_regular_file(programs / kSystemLayoutMarker, ec)) {
        places.own_files = places.programs;
        places.installation = places.programs;
        return places;
    }
    if (system == InstallationSystem::Windows) {
        // The installer's folder INSTDIR\Feedlet\ holds the programs and their own files alike.
        places.own_files = places.programs;
    } else {
        // programs is PREFIX/lib/corvanesync/, the own files PREFIX/share/corvanesync/.
        fs::path base = programs;
        if (!base.has_filename()) base = base.parent_path();
        places.own_files = directory_text(base.parent_path().parent_path() / "share" / "corvanesync");
        places.private_modes = true;
    }
    UserRoot user = user_installation_root(environment, system);
    const fs::path root = user.root.lexically_normal();
    places.installation = directory_text(root / "Feedlet");
    places.per_user = true;
    places.named_folder = !variable(environment, "CORVANESYNC_HOME").empty();
    // The folder without a trailing separator: the launcher joins "/Feedlet" to it.
    std::string folder = directory_text(root);
    if (folder.size() > 1 && !folder.ends_with(":\\")) folder.pop_back();
    places.environment.emplace_back("CORVANESYNC_HOME", folder);
    places.environment.insert(places.environment.end(), user.chosen_by.begin(), user.chosen_by.end());
    return places;
}

PreparedInstallation prepare_installation(const InstallationPlaces& places) {
    PreparedInstallation prepared;
    if (!places.per_user) return prepared;
    const fs::path installation = path_of(places.installation);
    const fs::path root = installation.parent_path().parent_path();
    std::error_code ec;
    // Docs/ is made only here (the launcher may have made the directory itself before the start).
    const bool first_start = !fs::exists(installation / "Docs", ec);
    make_directory(installation, places.private_modes);
    if (first_start) make_directory(root / "CSVFiles", places.private_modes);
    make_directory(installation / "Docs", places.private_modes);
    // A folder made open by an earlier version is closed; one the user named keeps its modes.
    if (places.private_modes && !places.named_folder) prepared.made_private = make_private(root, prepared.failures);

    auto refresh = [&prepared](const fs::path& source, const fs::path& target) {
        try {
            prepared.copied += refresh_copy(source, target);
        } catch (const AppError& e) {
            prepared.failures.push_back(text_of(target) + " was not brought up to date - " + e.description());
        }
    };
    const fs::path own = path_of(places.own_files);
    for (const char* name : {"Stats.csv", "Docs"}) {
        if (!fs::exists(own / name, ec)) prepared.failures.push_back(text_of(own / name) + " is missing");
    }
    if (fs::is_regular_file(own / "Stats.csv", ec)) refresh(own / "Stats.csv", installation / "Stats.csv");
    for (fs::directory_iterator it(own / "Docs", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) refresh(it->path(), installation / "Docs" / it->path().filename());
    }
    return prepared;
}

std::string installation_value(const InstallationPlaces& places, const std::string& key) {
    std::string value = value_in_file(places.installation + "Install.ini", key);
    if (value.empty() && places.own_files != places.installation)
        value = value_in_file(places.own_files + "Install.ini", key);
    return value;
}

} // namespace corvane
