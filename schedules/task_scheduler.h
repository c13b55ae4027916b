// Schedules of unattended runs as Windows Task Scheduler tasks: one task per list and installation
// in the folder \CorvaneSync\, made from a task definition in XML with schtasks /Create, removed
// with schtasks /Delete, read back with schtasks /Query. The task starts the installation's
// launcher with the list number in the installation's program directory, only while the user is
// logged on (no password is stored). Task Scheduler gives a task no environment of its own: the
// launcher finds the installation beside itself or as the installed program finds it.
#pragma once

#include "schedules/schedule.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// What a task definition says, as far as a schedule of ours needs it.
struct TaskDefinition {
    std::string description;
    std::string start_boundary;              // "2026-12-19T18:30:00"
    std::optional<std::pair<int, int>> time; // the hour and minute of the start boundary
    WeekDays days = 0;                       // the DaysOfWeek of ScheduleByWeek
    std::string weeks_interval;
    std::string logon_type, run_level;
    std::string start_when_available, multiple_instances, execution_time_limit;
    std::string command, arguments, working_directory;
};

// The definition read from its XML text: UTF-16 (with or without its byte order mark) or 8-bit
// text, at most kTaskDefinitionLimit bytes read. Nothing when the text holds no Task element.
inline constexpr std::size_t kTaskDefinitionLimit = 256 * 1024;
std::optional<TaskDefinition> read_task_definition(const std::string& bytes);

// One task's row of schtasks /Query /FO CSV /V /NH: the Next Run Time and Status columns (the
// third and fourth, whatever the language of their words), empty where the row has none.
struct TaskStatus {
    std::string next_run;
    std::string status;
};
// The row of the named task (its TaskName column ends with the name, letter case ignored), else
// the first row with a TaskName; nothing when the answer holds no such row. Reads at most
// kTaskDefinitionLimit bytes; texts that are not UTF-8 have their other bytes shown as "?".
std::optional<TaskStatus> read_task_status(const std::string& answer, const std::string& task_name);

// The text as UTF-16 little-endian with its byte order mark, as schtasks reads a definition; the
// text must be UTF-8.
std::string utf16_file_text(const std::string& utf8);
// UTF-16 little-endian bytes (a byte order mark dropped) as UTF-8; an unpaired surrogate as U+FFFD.
std::string utf8_of_utf16(const std::string& bytes);

// The state of a task in plain words (for schedule_state_words): "Task Scheduler task, next run
// 21/12/2026 18:30:00", "Task Scheduler task, not active (Task Scheduler: Disabled)", "Task
// Scheduler task, state not known: schtasks /Query gives no answer".
std::string task_state_words(const ScheduleEntry& entry);

class TaskScheduler : public Schedules {
  public:
    // record_directory: where the definitions this installation registered are kept (the file
    // handed to schtasks /Create is the record itself). launcher_home: the folder the launcher
    // finds a per-user installation in by itself (%LOCALAPPDATA%\CorvaneSync); a target whose
    // CORVANESYNC_HOME names another folder cannot be scheduled.
    TaskScheduler(CommandRunner& commands, ScheduleTarget target, std::string record_directory,
                  std::string launcher_home);

    // The folder the launcher finds a per-user installation in without CORVANESYNC_HOME.
    static std::string default_launcher_home();

    ScheduleResult add(const std::string& list, const std::string& time, const std::string& days,
                       bool cron) override;
    ScheduleResult remove(const std::string& list) override;
    std::vector<ScheduleEntry> entries(std::time_t now) override;
    std::string entry_line(const ScheduleEntry& entry) const override;
    bool offers_cron() const override { return false; }

    // "\CorvaneSync\corvanesync-1a2b3c4d-list3"
    static constexpr const char* kTaskFolder = "\\CorvaneSync\\";
    std::string task_name(int list) const;
    std::string record_path(int list) const;
    // The definition in XML (UTF-8 text; the file is its UTF-16 form), starting on the given local
    // date at the entry's time.
    std::string task_xml(const ScheduleEntry& entry, int year, int month, int day) const;
    // The description that marks a task as this installation's task of the list.
    std::string task_description(int list) const;
    // Why this installation cannot be scheduled as a task; empty when it can.
    std::string unwritable_reason() const;

  private:
    // Fills in the state and next run from schtasks' CSV answer; false when it gives none.
    bool task_state(int list, ScheduleEntry& entry, std::string* failure);
    CommandResult schtasks(const std::vector<std::string>& arguments);
    CommandRunner& m_commands;
    ScheduleTarget m_target;
    std::string m_record_directory;
    std::string m_launcher_home;
};

} // namespace corvane
