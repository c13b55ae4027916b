// Schedules as Task Scheduler tasks: the definition add writes (read back field by field), the task
// names per installation, the schtasks calls of add, remove and list with their exit statuses, and
// the reading of schtasks' XML and CSV answers in the shapes real ones have, localized and cut ones
// included.
#include "base/local_time.h"
#include "schedules/task_scheduler.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::read_file;

// Answers each schtasks call from a table of its words (a key ending in "*" answers every call
// that begins so) and records the calls; a call not in the table could not be started.
class ScriptedSchtasks : public CommandRunner {
  public:
    // Exact keys win over keys ending in "*", so a test can script one call closely and cover the
    // rest with a wildcard. Among wildcards that fit, the first in the map's sorted order answers.
    std::map<std::string, CommandResult> answers;
    std::vector<std::string> calls;
    // The definition file handed to /Create, as it was at the call.
    std::string created_file;
    // Joins the arguments with single spaces, so the keys in the table must be spelled the same
    // way, program name first. The second parameter of the interface is ignored. The call is
    // recorded before the lookup, which is why unanswered calls show up in `calls` too.
    CommandResult run(const std::vector<std::string>& arguments, const std::string&) override {
        std::string words;
        for (const std::string& a : arguments)
            words += (words.empty() ? "" : " ") + a;
        calls.push_back(words);
        // The loop stops one short of the end so that `arguments[i + 1]` always exists. The file
        // is read during the call because it can be replaced or deleted afterwards; a test can
        // then compare what schtasks saw with what is left on disk.
        for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
            if (arguments[i] == "/XML" && i >= 1 && arguments[1] == "/Create")
                created_file = read_file(arguments[i + 1]);
        auto it = answers.find(words);
        if (it != answers.end()) return it->second;
        // Compares the beginning of the words with the key minus its asterisk: "schtasks /Create
        // *" fits "schtasks /Create /TN x" but not "schtasks /Delete /TN x". `key.back()` requires
        // that no key in the table is empty.
        for (const auto& [key, answer] : answers)
            if (key.back() == '*' && words.rfind(key.substr(0, key.size() - 1), 0) == 0) return answer;
        return {};
    }
    // Both helpers fill CommandResult by position: the leading true stands for a program that did
    // start, then come exit status, standard output and standard error. Reordering the members of
    // CommandResult means changing these two lines as well.
    static CommandResult ok(std::string output = {}) { return {true, 0, std::move(output), {}, false}; }
    static CommandResult failed(int status, std::string errors) {
        return {true, status, {}, std::move(errors), false};
    }
};

// GoogleTest builds a new fixture for each test, so every test starts with its own folder, an
// empty answer table and no recorded calls. Within one test, schedulers share `commands` and the
// records folder.
struct TaskFixture : ::testing::Test {
    test::TempInstall temp;
    ScriptedSchtasks commands;
    // Paths are made by plain appending, which relies on `temp.root()` ending in a separator.
    std::string records() const { return temp.root() + "Feedlet/ScheduledTasks"; }
    std::string launcher() const { return temp.root() + "Programs/corvanesync-run.exe"; }
    // Builds a new scheduler over the same runner and folders on each call, so two of them stand
    // for two runs of the program on one installation. By default the environment is empty,
    // meaning no CORVANESYNC_HOME is set.
    TaskScheduler scheduler(std::vector<std::pair<std::string, std::string>> environment = {},
                            std::string launcher_home = "C:\\Users\\ann\\AppData\\Local\\CorvaneSync") {
        return TaskScheduler(commands,
                             schedule_target(launcher(), temp.root() + "Feedlet/", std::move(environment)),
                             records(), std::move(launcher_home));
    }
};

// One row as /Query /FO CSV /V /NH prints it. The tests depend on the second field (task name),
// the third (next run) and the fourth (status); the others are there to give the row its real
// width.
const char* const kAnswerRow =
    "\"ANN-PC\",\"\\CorvaneSync\\NAME\",\"12/21/2026 6:30:00 PM\",\"Ready\",\"Interactive only\","
    "\"11/30/1999 12:00:00 AM\",\"267011\",\"ANN-PC\\ann\",\"C:\\Corvane\\Feedlet\\corvanesync-run.exe 3\","
    "\"C:\\Corvane\\Feedlet\",\"N/A\",\"Enabled\",\"Disabled\",\"Stop On Battery Mode\",\"ann\",\"Disabled\","
    "\"12:00:00\",\"Scheduling data is not available in this format.\",\"Weekly\",\"6:30:00 PM\","
    "\"12/19/2026\",\"N/A\",\"MON, TUE, WED, THU, FRI\",\"Every 1 week(s)\"\r\n";

// Takes the name without its task folder, because the row already holds "\CorvaneSync\". Callers
// with a full task name therefore pass `name.substr(13)`: 11 letters and two backslashes are
// skipped.
std::string answer_row(const std::string& name) {
    std::string row = kAnswerRow;
    row.replace(row.find("NAME"), 4, name);
    return row;
}

TEST_F(TaskFixture, TheDefinitionThatAddWritesReadsBackFieldByField) {
    TaskScheduler tasks = scheduler();
    // The name holds a hash that depends on the temporary folder, so it is asked for at run time
    // and built into the expected calls instead of being written out.
    const std::string name = tasks.task_name(3);
    commands.answers["schtasks /Create *"] =
        ScriptedSchtasks::ok("SUCCESS: The scheduled task has been created.\r\n");
    // This key has to match the status query word for word. If the query's options change, the
    // call counts as not started and the state and next run expected in the result line are
    // missing.
    commands.answers["schtasks /Query /TN " + name + " /FO CSV /V /NH"] =
        ScriptedSchtasks::ok(answer_row(name.substr(13)));
    const ScheduleResult result = tasks.add("3", "18:30", "Mon,Wed,Fri..Sun", false);
    ASSERT_EQ(result.status, 0) << result.lines.front();
    // One call creates the task, the second asks for the state that the result line reports.
    ASSERT_EQ(commands.calls.size(), 2u);
    // schtasks is given the path of the record itself, so the record must be complete on disk
    // before the call is made.
    EXPECT_EQ(commands.calls[0], "schtasks /Create /TN " + name + " /XML " + tasks.record_path(3) + " /F");
    EXPECT_EQ(result.lines.front(), "List 3 runs Mon,Wed,Fri..Sun at 18:30 (Task Scheduler task " + name +
                                        ": Ready); next run 12/21/2026 6:30:00 PM");

    // The file schtasks was given is the record, in UTF-16 with its byte order mark.
    const std::string file = read_file(tasks.record_path(3));
    // Equality here shows that the record was not rewritten between the call and the end of `add`.
    EXPECT_EQ(commands.created_file, file);
    ASSERT_GE(file.size(), 4u);
    // In little-endian UTF-16 "<" is the byte 3C followed by a zero. The length 4 is given
    // explicitly because the literal contains that zero, and a string built without a length would
    // stop before it.
    EXPECT_EQ(file.substr(0, 4), std::string("\xff\xfe<\0", 4));
    const std::string xml = utf8_of_utf16(file);
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n", 0), 0u);

    const std::optional<TaskDefinition> d = read_task_definition(file);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->description, tasks.task_description(3));
    ASSERT_TRUE(d->time);
    EXPECT_EQ(*d->time, std::make_pair(18, 30));
    // The range Fri..Sun must have been spread into Fri, Sat and Sun. The result is compared as a
    // mask of days, so the way the days were spelled does not matter.
    EXPECT_EQ(d->days, *parse_week_days("Mon,Wed,Fri,Sat,Sun"));
    EXPECT_EQ(d->weeks_interval, "1");
    EXPECT_EQ(d->logon_type, "InteractiveToken");
    EXPECT_EQ(d->run_level, "LeastPrivilege");
    EXPECT_EQ(d->start_when_available, "true");
    EXPECT_EQ(d->multiple_instances, "IgnoreNew");
    // An ISO 8601 duration of twelve hours, kept as the text found in the XML.
    EXPECT_EQ(d->execution_time_limit, "PT12H");
    EXPECT_EQ(d->command, launcher());
    EXPECT_EQ(d->arguments, "3");
    // The target was given "Feedlet/" with a closing slash; the definition must hold the path
    // without it and with the separators that `text_of` yields, hence the detour through a path
    // object.
    EXPECT_EQ(d->working_directory, text_of(path_of(temp.root()) / "Feedlet"));
    // Today's date at the time, local.
    std::tm today{};
    const std::time_t now = std::time(nullptr);
    ASSERT_TRUE(local_time(now, today));
    char boundary[64];
    // `tm_year` counts from 1900 and `tm_mon` from 0, so 126 and 11 print as 2026-12. The boundary
    // carries no zone offset, which makes Task Scheduler read it as local time.
    std::snprintf(boundary, sizeof boundary, "%04d-%02d-%02dT18:30:00", today.tm_year + 1900,
                  today.tm_mon + 1, today.tm_mday);
    EXPECT_EQ(d->start_boundary, boundary);
}

// The folder name has the characters that XML reserves, and a four-byte UTF-8 letter that needs a
// surrogate pair in UTF-16. Writing and reading back must return the same bytes, so a mistake in
// escaping or in encoding shows up in the comparisons.
TEST_F(TaskFixture, AFolderWithMarkupAndNonAsciiLettersArrivesAsItIs) {
    // The installation's folder and launcher path go into the definition as XML text: escaped, and
    // letters beyond ASCII as UTF-16.
    const std::string folder = temp.root() + "Ann & <Bob> \"Ökonomie\" \xe2\x82\xac \xf0\x9f\x93\x88";
    TaskScheduler tasks(commands,
                        schedule_target(folder + "/Feedlet/corvanesync-run.exe", folder + "/Feedlet/", {}),
                        records(), "");
    commands.answers["schtasks /Create *"] = ScriptedSchtasks::ok();
    ASSERT_EQ(tasks.add("2", "07:05", "Sat", false).status, 0);
    const std::optional<TaskDefinition> d = read_task_definition(read_file(tasks.record_path(2)));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->command, folder + "/Feedlet/corvanesync-run.exe");
    EXPECT_EQ(d->working_directory, text_of(path_of(folder) / "Feedlet"));
    // The description names the installation's folder, which is the parent of Feedlet, without a
    // closing separator. This text is what ties a task to its installation when tasks are listed.
    EXPECT_EQ(d->description, "corvanesync-schedule: list 2 of " + folder);
    // Days are bits counted from Monday at bit 0, so Saturday is bit 5.
    EXPECT_EQ(d->days, 1u << 5);
    EXPECT_EQ(*d->time, std::make_pair(7, 5));
}

TEST_F(TaskFixture, TaskNamesCarryTheInstallation) {
    TaskScheduler tasks = scheduler();
    // The tag is computed from the folder without its closing separator; the last character is cut
    // off here to hash the same text as the scheduler does.
    const std::string tag = installation_tag(temp.root().substr(0, temp.root().size() - 1));
    EXPECT_EQ(tasks.task_name(3), "\\CorvaneSync\\" + tag + "list3");
    // The same hash as the systemd units of the same installation.
    Scheduler timers(commands, schedule_target(launcher(), temp.root() + "Feedlet/", {}), temp.root());
    EXPECT_EQ(timers.service_name(3), tag + "list3.service");
    // Another installation, other names; the same one, the same names.
    TaskScheduler other(commands, schedule_target(launcher(), temp.root() + "Other/Feedlet/", {}), records(),
                        "");
    EXPECT_NE(other.task_name(3), tasks.task_name(3));
    // A scheduler built anew gives the same name, so a later run of the program finds the tasks of
    // an earlier one.
    EXPECT_EQ(scheduler().task_name(7), tasks.task_name(7));
    // Only the length is compared, since the hash differs with the temporary folder: 12 characters
    // of prefix, 8 hexadecimal digits and a hyphen make 21.
    EXPECT_EQ(tag.size(), std::string("corvanesync-1a2b3c4d-").size());
}

// The cases sit just outside what is accepted: list 0 and 10 around the single digits, 24:00 one
// minute after 23:59, and Fri..Mon, a range that would run past Sunday, while Fri..Sun is valid
// elsewhere in these tests.
TEST_F(TaskFixture, BadInputIsRefusedWithStatus2AndNothingRuns) {
    struct Case {
        const char *list, *time, *days;
        bool cron;
        const char* says;
    } cases[] = {
        {"0", "18:30", "", false, "'0' is not a list number"},
        {"10", "18:30", "", false, "'10' is not a list number"},
        {"3", "24:00", "", false, "'24:00' is not a time of day"},
        {"3", "6.30", "", false, "'6.30' is not a time of day"},
        {"3", "18:30", "Mon..Xyz", false, "'Mon..Xyz' is not a set of weekdays"},
        {"3", "18:30", "Fri..Mon", false, "'Fri..Mon' is not a set of weekdays"},
        {"3", "18:30", "", true, "Windows has no crontab"},
    };
    for (const Case& c : cases) {
        ScheduleResult result = scheduler().add(c.list, c.time, c.days, c.cron);
        EXPECT_EQ(result.status, 2) << c.says;
        ASSERT_FALSE(result.lines.empty());
        // `says` is only a part of the message, so wording around it may change without touching
        // the table.
        EXPECT_NE(result.lines.front().find(c.says), std::string::npos) << result.lines.front();
    }
    EXPECT_EQ(scheduler().remove("x").status, 2);
    // Input is checked before anything else happens: no command was run, and the records folder
    // was not even created.
    EXPECT_TRUE(commands.calls.empty());
    EXPECT_FALSE(fs::exists(records()));
}

TEST_F(TaskFixture, AnInstallationTheLauncherCannotFindByItselfIsRefused) {
    // Only /Create is scripted. The state query that follows counts as not started, and the first
    // add must still end with 0: its status rests on the creation, not on the query.
    // CORVANESYNC_HOME is written there in lower case, so the comparison with the launcher's own
    // folder has to ignore case.
    commands.answers["schtasks /Create *"] = ScriptedSchtasks::ok();
    // CORVANESYNC_HOME naming the folder the launcher finds anyway needs no variable in the task.
    EXPECT_EQ(scheduler({{"CORVANESYNC_HOME", "c:\\users\\ann\\appdata\\local\\corvanesync"}})
                  .add("1", "08:00", "", false)
                  .status,
              0);
    // Another folder cannot be reached from a task, which has no environment.
    const ScheduleResult other =
        scheduler({{"CORVANESYNC_HOME", "D:\\Data\\CorvaneSync"}}).add("1", "08:00", "", false);
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.lines.front().find("CORVANESYNC_HOME names this installation (D:\\Data\\CorvaneSync)"),
              std::string::npos)
        << other.lines.front();
    EXPECT_NE(other.lines.front().find("nothing was written"), std::string::npos);
    // A launcher path that is not absolute, a folder with a line break.
    TaskScheduler relative(commands, schedule_target("corvanesync-run.exe", temp.root() + "Feedlet/", {}),
                           records(), "");
    // Refused with 2, the status for bad input; 1 is kept for failures reported by schtasks.
    EXPECT_EQ(relative.add("1", "08:00", "", false).status, 2);
    TaskScheduler broken(
        commands,
        schedule_target(temp.root() + "a\nb/corvanesync-run.exe", temp.root() + "a\nb/Feedlet/", {}),
        records(), "");
    EXPECT_EQ(broken.add("1", "08:00", "", false).status, 2);
    // Only the first add reached schtasks: its /Create and the query of the state.
    ASSERT_EQ(commands.calls.size(), 2u);
    EXPECT_EQ(commands.calls[0].rfind("schtasks /Create /TN ", 0), 0u);
}

TEST_F(TaskFixture, ARefusedCreateLeavesTheEarlierRecordAndTellsTheStatus) {
    TaskScheduler tasks = scheduler();
    commands.answers["schtasks /Create *"] = ScriptedSchtasks::ok();
    ASSERT_EQ(tasks.add("4", "06:00", "Mon", false).status, 0);
    // Kept for the comparison after the refusal. The second add uses another time and another day,
    // so any part of the new definition left in the record would make the texts differ.
    const std::string before = read_file(tasks.record_path(4));
    commands.answers["schtasks /Create *"] = ScriptedSchtasks::failed(1, "ERROR: Access is denied.\r\n");
    const ScheduleResult refused = tasks.add("4", "21:15", "Sun", false);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.lines.front().find("ended with status 1: ERROR: Access is denied."), std::string::npos)
        << refused.lines.front();
    // As the new definition goes to schtasks under the record's own path, a refusal has to bring
    // the earlier content back.
    EXPECT_EQ(read_file(tasks.record_path(4)), before);
    // No schtasks at all: nothing is left behind for a new list.
    commands.answers.clear();
    // List 5 has no earlier record to bring back, so here undoing means that the file is gone.
    const ScheduleResult missing = tasks.add("5", "21:15", "Sun", false);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.lines.front().find("could not be started"), std::string::npos);
    EXPECT_FALSE(fs::exists(tasks.record_path(5)));
}

TEST_F(TaskFixture, RemoveDeletesTheTaskAndItsRecordAndReadsTheStatus) {
    TaskScheduler tasks = scheduler();
    commands.answers["schtasks /Create *"] = ScriptedSchtasks::ok();
    ASSERT_EQ(tasks.add("3", "18:30", "", false).status, 0);
    // An exact key, so a delete of any other task would count as not started.
    const std::string remove = "schtasks /Delete /TN " + tasks.task_name(3) + " /F";
    commands.answers[remove] =
        ScriptedSchtasks::ok("SUCCESS: The scheduled task was successfully deleted.\r\n");
    ScheduleResult removed = tasks.remove("3");
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.lines.front(), "List 3 is no longer scheduled");
    EXPECT_FALSE(fs::exists(tasks.record_path(3)));
    EXPECT_EQ(commands.calls.back(), remove);

    // Nothing of ours and nothing in Task Scheduler: said so, status 0.
    commands.answers[remove] =
        ScriptedSchtasks::failed(1, "ERROR: The task does not exist in the system.\r\n");
    // The record went with the first removal, and schtasks now ends with status 1. That must not
    // count as a failure, which makes removing twice harmless.
    removed = tasks.remove("3");
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.lines.front(), "List 3 has no schedule of this installation");

    // A record of ours that Task Scheduler refuses to delete: the failure is told.
    commands.answers.erase(remove);
    commands.answers["schtasks /Create *"] = ScriptedSchtasks::ok();
    // Puts the record back. With it present, the same exit status 1 is a real failure: the
    // schedule may still run, so the user must hear of it.
    ASSERT_EQ(tasks.add("3", "18:30", "", false).status, 0);
    commands.answers[remove] = ScriptedSchtasks::failed(1, "ERROR: Access is denied.\r\n");
    removed = tasks.remove("3");
    EXPECT_EQ(removed.status, 1);
    EXPECT_NE(removed.lines.front().find("ERROR: Access is denied."), std::string::npos);
    // The message also tells the user to delete the task in Task Scheduler, since the program
    // could not.
    EXPECT_NE(removed.lines.front().find("delete it there"), std::string::npos);
}

TEST_F(TaskFixture, ListReadsTaskSchedulerAndSaysWhenItDoesNotAnswer) {
    TaskScheduler tasks = scheduler();
    commands.answers["schtasks /Create *"] = ScriptedSchtasks::ok();
    ASSERT_EQ(tasks.add("2", "18:30", "Mon..Fri", false).status, 0);
    ASSERT_EQ(tasks.add("6", "05:45", "Sat,Sun", false).status, 0);

    // As under wine: /Query ends with 0 and says nothing. The records tell what is scheduled, the
    // state is not known.
    commands.answers["schtasks /Query *"] = ScriptedSchtasks::ok();
    // 0 is not a list number; passed here, it returns the entries of both scheduled lists, in
    // order of their numbers.
    std::vector<ScheduleEntry> entries = tasks.entries(0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(tasks.entry_line(entries[0]),
              "List 2: Mon..Fri 18:30 (" + tasks.task_name(2) +
                  "), Task Scheduler task, state not known: schtasks /Query gives no answer");
    EXPECT_EQ(entries[1].list, 6);
    EXPECT_EQ(entries[1].days, *parse_week_days("Sat,Sun"));
    EXPECT_TRUE(entries[1].task);

    // Task Scheduler answers: its definition counts (changed in its window to 07:00 on Tuesdays),
    // and its state.
    const std::string name = tasks.task_name(2);
    // Starts from the scheduler's own record so that the description still names this
    // installation; only the time and the days are altered.
    std::string changed = utf8_of_utf16(read_file(tasks.record_path(2)));
    changed.replace(changed.find("T18:30:00"), 9, "T07:00:00");
    // Mon..Fri already contains Tuesday, so after this replacement the element stands there twice.
    // The expected line says "Tue" once: a repeated day must not change the result. The lengths 9
    // and 10 are those of the texts searched for, which must match the writer's spelling exactly,
    // space before the slash included.
    changed.replace(changed.find("<Monday />"), 10, "<Tuesday />");
    for (const char* day : {"<Wednesday />", "<Thursday />", "<Friday />"})
        changed.erase(changed.find(day), std::string(day).size());
    // This exact key and the next one take precedence over "schtasks /Query *", which goes on
    // giving list 6 an empty answer.
    commands.answers["schtasks /Query /TN " + name + " /XML"] =
        ScriptedSchtasks::ok(utf16_file_text(changed));
    commands.answers["schtasks /Query /TN " + name + " /FO CSV /V /NH"] =
        ScriptedSchtasks::ok(answer_row(name.substr(13)));
    entries = tasks.entries(0);
    ASSERT_EQ(entries.size(), 2u);
    // Time and day come from the changed definition, but the next run is copied from the CSV row
    // and not worked out from them, which is why 6:30 PM stands beside 07:00.
    EXPECT_EQ(tasks.entry_line(entries[0]),
              "List 2: Tue 07:00 (" + name + "), Task Scheduler task, next run 12/21/2026 6:30:00 PM");

    // A query that fails is told with its status and first line.
    commands.answers["schtasks /Query /TN " + tasks.task_name(6) + " /FO CSV /V /NH"] =
        ScriptedSchtasks::failed(1, "ERROR: The task does not exist in the system.\r\n");
    entries = tasks.entries(0);
    // The definition query for list 6 is still answered with nothing, so the entry comes from its
    // record while the state comes from the failed query.
    EXPECT_EQ(schedule_state_words(entries[1]),
              "Task Scheduler task, state not known: schtasks /Query /TN " + tasks.task_name(6) +
                  " /FO CSV /V /NH ended with status 1: ERROR: The task does not exist in the system.");

    // A definition of another installation under this name is not listed.
    std::string foreign = utf8_of_utf16(read_file(tasks.record_path(2)));
    // Turns the folder in the description into another one by putting an X before it; the task
    // name stays the same, so only the description can give the difference away.
    foreign.replace(foreign.find("list 2 of "), 10, "list 2 of X");
    commands.answers["schtasks /Query /TN " + name + " /XML"] = ScriptedSchtasks::ok(foreign);
    // The record must go, or list 2 would still be listed on its strength. The status row for this
    // name is still scripted, and it alone must not bring the entry back.
    fs::remove(path_of(tasks.record_path(2)));
    entries = tasks.entries(0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].list, 6);
}

// "Ready", "Running" and "Disabled" get wording of their own. A word from a localized Windows,
// such as "Bereit", cannot be interpreted and is passed on as a status, and a state that begins
// with "not known:" keeps its reason.
TEST(TaskAnswers, StatesInPlainWords) {
    struct Case {
        const char *state, *next, *words;
    } cases[] = {
        {"Ready", "12/21/2026 6:30:00 PM", "Task Scheduler task, next run 12/21/2026 6:30:00 PM"},
        {"Running", "12/22/2026 6:30:00 PM",
         "Task Scheduler task, running now, next run 12/22/2026 6:30:00 PM"},
        {"Ready", "N/A", "Task Scheduler task, but Task Scheduler reports no next run"},
        {"Disabled", "Disabled", "Task Scheduler task, not active (Task Scheduler: Disabled)"},
        {"Bereit", "21.12.2026 18:30:00", "Task Scheduler task, status Bereit, next run 21.12.2026 18:30:00"},
        {"Pr?t", "", "Task Scheduler task, status Pr?t, no next run reported"},
        {"", "", "Task Scheduler task, state not known: Task Scheduler does not say"},
        {"not known: schtasks /Query gives no answer", "",
         "Task Scheduler task, state not known: schtasks /Query gives no answer"},
    };
    for (const Case& c : cases) {
        // The mask 31 is bits 0 to 4, Monday to Friday. List, days and time are the same for every
        // case, as the words depend on the state and the next run.
        ScheduleEntry entry{3, 31, 18, 30, false, c.state, c.next, true};
        EXPECT_EQ(schedule_state_words(entry), c.words) << c.state;
    }
}

TEST(TaskAnswers, CsvRowsInTheirRealShapes) {
    const std::string name = "\\CorvaneSync\\corvanesync-1a2b3c4d-list3";
    // `read` has three outcomes: no value when no row names the task, a pair of empty texts when
    // the row ends after the name, and otherwise next run and status. Bytes beyond ASCII in an
    // unknown code page become "?". The German literal is split after its escape because the
    // following "c" would be read as another hexadecimal digit.
    struct Case {
        const char* what;
        std::string answer;
        std::optional<std::pair<std::string, std::string>> read; // next run, status
    } cases[] = {
        {"English", answer_row("corvanesync-1a2b3c4d-list3"), {{"12/21/2026 6:30:00 PM", "Ready"}}},
        {"German, a header line first",
         "\"HostName\",\"Aufgabenname\",\"N\xe4"
         "chste Laufzeit\",\"Status\"\r\n"
         "\"ANN-PC\",\"\\CorvaneSync\\corvanesync-1a2b3c4d-list3\",\"21.12.2026 18:30:00\",\"Bereit\",\"Nur "
         "interaktiv\"\r\n",
         {{"21.12.2026 18:30:00", "Bereit"}}},
        {"French in the console's code page",
         "\"PC\",\"\\CorvaneSync\\corvanesync-1a2b3c4d-list3\",\"N/A\",\"D\xe9sactiv\xe9\"\r\n",
         {{"N/A", "D?sactiv?"}}},
        {"two triggers, two rows: the first",
         answer_row("corvanesync-1a2b3c4d-list3") + answer_row("corvanesync-1a2b3c4d-list3"),
         {{"12/21/2026 6:30:00 PM", "Ready"}}},
        {"the row of our task among others",
         answer_row("other") +
             "\"PC\",\"\\CorvaneSync\\corvanesync-1a2b3c4d-list3\",\"1/4/2027 5:00:00 AM\",\"Queued\"\r\n",
         {{"1/4/2027 5:00:00 AM", "Queued"}}},
        {"a row cut after the name", "\"PC\",\"\\CorvaneSync\\corvanesync-1a2b3c4d-list3\"", {{"", ""}}},
        {"a quote in a field",
         "\"PC\",\"\\CorvaneSync\\corvanesync-1a2b3c4d-list3\",\"a \"\"b\"\"\",\"Ready\"\n",
         {{"a \"b\"", "Ready"}}},
        {"in UTF-16",
         utf16_file_text(answer_row("corvanesync-1a2b3c4d-list3")),
         {{"12/21/2026 6:30:00 PM", "Ready"}}},
        {"nothing (wine)", "", std::nullopt},
        {"an error on standard output", "INFO: There are no scheduled tasks presently available.\r\n",
         std::nullopt},
        {"blank lines", "\r\n\r\n", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<TaskStatus> status = read_task_status(c.answer, name);
        // Has to be an ASSERT: after a mismatch, the lines below would read through an empty
        // `c.read`.
        ASSERT_EQ(status.has_value(), c.read.has_value()) << c.what;
        if (!status) continue;
        EXPECT_EQ(status->next_run, c.read->first) << c.what;
        EXPECT_EQ(status->status, c.read->second) << c.what;
    }
    // Bounded: a long answer is read only up to the limit, a long field is cut.
    std::string huge(kTaskDefinitionLimit + 100, 'x');
    EXPECT_FALSE(read_task_status(huge, name));
    // The field of 1000 digits must come back as 80 characters, and the row must still be
    // recognized by its name.
    const std::optional<TaskStatus> wide =
        read_task_status("\"PC\",\"" + name + "\",\"" + std::string(1000, '1') + "\",\"Ready\"", name);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->next_run.size(), 80u);
}

TEST(TaskAnswers, DefinitionsInTheirRealShapes) {
    // As schtasks /Query /XML gives it: a declaration, a namespace, attributes, comments, self-closed
    // elements, entities and a prefix.
    const std::string real =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
        "<!-- a comment with <Task> in it -->\r\n"
        "<Task version=\"1.4\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
        "  <RegistrationInfo><Date>2026-12-19T10:00:00</Date><Author>PC\\ann</Author>"
        "<Description>corvanesync-schedule: list 3 of C:\\A &amp; B</Description>"
        "<URI>\\CorvaneSync\\x</URI></RegistrationInfo>\r\n"
        "  <Triggers><CalendarTrigger><StartBoundary>2026-12-19T06:05:00+01:00</StartBoundary>"
        "<ScheduleByWeek><DaysOfWeek><Tuesday/><Thursday /></DaysOfWeek><WeeksInterval>1</WeeksInterval>"
        "</ScheduleByWeek></CalendarTrigger></Triggers>\r\n"
        "  <Actions Context=\"Author\"><Exec><Command>C:\\A &amp; B\\Feedlet\\corvanesync-run.exe</Command>"
        "<Arguments>3</Arguments><WorkingDirectory>C:\\A &#38; "
        "B\\Feedlet&#x5c;</WorkingDirectory></Exec></Actions>\r\n"
        "</Task>\r\n";
    // The same text as UTF-8, as UTF-16 with and without its byte order mark, and as UTF-8 with
    // one. The declaration says UTF-16 in all four, so the reader has to go by the bytes and not
    // by the declaration.
    for (const std::string& bytes :
         {real, utf16_file_text(real), utf16_file_text(real).substr(2), "\xef\xbb\xbf" + real}) {
        const std::optional<TaskDefinition> d = read_task_definition(bytes);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->description, "corvanesync-schedule: list 3 of C:\\A & B");
        // The offset +01:00 is not applied: 06:05 stays 06:05, the wall-clock time.
        EXPECT_EQ(*d->time, std::make_pair(6, 5));
        // Tuesday is bit 1 and Thursday bit 3, together 10. Both spellings of an empty element
        // count, with and without a space before the slash.
        EXPECT_EQ(d->days, (1u << 1) | (1u << 3));
        EXPECT_EQ(d->command, "C:\\A & B\\Feedlet\\corvanesync-run.exe");
        // Numeric references are resolved in both forms: decimal 38 gives "&" and hexadecimal 5c
        // the closing backslash.
        EXPECT_EQ(d->working_directory, "C:\\A & B\\Feedlet\\");
    }
    // No definition: nothing, not a guess.
    for (const std::string& bytes :
         {std::string(), std::string("ERROR: The task does not exist in the system.\r\n"),
          std::string("<Task><Triggers></Actions></Task>"), std::string("<Other><Task/></Other>"),
          std::string(100, '<')}) {
        const std::optional<TaskDefinition> d = read_task_definition(bytes);
        // Either answer is accepted, no definition or one without a time, because a schedule
        // cannot be taken from either.
        EXPECT_FALSE(d && d->time) << bytes;
    }
    // A start boundary without a time, too deep a nesting.
    std::optional<TaskDefinition> timeless =
        read_task_definition("<Task><Triggers><CalendarTrigger><StartBoundary>soon</StartBoundary>"
                             "</CalendarTrigger></Triggers></Task>");
    // A well-formed task with an unreadable time still yields a definition; only its `time` is
    // empty. Callers must therefore test both before using the time.
    ASSERT_TRUE(timeless);
    EXPECT_FALSE(timeless->time);
    std::string deep = "<Task>";
    for (int i = 0; i < 40; ++i)
        deep += "<a>";
    // Forty elements opened below the root give no definition at all, in contrast to the case
    // above.
    EXPECT_FALSE(read_task_definition(deep));
}

TEST(TaskAnswers, Utf16RoundTrips) {
    // The texts need one, two, three and four bytes per letter in UTF-8, the last of which becomes
    // a surrogate pair. The empty text turns into the byte order mark alone and must come back
    // empty.
    for (const std::string& text : {std::string("plain"), std::string("\xc3\x96konomie \xe2\x82\xac"),
                                    std::string("\xf0\x9f\x93\x88 chart"), std::string()}) {
        const std::string wide = utf16_file_text(text);
        EXPECT_EQ(wide.substr(0, 2), "\xff\xfe");
        EXPECT_EQ(utf8_of_utf16(wide), text);
    }
    // Two bytes of mark, then two for each letter, low byte first: U+20AC is stored as AC 20. The
    // literal is split after the mark because "A" would otherwise be taken as part of the
    // hexadecimal escape.
    EXPECT_EQ(utf16_file_text("A\xe2\x82\xac"), std::string("\xff\xfe"
                                                            "A\0\xac\x20",
                                                            6));
    // An unpaired surrogate reads as U+FFFD.
    EXPECT_EQ(utf8_of_utf16(std::string("\x00\xd8"
                                        "A\0",
                                        4)),
              "\xef\xbf\xbd"
              "A");
}

} // namespace
} // namespace corvane
