// Schedules of unattended runs: systemd user timers (a service and a timer unit per list) or marked
// crontab lines, each starting one installation's launcher with a list number and the variables
// that lead the launcher to that installation; on Windows, Task Scheduler tasks
// (schedules/task_scheduler.h). Used by the corvanesync-schedule command and by the window's
// Scheduled Runs page, through the interface Schedules.
#pragma once

#include "platform/platform.h"

#include <ctime>
#include <optional>
#include <string>
#include <utility>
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
    // A timer's state as systemctl reports it ("enabled, active"), or why it is not known; empty
    // for a crontab line.
    std::string state;
    // The next start ("Mon 2026-12-21 18:30"): a timer's as systemctl reports it, a crontab line's
    // from its fields; empty when there is none.
    std::string next;
    // A Task Scheduler task (state and next are then as schtasks reports them).
    bool task = false;
};
// A schedule's state in plain words, as its scheduler reports it: "systemd timer, next run Mon
// 2026-12-21 18:30", "systemd timer, not active (systemctl: disabled, inactive)", "systemd timer,
// state not known: no systemd user manager answers", "crontab line, next run ...".
std::string schedule_state_words(const ScheduleEntry& entry);
// The next start after the moment, in local time.
std::time_t next_run(const ScheduleEntry& entry, std::time_t after);
// As the window and `list` show it: "Mon 2026-12-21 18:30".
std::string next_run_text(const ScheduleEntry& entry, std::time_t after);
// systemctl's NextElapseUSecRealtime ("Mon 2026-12-21 18:30:00 CET") in that form; empty for an
// empty value.
std::string systemd_next_run_text(const std::string& value);

// The installation a schedule starts.
struct ScheduleTarget {
    std::string launcher;     // its launcher, an absolute path
    std::string installation; // its folder (the one that holds Feedlet/), without a trailing separator
    // Given to the launcher by the unit's Environment= lines and the crontab line.
    std::vector<std::pair<std::string, std::string>> environment;
};
// The target of the installation whose program directory (ROOT/Feedlet/) is given.
ScheduleTarget schedule_target(std::string launcher, const std::string& program_directory,
                               std::vector<std::pair<std::string, std::string>> environment);

// The "corvanesync-1a2b3c4d-" that begins the names of an installation's units and tasks: a short
// hash of its folder, so that the schedules of two installations of one user never meet.
std::string installation_tag(const std::string& installation);
// True when the text is well-formed UTF-8.
bool is_valid_utf8(const std::string& text);

struct ScheduleResult {
    int status = 0; // 0 done, 1 an outside program refused or no user manager answers, 2 bad input
    std::vector<std::string> lines; // what to tell the user
    // No systemd user manager answered: nothing was left behind, the crontab form is the way.
    bool no_user_manager = false;
};

// The list number of an add or a remove ("1" to "9"); nothing, with status 2 and the reason in
// result, for any other text.
std::optional<int> checked_list_number(const std::string& list, ScheduleResult& result);
// The list, time and days of an add (Mon..Fri when days is empty), checked as every scheduler takes
// them: the entry with its list, days and time, or nothing, with status 2 and the reason in result.
std::optional<ScheduleEntry> checked_schedule(const std::string& list, const std::string& time,
                                              const std::string& days, ScheduleResult& result);

// The operations the command and the page use, whatever the system's scheduler.
class Schedules {
  public:
    virtual ~Schedules() = default;
    // list "1" to "9", time "HH:MM", days as parse_week_days reads them (empty: Mon..Fri); cron
    // asks for a crontab line where the scheduler offers that form.
    virtual ScheduleResult add(const std::string& list, const std::string& time, const std::string& days,
                               bool cron) = 0;
    virtual ScheduleResult remove(const std::string& list) = 0;
    virtual std::vector<ScheduleEntry> entries(std::time_t now) = 0;
    // The entry as `list` prints it: "List 3: Mon..Fri 18:30 (...), next run ...".
    virtual std::string entry_line(const ScheduleEntry& entry) const = 0;
    // Whether a crontab line can be asked for instead of the scheduler's own form.
    virtual bool offers_cron() const = 0;
};

class Scheduler : public Schedules {
  public:
    // unit_directory: where the user's systemd units live ($XDG_CONFIG_HOME/systemd/user/).
    Scheduler(CommandRunner& commands, ScheduleTarget target, std::string unit_directory);

    // The user's default unit directory from the environment.
    static std::string default_unit_directory();

    ScheduleResult add(const std::string& list, const std::string& time, const std::string& days,
                       bool cron) override;
    // Removes this installation's schedule of the list, whichever form it has.
    ScheduleResult remove(const std::string& list) override;
    // This installation's schedules, by list number, each with its state and next start.
    std::vector<ScheduleEntry> entries(std::time_t now) override;
    std::vector<ScheduleEntry> entries() { return entries(std::time(nullptr)); }
    std::string entry_line(const ScheduleEntry& entry) const override;
    bool offers_cron() const override { return true; }

    // Unit names carry a short hash of the installation's folder, so that the schedules of two
    // installations of one user never meet: "corvanesync-1a2b3c4d-list3.service".
    std::string unit_prefix() const;
    std::string service_name(int list) const {
        return unit_prefix() + "list" + std::to_string(list) + ".service";
    }
    std::string timer_name(int list) const {
        return unit_prefix() + "list" + std::to_string(list) + ".timer";
    }
    std::string service_text(int list) const;
    std::string timer_text(const ScheduleEntry& entry) const;
    // The comment that marks this installation's crontab line and units for the list.
    std::string cron_marker(int list) const;
    std::string unit_marker(int list) const;
    // Whether a crontab line is this installation's line for the list, and the lines without it.
    bool is_cron_line_of(const std::string& line, int list) const;
    std::vector<std::string> lines_without_list(const std::vector<std::string>& lines, int list) const;
    std::string cron_line(const ScheduleEntry& entry) const;
    // Why this installation cannot be written into a unit (cron false) or a crontab line; empty
    // when it can.
    std::string unwritable_reason(bool cron) const;

  private:
    bool unit_is_ours(int list) const;
    bool unit_exists(int list) const;
    std::optional<std::vector<std::string>> crontab_lines(const CommandResult& run, ScheduleResult& result);
    bool write_crontab(const std::vector<std::string>& lines, ScheduleResult& result);
    ScheduleResult add_cron(const ScheduleEntry& entry, const std::string& time);
    ScheduleResult add_timer(const ScheduleEntry& entry, const std::string& time);
    // The timer's state read back from the user manager: false when it cannot be read.
    bool timer_state(int list, ScheduleEntry& entry, std::string* failure);
    CommandResult systemctl(const std::vector<std::string>& arguments);
    CommandRunner& m_commands;
    ScheduleTarget m_target;
    std::string m_unit_directory;
};

} // namespace corvane
