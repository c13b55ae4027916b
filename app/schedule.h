// Schedules of unattended runs: systemd user timers (a service and a timer unit per list) or marked
// crontab lines, each starting this installation's launcher with a list number. Used by the
// corvanesync-schedule command and by the window's Scheduled Runs page.
#pragma once

#include "platform/platform.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The days of the week as a set, Monday bit 0 to Sunday bit 6.
using WeekDays = unsigned;

// Days in systemd's weekday form ("Mon..Fri", "Mon,Wed,Fri", "Sat,Sun", full names too, letter
// case ignored); nothing for a text that is not such a form.
std::optional<WeekDays> parse_week_days(const std::string& text);
// The set in systemd's form: runs of three days or more as ranges ("Mon..Fri", "Mon,Wed..Sun").
std::string week_days_text(WeekDays days);
// "HH:MM" (or "H:MM"), 00:00 to 23:59; nothing for a text that is no time of day.
std::optional<std::pair<int, int>> parse_time_of_day(const std::string& text);

struct ScheduleEntry {
    int list = 0;
    WeekDays days = 0;
    int hour = 0, minute = 0;
    bool cron = false; // a crontab line rather than systemd units
};
// The next start after the moment, in local time.
std::time_t next_run(const ScheduleEntry& entry, std::time_t after);
// As the window and `list` show it: "Mon 2026-12-21 18:30".
std::string next_run_text(const ScheduleEntry& entry, std::time_t after);

struct ScheduleResult {
    int status = 0; // 0 done, 1 an outside program refused or no user manager answers, 2 bad input
    std::vector<std::string> lines; // what to tell the user
};

class Scheduler {
  public:
    // launcher: this installation's launcher; unit_directory: where the user's systemd units live
    // ($XDG_CONFIG_HOME/systemd/user/).
    Scheduler(CommandRunner& commands, std::string launcher, std::string unit_directory);

    // The user's default unit directory from the environment.
    static std::string default_unit_directory();

    ScheduleResult add(const std::string& list, const std::string& time, const std::string& days, bool cron);
    // Removes this installation's schedule of the list, whichever form it has.
    ScheduleResult remove(const std::string& list);
    // This installation's schedules, by list number.
    std::vector<ScheduleEntry> entries();

    std::string service_name(int list) const {
        return "corvanesync-list" + std::to_string(list) + ".service";
    }
    std::string timer_name(int list) const { return "corvanesync-list" + std::to_string(list) + ".timer"; }
    std::string service_text(int list) const;
    std::string timer_text(const ScheduleEntry& entry) const;
    std::string cron_marker(int list) const;
    // Whether a crontab line is this installation's line for the list, and the lines without it.
    bool is_cron_line_of(const std::string& line, int list) const;
    std::vector<std::string> lines_without_list(const std::vector<std::string>& lines, int list) const;
    std::string cron_line(const ScheduleEntry& entry) const;

  private:
    // The unit's launcher line when the service unit is this installation's; nothing otherwise.
    bool unit_is_ours(int list) const;
    bool unit_exists(int list) const;
    std::optional<std::vector<std::string>> crontab_lines(ScheduleResult& result);
    bool write_crontab(const std::vector<std::string>& lines, ScheduleResult& result);
    bool systemctl(const std::vector<std::string>& arguments, ScheduleResult& result,
                   const std::vector<std::vector<std::string>>& later);
    CommandRunner& m_commands;
    std::string m_launcher;
    std::string m_unit_directory;
};

} // namespace corvane
