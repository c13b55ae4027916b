// corvanesync-schedule: add, remove and list the schedules of this installation's unattended runs:
// systemd user timers or crontab lines, on Windows Task Scheduler tasks.
// The installation is the one the program beside it works on for this environment: the portable
// installation it lies in, or under the system layout the user's own one (CORVANESYNC_HOME,
// XDG_DATA_HOME, HOME), which its schedules then name.
//   corvanesync-schedule [--cron] add N HH:MM [DAYS]
//   corvanesync-schedule remove N
//   corvanesync-schedule list
// Exit status: 0 done, 1 an outside program refused or no user manager answers, 2 bad input.
#include "base/utf8_path.h"
#include "installation/installation.h"
#include "platform/environment.h"
#include "platform/native.h"
#include "schedules/schedule.h"
#include "schedules/task_scheduler.h"

#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

#ifdef _WIN32
constexpr const char* kLauncherName = "corvanesync-run.exe";
#else
constexpr const char* kLauncherName = "corvanesync-run";
#endif

#ifdef _WIN32
constexpr const char* kAddUsage =
    "usage: corvanesync-schedule add N HH:MM [DAYS]   (DAYS as Mon..Fri, the default, "
    "or Mon,Wed,Fri)\n";
#else
constexpr const char* kAddUsage =
    "usage: corvanesync-schedule [--cron] add N HH:MM [DAYS]   (DAYS as Mon..Fri, the "
    "default, or Mon,Wed,Fri)\n";
#endif

int usage(const std::string& why) {
    if (!why.empty()) std::cerr << "corvanesync-schedule: " << why << "\n";
    std::cerr << kAddUsage
              << "       corvanesync-schedule remove N\n"
                 "       corvanesync-schedule list\n"
                 "N: the download list, 1 to 5 your lists, 6 All Daily, 7 All Periods\n";
    return 2;
}

// The directory of this program, where the installation put the launcher and the program too.
std::string programs_directory() {
    return corvane::text_of(corvane::path_of(corvane::this_program_path()).parent_path());
}

} // namespace

int main(int argc, char** argv) {
    corvane::Utf8Arguments utf8_arguments(argc, argv);
    argv = utf8_arguments.argv();
    std::vector<std::string> words;
    bool cron = false;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--cron")
            cron = true;
        else
            words.push_back(word);
    }
    if (words.empty()) return usage("");
    const std::string& command = words[0];
    if (command != "add" && command != "remove" && command != "list")
        return usage("'" + command + "' is no command");
    corvane::InstallationPlaces places;
    try {
        places = corvane::locate_installation(programs_directory(), [](const char* name) -> const char* {
            return corvane::environment_value(name);
        });
    } catch (const std::exception& e) {
        std::cerr << "corvanesync-schedule: " << e.what() << "\n";
        return 1;
    }
    corvane::SystemCommandRunner commands;
    corvane::ScheduleTarget target =
        corvane::schedule_target(places.programs + kLauncherName, places.installation, places.environment);
#ifdef _WIN32
    // The definitions of the installation's tasks are kept in it, beside its settings.
    auto scheduler = std::make_unique<corvane::TaskScheduler>(
        commands, std::move(target), places.installation + "ScheduledTasks",
        corvane::TaskScheduler::default_launcher_home());
#else
    auto scheduler = std::make_unique<corvane::Scheduler>(commands, std::move(target),
                                                          corvane::Scheduler::default_unit_directory());
#endif
    corvane::ScheduleResult result;
    if (command == "add") {
        if (words.size() < 3 || words.size() > 4)
            return usage("add takes a list number, a time and optionally days");
        result = scheduler->add(words[1], words[2], words.size() == 4 ? words[3] : "", cron);
        // A schedule made before the program's first start: the user's installation is made now, as
        // the program makes it, so that the crontab line's log has its folder at the first run.
        if (result.status == 0 && places.per_user) {
            try {
                for (const std::string& failure : corvane::prepare_installation(places).failures)
                    std::cerr << "corvanesync-schedule: " << failure << "\n";
            } catch (const std::exception& e) {
                result.status = 1;
                result.lines.push_back(
                    std::string("corvanesync-schedule: the installation cannot be made - ") + e.what());
            }
        }
    } else if (command == "remove") {
        if (words.size() != 2) return usage("remove takes one list number");
        result = scheduler->remove(words[1]);
    } else if (command == "list") {
        if (words.size() != 1) return usage("list takes no arguments");
        const std::time_t now = std::time(nullptr);
        for (const corvane::ScheduleEntry& entry : scheduler->entries(now))
            std::cout << scheduler->entry_line(entry) << "\n";
        return 0;
    }
    for (const std::string& line : result.lines)
        (result.status == 0 ? std::cout : std::cerr) << line << "\n";
    return result.status;
}
