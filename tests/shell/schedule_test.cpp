// The pieces of a schedule: weekdays in systemd's form, times of day, the next run, the unit and
// crontab texts as systemd, cron and the shell read them, the installations they name, and the
// steps of add against a user manager that answers or does not.
#include "schedules/schedule.h"
#include "platform/posix/posix_command_runner.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_raw;

// Dereferences the parsed days without a check, so the text must be one that parse_week_days
// accepts. Tests that need a state or a next run set them on the returned entry.
ScheduleEntry entry_of(int list, const char* days, int hour, int minute, bool cron = false) {
    return {list, *parse_week_days(days), hour, minute, cron, {}, {}};
}

// Answers each outside program from a table of its words ("systemctl --user daemon-reload") and
// records the calls; a command not in the table could not be started.
class ScriptedCommands : public CommandRunner {
  public:
    // Keys are the words of a command joined by single blanks. A key that ends in "*" answers each
    // command that begins with the text before the star. No key may be empty, because run looks at
    // the last character of each.
    std::map<std::string, CommandResult> answers;
    // Holds the calls in the order made, including those the table cannot answer, so a test can
    // check both the order of the steps and that nothing was started at all.
    std::vector<std::string> calls;
    // Joins the arguments with one blank, so the borders between them are lost: {"a b"} and {"a",
    // "b"} ask for the same answer. The second parameter is ignored and not recorded.
    CommandResult run(const std::vector<std::string>& arguments, const std::string&) override {
        std::string words;
        for (const std::string& a : arguments)
            words += (words.empty() ? "" : " ") + a;
        calls.push_back(words);
        // The exact key is tried before the wildcards. A test can therefore give one command an
        // answer of its own beside a "*" key that would also match it.
        auto it = answers.find(words);
        if (it == answers.end()) {
            // Wildcards are tried in the order of the map, so of two that match, the one that
            // sorts first answers. The rfind from position 0 is a test for a prefix.
            for (const auto& [key, answer] : answers)
                if (key.back() == '*' && words.rfind(key.substr(0, key.size() - 1), 0) == 0) return answer;
            return {};
        }
        return it->second;
    }
    // The fields go by position: started, exit status, output, errors. A result from here is a
    // program that ran and ended with status 0.
    static CommandResult ok(std::string output = {}) { return {true, 0, std::move(output), {}, false}; }
    // A program that did start and ended with a status of its own. This differs from the empty
    // result run gives for an unknown command, which stands for one that never started.
    static CommandResult failed(int status, std::string errors) {
        return {true, status, {}, std::move(errors), false};
    }
};

// systemctl itself runs here but reaches no user manager. The error text matters too: the message
// of a failed add has to quote it.
const CommandResult kNoBus = ScriptedCommands::failed(1, "Failed to connect to bus: No medium found\n");

// ---- the readers: systemd's unit parser, cron, the shell ----

// The words of a unit setting as systemd splits them: blanks between words, double or single
// quotes around parts, C escapes (only those this program writes: \\ \" \').
std::vector<std::string> systemd_words(const std::string& value) {
    std::vector<std::string> words;
    std::size_t i = 0;
    // Each round skips the blanks, then reads one word up to the next blank outside quotes. The
    // only normal way out is the return once nothing but blanks is left, so an empty value gives
    // no words.
    while (true) {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
            ++i;
        if (i >= value.size()) return words;
        std::string word;
        // Holds the quote character that is open, or 0 outside quotes. Quotes may begin in the
        // middle of a word, and the other kind of quote inside them is an ordinary character:
        // "it's" in double quotes reads as it's.
        char quote = 0;
        for (; i < value.size(); ++i) {
            const char c = value[i];
            // Looked at before the quotes, so an escaped quote is taken as a character and neither
            // opens nor closes a quoted part.
            if (c == '\\') {
                if (++i >= value.size()) throw std::runtime_error("a trailing backslash in " + value);
                // Any other escape would give a different text in systemd, for instance \n a line
                // break. Throwing makes the test fail instead of accepting a unit that only this
                // reader understands.
                if (value[i] != '\\' && value[i] != '"' && value[i] != '\'')
                    throw std::runtime_error("an escape systemd reads otherwise in " + value);
                word += value[i];
            } else if (quote) {
                if (c == quote)
                    quote = 0;
                else
                    word += c;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == ' ' || c == '\t') {
                // Leaves i on the blank, which the next round of the outer loop skips.
                break;
            } else {
                word += c;
            }
        }
        // Reached at the end of the value or at a blank outside quotes. A quote can therefore be
        // open here only when the value ended inside it.
        if (quote) throw std::runtime_error("an open quote in " + value);
        words.push_back(word);
    }
}

// Specifiers as systemd resolves them: "%%" is a "%"; any other would be replaced.
std::string resolve_specifiers(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A "%" that is alone or last throws, since a unit written correctly doubles each one.
        // "100%%" gives "100%", while "100%" is refused.
        if (i + 1 >= text.size() || text[i + 1] != '%') throw std::runtime_error("a specifier in " + text);
        out += '%';
        // Steps over the second "%" of the pair, so that "%%%%" gives "%%" and the second one is
        // not taken as the start of a new pair.
        ++i;
    }
    return out;
}

// A command line's "$$" is a "$"; any other "$" would expand a variable.
std::string resolve_dollars(const std::string& word) {
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '$') {
            out += word[i];
            continue;
        }
        // "$$HOME" gives "$HOME" as plain text, while a single "$" throws, because systemd would
        // put a variable's value in its place.
        if (i + 1 >= word.size() || word[i + 1] != '$') throw std::runtime_error("a variable in " + word);
        out += '$';
        ++i;
    }
    return out;
}

// Both lists keep the order of the unit text, and a variable assigned twice would appear twice, so
// a comparison with the expected list also finds repeated settings.
struct ParsedService {
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::string> command;
};

// The service's Environment= and ExecStart= as systemd reads them: Environment= split into words,
// then specifiers resolved in each; ExecStart= specifiers resolved in the line, then split, then
// "$$" taken as "$".
ParsedService parse_service(const std::string& text) {
    ParsedService parsed;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line break ends at the end of the text. The start then moves past
        // the size, which ends the loop.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // systemd joins a line that ends in a backslash with the next one. The folder name that
        // ends in a backslash would swallow the following setting this way if the unit left it
        // bare at the end of a line.
        if (!line.empty() && line.back() == '\\') throw std::runtime_error("a line that goes on: " + line);
        if (line.rfind("Environment=", 0) == 0) {
            // The 12 is the length of "Environment=". Words are split first and specifiers
            // resolved after, so a resolved "%" plays no part in the splitting.
            for (const std::string& word : systemd_words(line.substr(12))) {
                const std::string assignment = resolve_specifiers(word);
                // Only the first "=" separates the name from the value; later ones belong to the
                // value.
                const std::size_t equals = assignment.find('=');
                if (equals == std::string::npos) throw std::runtime_error("no assignment: " + line);
                parsed.environment.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
            }
        } else if (line.rfind("ExecStart=", 0) == 0) {
            // The 10 is the length of "ExecStart=". Dollars are resolved last and word by word, so
            // they cannot change where a word ends. Environment= values do not go through this
            // step, as a "$" has no special meaning there.
            for (const std::string& word : systemd_words(resolve_specifiers(line.substr(10))))
                parsed.command.push_back(resolve_dollars(word));
        }
    }
    return parsed;
}

struct CronCommand {
    std::string command; // what cron gives the shell
    bool cut = false;    // an unescaped "%" ended it early (the rest would be the standard input)
};

// The command of a crontab line as cron hands it to the shell: after the five time fields, "\%" as
// "%", a backslash before any other character kept with it, and an unescaped "%" ending it.
CronCommand cron_command_of(const std::string& line) {
    std::size_t i = 0;
    // Each round skips blanks and then one field. In "30 18 * * 1,2,3,4,5 cmd" the five rounds end
    // on the blank before cmd, and the loop after them moves on to its first character.
    for (int field = 0; field < 5; ++field) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        while (i < line.size() && line[i] != ' ')
            ++i;
    }
    while (i < line.size() && line[i] == ' ')
        ++i;
    CronCommand out;
    // True for just the one character after a backslash. In "\\%" the second backslash uses it up,
    // so the "%" that follows counts as unescaped and ends the command.
    bool escaped = false;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (escaped) {
            escaped = false;
            // The backslash was already added to the command in the round before, so it is
            // replaced here. Before any other character it stays, and the shell gets both.
            if (c == '%')
                out.command.back() = '%';
            else
                out.command += c;
            continue;
        }
        if (c == '%') {
            // Keeps the fact of the cut, because the shortened command alone might still look like
            // a valid one to the test.
            out.cut = true;
            break;
        }
        if (c == '\\') escaped = true;
        out.command += c;
    }
    return out;
}

// ---- the tests ----

TEST(Schedule, WeekdaysAreReadInSystemdsFormAndWrittenBack) {
    struct Case {
        const char* text;
        const char* written; // nullptr: refused
    };
    // Days come back in week order, and three or more neighbours are joined into a range:
    // "Mon,Tue,Wed" gives "Mon..Wed", while the pair "Sat,Sun" stays a list. A range may not run
    // over the end of the week, so "Fri..Mon" is refused, and cron's numbers are no weekdays here.
    const Case cases[] = {
        {"Mon..Fri", "Mon..Fri"},
        {"mon..fri", "Mon..Fri"},
        {"Monday..Friday", "Mon..Fri"},
        {"Sat,Sun", "Sat,Sun"},
        {"Sun,Sat", "Sat,Sun"},
        {"Mon,Wed,Fri", "Mon,Wed,Fri"},
        {"Mon,Tue,Wed", "Mon..Wed"},
        {"Mon..Wed,Fri", "Mon..Wed,Fri"},
        {"Mon..Sun", "Mon..Sun"},
        {"Tue", "Tue"},
        {"Fri..Mon", nullptr},
        {"Mon..Fry", nullptr},
        {"", nullptr},
        {"Mon,,Tue", nullptr},
        {"Mon,", nullptr},
        {"Mon..", nullptr},
        {"1-5", nullptr},
        {"Mon Tue", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<WeekDays> days = parse_week_days(c.text);
        if (!c.written) {
            EXPECT_FALSE(days) << c.text;
            continue;
        }
        // Stops the test before the next line would read an empty optional.
        ASSERT_TRUE(days) << c.text;
        EXPECT_EQ(week_days_text(*days), c.written) << c.text;
    }
}

// The hour may have one or two digits, the minutes must have exactly two: "7:05" is read, while
// "18:3" and "018:30" are not. The largest time is 23:59; "24:00" does not stand for midnight. The
// whole text has to fit, so seconds or a leading blank are refused.
TEST(Schedule, TimesOfDayAreHoursAndMinutes) {
    EXPECT_EQ(parse_time_of_day("18:30"), std::make_pair(18, 30));
    EXPECT_EQ(parse_time_of_day("7:05"), std::make_pair(7, 5));
    EXPECT_EQ(parse_time_of_day("00:00"), std::make_pair(0, 0));
    EXPECT_EQ(parse_time_of_day("23:59"), std::make_pair(23, 59));
    for (const char* bad :
         {"24:00", "18:60", "1830", "18:3", "018:30", ":30", "18:30:00", "aa:bb", "-1:30", " 8:30", ""})
        EXPECT_FALSE(parse_time_of_day(bad)) << bad;
}

TEST(Schedule, NextRunIsTheFirstChosenDayAfterTheMoment) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Friday 2026-12-18 12:00 UTC.
    const std::time_t friday_noon = 1797595200;
    // 18:30 is still to come on the same Friday, so the day of the moment itself counts.
    EXPECT_EQ(next_run_text(entry_of(2, "Mon..Fri", 18, 30), friday_noon), "Fri 2026-12-18 18:30");
    // 07:00 has passed on Friday and the weekend is not chosen, so the search goes on to Monday.
    EXPECT_EQ(next_run_text(entry_of(2, "Mon..Fri", 7, 0), friday_noon), "Mon 2026-12-21 07:00");
    // The moment is exactly Friday 12:00, and a run at that very minute does not count as the next
    // one. With Friday as the only day, the result is a full week later.
    EXPECT_EQ(next_run_text(entry_of(2, "Fri", 12, 0), friday_noon), "Fri 2026-12-25 12:00");
    EXPECT_EQ(next_run_text(entry_of(6, "Sat,Sun", 7, 5), friday_noon), "Sat 2026-12-19 07:05");
    ::unsetenv("TZ");
    ::tzset();
}

TEST(Schedule, SystemctlsNextElapseIsShownWithItsOwnWeekday) {
    // The seconds and the zone are dropped and the time is not converted. The weekday comes from
    // the date and not from the input: 29 February 2032 is given as "Thu" and shown as "Sun",
    // which also tests a leap day. Blank values and "n/a" mean no next run and give an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"Mon 2026-12-21 18:30:00 CET", "Mon 2026-12-21 18:30"},
        // Another language's weekday: reckoned again from the date.
        {"Di 2026-12-22 07:05:00 CET", "Tue 2026-12-22 07:05"},
        {"Sun 2030-01-06 00:00:00 UTC", "Sun 2030-01-06 00:00"},
        {"Thu 2032-02-29 23:59:00 UTC", "Sun 2032-02-29 23:59"},
        {"", ""},
        {"  ", ""},
        {"n/a", ""},
        // Something else is shown as it is, without its control characters.
        {"soon\x1b[31m", "soon\\x1b[31m"},
    };
    for (const auto& [value, shown] : cases)
        EXPECT_EQ(systemd_next_run_text(value), shown) << value;
}

TEST(Schedule, StateIsSaidInPlainWordsAsTheSchedulerReportsIt) {
    struct Case {
        bool cron;
        const char* state;
        const char* next;
        const char* words;
    };
    // A timer counts as running only if it is active: "enabled, failed" is reported as not active.
    // An unknown enabled state outweighs "active", and an empty state counts as unknown. The cron
    // rows leave the state empty, so their words depend on the next run alone.
    const Case cases[] = {
        {false, "enabled, active", "Mon 2026-12-21 18:30", "systemd timer, next run Mon 2026-12-21 18:30"},
        {false, "enabled, active", "", "systemd timer, active, but systemctl reports no next run"},
        {false, "disabled, inactive", "", "systemd timer, not active (systemctl: disabled, inactive)"},
        {false, "enabled, failed", "", "systemd timer, not active (systemctl: enabled, failed)"},
        {false, "not known: no systemd user manager answers", "",
         "systemd timer, state not known: no systemd user manager answers"},
        {false, "not known, active", "", "systemd timer, state not known: systemctl does not say"},
        {false, "", "", "systemd timer, state not known: systemctl does not say"},
        {true, "", "Tue 2026-12-22 07:05", "crontab line, next run Tue 2026-12-22 07:05"},
        {true, "", "", "crontab line, no next run"},
    };
    for (const Case& c : cases) {
        ScheduleEntry entry = entry_of(3, "Mon..Fri", 18, 30, c.cron);
        entry.state = c.state;
        entry.next = c.next;
        EXPECT_EQ(schedule_state_words(entry), c.words) << c.state << " / " << c.next;
    }
}

// Folder names that each reader takes differently: blanks, quotes, "%" (cron's and systemd's),
// "$" (systemd's and the shell's), backslashes (one before a "%", one at the end), shell syntax.
const char* const kOddNames[] = {
    "plain",         "a b",        "100%",        "50% off",  "a\\%b",
    "it's",          "\"quoted\"", "$HOME",       "${HOME}x", "$(touch pwned)",
    "`touch pwned`", "semi;colon", "back\\slash", "tail\\",   "caf\xc3\xa9 \xc3\xbc",
    "%%d",           "-dash",      "*",           "~tilde",   "a'%'b",
    "#hash",         "&amp",       "x >y",
};

TEST(Schedule, UnitsCarryTheInstallationAsSystemdReadsIt) {
    // Each name goes through the writer and then the readers above. The test compares what systemd
    // would end up with and not the quoting itself, so the writer may change its quoting as long
    // as the result is the same.
    for (const char* name : kOddNames) {
        SCOPED_TRACE(name);
        // The name stands at the end of the folder, so a trailing backslash or quote lands right
        // where the writer closes its own quotes. In the launcher's path it stands in the middle.
        const std::string folder = std::string("/home/u/") + name;
        const std::string launcher = std::string("/opt/") + name + "/corvanesync-run";
        ScriptedCommands commands;
        Scheduler scheduler(
            commands, {launcher, folder, {{"CORVANESYNC_HOME", folder}, {"XDG_DATA_HOME", folder + "/d"}}},
            "/tmp/units");
        // The argument chooses the kind of schedule: false asks about a timer, true about a
        // crontab line. An empty reason means the schedule can be written.
        EXPECT_EQ(scheduler.unwritable_reason(false), "");
        const std::string text = scheduler.service_text(3);
        ParsedService parsed = parse_service(text);
        // Exactly two words are expected. A blank in the launcher's path that was not quoted would
        // give three or more.
        EXPECT_EQ(parsed.command, (std::vector<std::string>{launcher, "3"})) << text;
        EXPECT_EQ(parsed.environment, (std::vector<std::pair<std::string, std::string>>{
                                          {"CORVANESYNC_HOME", folder}, {"XDG_DATA_HOME", folder + "/d"}}))
            << text;
        // The marker names the installation in both units, on a line of its own.
        EXPECT_EQ(text.substr(0, text.find('\n')), scheduler.unit_marker(3));
        // Everything after the fixed beginning has to read as one single word, the folder. A
        // folder such as "a b" must therefore be quoted in the marker as well.
        EXPECT_EQ(systemd_words(scheduler.unit_marker(3).substr(
                      std::string("# corvanesync-schedule: list 3 of ").size())),
                  std::vector<std::string>{folder});
        const std::string timer = scheduler.timer_text(entry_of(3, "Mon,Wed..Fri", 6, 5));
        EXPECT_EQ(timer.substr(0, timer.find('\n')), scheduler.unit_marker(3));
        // The leading line break makes sure that OnCalendar= begins a line. The hour and minute
        // are filled up to two digits, so 6 and 5 give 06:05.
        EXPECT_NE(timer.find("\nOnCalendar=Mon,Wed..Fri 06:05\nPersistent=true\n"), std::string::npos);
    }
}

TEST(Schedule, UnitNamesDifferBetweenInstallations) {
    ScriptedCommands commands;
    auto prefix = [&](const std::string& folder) {
        // Builds a scheduler just for the question, so equal prefixes must come from equal folders
        // and not from anything one object remembers.
        return Scheduler(commands, {"/usr/lib/corvanesync/corvanesync-run", folder, {}}, "/tmp/units")
            .unit_prefix();
    };
    // "corvanesync-" has 12 characters, so with eight digits and the final "-" the length is 21.
    // The first character from position 12 on that is no hexadecimal digit must be the "-" at
    // position 20.
    const std::string a = prefix("/home/u/.local/share/corvanesync");
    // "corvanesync-", eight hexadecimal digits, "-".
    EXPECT_TRUE(a.size() == 21 && a.rfind("corvanesync-", 0) == 0 && a.back() == '-' &&
                a.find_first_not_of("0123456789abcdef", 12) == 20)
        << a;
    EXPECT_EQ(prefix("/home/u/.local/share/corvanesync"), a);
    EXPECT_NE(prefix("/home/u/other"), a);
    // Only the user's part of the path differs here, so the prefix has to depend on the whole path
    // and not just on its last folders.
    EXPECT_NE(prefix("/home/v/.local/share/corvanesync"), a);
    Scheduler scheduler(commands, {"/x/corvanesync-run", "/home/u/x", {}}, "/tmp/units");
    EXPECT_EQ(scheduler.service_name(4), scheduler.unit_prefix() + "list4.service");
    EXPECT_EQ(scheduler.timer_name(4), scheduler.unit_prefix() + "list4.timer");
}

// The crontab line through cron's "%" handling and the real shell: the launcher (a stand-in that
// records what it was given) starts with the list and the installation's variables, its output goes
// to the installation's cron.log, and nothing else runs.
TEST(Schedule, CrontabLinesStartTheLauncherThroughCronAndTheShell) {
    test::TempInstall temp;
    // Runs a real sh, while the scheduler below gets scripted commands. The crontab of the user
    // who runs the tests is never touched.
    PosixCommandRunner shell;
    const std::string record = temp.root() + "record";
    for (const char* name : kOddNames) {
        SCOPED_TRACE(name);
        const std::string base = temp.root() + name;
        const std::string folder = base + "/home";
        const std::string launcher = base + "/lib/corvanesync-run";
        fs::create_directories(folder);
        write_raw(
            launcher,
            "#!/bin/sh\n{ printf '%s\\n' \"$0\" \"$#\" \"$@\"; printf 'home=%s\\n' \"$CORVANESYNC_HOME\";"
            " printf 'data=%s\\n' \"$XDG_DATA_HOME\"; } > '" +
                record + "'\necho 'run output'\necho 'run errors' >&2\n");
        fs::permissions(launcher, fs::perms::owner_all, fs::perm_options::replace);
        ScriptedCommands commands;
        Scheduler scheduler(
            commands, {launcher, folder, {{"CORVANESYNC_HOME", folder}, {"XDG_DATA_HOME", folder + "/d"}}},
            temp.root() + "units");
        ASSERT_EQ(scheduler.unwritable_reason(true), "");
        const std::string line = scheduler.cron_line(entry_of(4, "Mon..Fri", 18, 30, true));
        // The minute comes before the hour, and Mon..Fri is written out as the numbers 1 to 5.
        EXPECT_EQ(line.rfind("30 18 * * 1,2,3,4,5 ", 0), 0u) << line;
        EXPECT_TRUE(scheduler.is_cron_line_of(line, 4));
        EXPECT_FALSE(scheduler.is_cron_line_of(line, 3));
        CronCommand command = cron_command_of(line);
        // A cut would mean that a "%" from the folder name reached cron without its backslash, and
        // the shell would get only the first part of the command.
        EXPECT_FALSE(command.cut) << line;
        // Without this the record of the name before could hide a launcher that did not start.
        fs::remove(record);
        CommandResult run = shell.run({"sh", "-c", command.command});
        EXPECT_TRUE(run.started && run.status == 0) << command.command << "\n" << run.errors;
        // The "1" is the number of arguments and the "4" is the list. A path that the shell split
        // or expanded would change the first line, the number or the variables.
        EXPECT_EQ(read_file(record), launcher + "\n1\n4\nhome=" + folder + "\ndata=" + folder + "/d\n")
            << command.command;
        // Both streams must be in the log, in the order they were written.
        EXPECT_EQ(read_file(folder + "/cron.log"), "run output\nrun errors\n");
        // cron mails whatever a command prints, so nothing may reach the shell's own output.
        EXPECT_EQ(run.output + run.errors, "");
    }
    // A command hidden in a folder name would create "pwned" in the shell's working directory, so
    // that is checked as well as the temporary folder.
    EXPECT_FALSE(fs::exists(temp.root() + "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST(Schedule, CrontabLinesOfOtherInstallationsAndListsAreKept) {
    ScriptedCommands commands;
    Scheduler mine(commands,
                   {"/usr/lib/corvanesync/corvanesync-run", "/home/u/x", {{"CORVANESYNC_HOME", "/home/u/x"}}},
                   "/tmp/units");
    Scheduler other(
        commands,
        {"/usr/lib/corvanesync/corvanesync-run", "/home/u/y/x", {{"CORVANESYNC_HOME", "/home/u/y/x"}}},
        "/tmp/units");
    // The two schedulers share the launcher and the name of the last folder, so only the full path
    // tells their lines apart. The last line merely mentions list 3 of the first installation; as
    // it is no schedule line, both must keep it.
    const std::vector<std::string> lines{"MAILTO=me", mine.cron_line(entry_of(3, "Mon", 1, 2, true)),
                                         other.cron_line(entry_of(3, "Mon", 1, 2, true)),
                                         mine.cron_line(entry_of(4, "Mon", 1, 2, true)),
                                         "# corvanesync-schedule: list 3 of '/home/u/x' (moved)"};
    // Only lines[1] goes. List 4 of the same installation and list 3 of the other one stay, and
    // the order of the rest is kept.
    EXPECT_EQ(mine.lines_without_list(lines, 3),
              (std::vector<std::string>{lines[0], lines[2], lines[3], lines[4]}));
    EXPECT_EQ(other.lines_without_list(lines, 3),
              (std::vector<std::string>{lines[0], lines[1], lines[3], lines[4]}));
}

TEST(Schedule, WhatNoScheduleCanCarryIsRefusedBeforeAnythingIsWritten) {
    test::TempInstall temp;
    const std::string units = temp.root() + "units/";
    struct Case {
        ScheduleTarget target;
        bool refused_for_timer, refused_for_cron;
        const char* told; // in the message
    };
    const std::string good = "/home/u/cs";
    const std::string run = "/usr/lib/corvanesync/corvanesync-run";
    // Timers and crontab lines are judged apart. Bytes that are not UTF-8 stop only the timer, and
    // the path of 408 characters that appears twice stops only the crontab line. The last row is
    // refused for neither and shows that the refusals do not come from the setup.
    const Case cases[] = {
        {{run, "/home/u/x\n* * * * * touch /tmp/pwned\n", {}}, true, true, "\\n* * * * * touch"},
        {{run, "/home/u/tab\there", {}}, true, true, "control character"},
        {{run, "/home/u/esc\x1b", {}}, true, true, "\\x1b"},
        {{run, "/home/u/del\x7f", {}}, true, true, "\\x7f"},
        {{"/opt/a\nb/corvanesync-run", good, {}}, true, true, "the launcher's path"},
        {{run, good, {{"CORVANESYNC_HOME", good + "\r"}}}, true, true, "the value of CORVANESYNC_HOME"},
        {{run, good, {{"XDG_DATA_HOME", "/home/u/\n"}}}, true, true, "the value of XDG_DATA_HOME"},
        // Not UTF-8: systemd takes it in no unit; cron and the shell take any bytes.
        {{run, "/home/u/latin\xe9", {}}, true, false, "not valid UTF-8"},
        {{run, "/home/u/overlong\xc0\xaf", {}}, true, false, "not valid UTF-8"},
        {{"corvanesync-run", good, {}}, true, true, "not absolute"},
        // A command longer than cron reads.
        {{run,
          "/home/u/" + std::string(400, 'l'),
          {{"CORVANESYNC_HOME", "/home/u/" + std::string(400, 'l')}}},
         false,
         true,
         "cron reads no more than 999"},
        {{run, good, {{"CORVANESYNC_HOME", good}}}, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.installation + " " + c.target.launcher);
        for (bool cron : {false, true}) {
            // Each round starts without the unit directory, so the check at its end tells whether
            // this very call made it.
            fs::remove_all(units);
            ScriptedCommands commands;
            // All commands would succeed, so a refusal can only come from the check of the target.
            commands.answers["crontab -l"] = ScriptedCommands::ok();
            commands.answers["crontab -"] = ScriptedCommands::ok();
            commands.answers["systemctl --user daemon-reload"] = ScriptedCommands::ok();
            commands.answers["systemctl --user enable --now *"] = ScriptedCommands::ok();
            commands.answers["systemctl --user show *"] =
                ScriptedCommands::ok("UnitFileState=enabled\nActiveState=active\nNextElapseUSecRealtime=\n");
            Scheduler scheduler(commands, c.target, units);
            ScheduleResult result = scheduler.add("3", "18:30", "", cron);
            const bool refused = cron ? c.refused_for_cron : c.refused_for_timer;
            if (!refused) {
                EXPECT_EQ(result.status, 0) << result.lines.front();
                continue;
            }
            // Status 2 marks input that is refused at once. A schedule that was tried and failed
            // gives status 1, as the tests below show.
            EXPECT_EQ(result.status, 2);
            ASSERT_FALSE(result.lines.empty());
            EXPECT_NE(result.lines.front().find(c.told), std::string::npos) << result.lines.front();
            // The message quotes the bad path, but a line break in it must appear as the two
            // characters \n, or the path could add false lines to the output.
            EXPECT_EQ(result.lines.front().find('\n'), std::string::npos) << result.lines.front();
            EXPECT_TRUE(commands.calls.empty()) << commands.calls.front();
            // The directory itself must not exist either, so the check has to come before the
            // first step of writing.
            EXPECT_FALSE(fs::exists(units));
        }
    }
}

// A unit directory with the units of a schedule made when the user manager answered.
struct TimerCase {
    // The order of the members matters: units is made from temp, and scheduler from temp, commands
    // and units, so each must be declared after those it uses.
    test::TempInstall temp;
    std::string units = temp.root() + "units/";
    ScriptedCommands commands;
    // Keeps using the commands object above, so answers that a test changes later take effect in
    // the next call.
    Scheduler scheduler{commands,
                        {"/usr/lib/corvanesync/corvanesync-run",
                         temp.root() + "home",
                         {{"CORVANESYNC_HOME", temp.root() + "home"}}},
                        units};
    std::string service() { return units + scheduler.service_name(3); }
    std::string timer() { return units + scheduler.timer_name(3); }
    // Sets exact answers for the timer of list 3 and can be called again to change the reported
    // state. It also works after manager_is_gone, whose "*" keys stay in the table but lose
    // against exact ones.
    void manager_answers(const std::string& state) {
        commands.answers["systemctl --user daemon-reload"] = ScriptedCommands::ok();
        commands.answers["systemctl --user enable --now " + scheduler.timer_name(3)] = ScriptedCommands::ok();
        commands.answers["systemctl --user disable --now " + scheduler.timer_name(3)] =
            ScriptedCommands::ok();
        commands
            .answers["systemctl --user show --property=UnitFileState,ActiveState,NextElapseUSecRealtime " +
                     scheduler.timer_name(3)] = ScriptedCommands::ok(state);
    }
    void manager_is_gone() {
        // The exact answers have to go first, as they would win over the "*" keys below and the
        // manager would still seem to answer.
        commands.answers.clear();
        for (const char* call : {"systemctl --user daemon-reload", "systemctl --user enable --now *",
                                 "systemctl --user disable --now *", "systemctl --user show *"})
            commands.answers[call] = kNoBus;
    }
};

// The properties come in another order than they are asked for, so the reader has to go by their
// names and not by their position.
const char* const kEnabled =
    "NextElapseUSecRealtime=Tue 2026-12-22 18:30:00 CET\nUnitFileState=enabled\nActiveState=active\n";

TEST(Schedule, TimerIsEnabledAndItsStateReadBack) {
    TimerCase t;
    t.manager_answers(kEnabled);
    ScheduleResult result = t.scheduler.add("3", "18:30", "Mon..Fri", false);
    ASSERT_EQ(result.status, 0) << result.lines.front();
    EXPECT_EQ(result.lines.back(), "List 3 runs Mon..Fri at 18:30 (" + t.scheduler.timer_name(3) +
                                       ": enabled, active); next run Tue 2026-12-22 18:30");
    // The order is part of the check: the manager must reload before it can enable a unit that was
    // just written, and the state is asked for last so that it shows the result.
    EXPECT_EQ(t.commands.calls,
              (std::vector<std::string>{"systemctl --user daemon-reload",
                                        "systemctl --user enable --now " + t.scheduler.timer_name(3),
                                        "systemctl --user show --property=UnitFileState,ActiveState,"
                                        "NextElapseUSecRealtime " +
                                            t.scheduler.timer_name(3)}));
    std::vector<ScheduleEntry> entries = t.scheduler.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].state, "enabled, active");
    EXPECT_EQ(entries[0].next, "Tue 2026-12-22 18:30");

    // A timer the manager holds but does not run: its state, and no next run.
    t.manager_answers("UnitFileState=disabled\nActiveState=inactive\nNextElapseUSecRealtime=\n");
    // The units on disk are unchanged, so the new state can only come from asking the manager
    // again.
    entries = t.scheduler.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].state, "disabled, inactive");
    EXPECT_EQ(entries[0].next, "");
    // add reports such a state as a failure.
    result = t.scheduler.add("3", "19:00", "Mon..Fri", false);
    // Enabling returned status 0 here, so success depends on the state read back and not only on
    // the exit status.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.lines.back().find("disabled, inactive; it does not run"), std::string::npos)
        << result.lines.back();

    // The manager gone: the state is not known, and no next run is claimed.
    t.manager_is_gone();
    entries = t.scheduler.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].state, "not known: no systemd user manager answers");
    EXPECT_EQ(entries[0].next, "");
}

TEST(Schedule, WithoutAUserManagerAddLeavesNothingBehindAndOffersTheCrontab) {
    TimerCase t;
    t.manager_is_gone();
    ScheduleResult result = t.scheduler.add("3", "18:30", "Mon..Fri", false);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.no_user_manager);
    EXPECT_FALSE(fs::exists(t.service()));
    EXPECT_FALSE(fs::exists(t.timer()));
    // The directory may stay, but not even a temporary file may be left in it.
    EXPECT_TRUE(fs::is_empty(t.units));
    ASSERT_EQ(result.lines.size(), 3u);
    EXPECT_NE(result.lines[0].find("no systemd user manager answers"), std::string::npos) << result.lines[0];
    EXPECT_NE(result.lines[0].find("Failed to connect to bus: No medium found"), std::string::npos);
    EXPECT_NE(result.lines[1].find("logged-in session"), std::string::npos) << result.lines[1];
    EXPECT_NE(result.lines[1].find("loginctl enable-linger"), std::string::npos) << result.lines[1];
    // Repeats the list, time and days of the failed call, so the user can run the line as it is.
    EXPECT_EQ(result.lines[2],
              "A crontab line needs neither: corvanesync-schedule --cron add 3 18:30 Mon..Fri");
    // The failed reload ends the attempt: neither enable nor show is tried, and there is no second
    // reload after the units are taken away.
    EXPECT_EQ(t.commands.calls, std::vector<std::string>{"systemctl --user daemon-reload"});
    EXPECT_TRUE(t.scheduler.entries().empty());

    // An earlier schedule of the list gets its units back as they were.
    t.manager_answers(kEnabled);
    ASSERT_EQ(t.scheduler.add("3", "07:00", "Sat,Sun", false).status, 0);
    // Both texts are kept in full, so the comparison below also notices a unit that was written
    // anew with another time.
    const std::string service_before = read_file(t.service()), timer_before = read_file(t.timer());
    t.manager_is_gone();
    EXPECT_TRUE(t.scheduler.add("3", "18:30", "Mon..Fri", false).no_user_manager);
    EXPECT_EQ(read_file(t.service()), service_before);
    EXPECT_EQ(read_file(t.timer()), timer_before);
}

TEST(Schedule, ATimerTheManagerDoesNotEnableIsTakenBack) {
    TimerCase t;
    t.manager_answers(kEnabled);
    // Has to come after manager_answers, which sets the same key and would overwrite this answer.
    t.commands.answers["systemctl --user enable --now " + t.scheduler.timer_name(3)] =
        ScriptedCommands::failed(1, "Failed to enable unit: Unit file is masked.\n");
    ScheduleResult result = t.scheduler.add("3", "18:30", "", false);
    EXPECT_EQ(result.status, 1);
    // The manager did answer, so this failure must not be reported as a missing one, for which a
    // crontab line would be offered.
    EXPECT_FALSE(result.no_user_manager);
    EXPECT_NE(result.lines.front().find("Unit file is masked"), std::string::npos) << result.lines.front();
    EXPECT_FALSE(fs::exists(t.service()));
    EXPECT_FALSE(fs::exists(t.timer()));
    // The manager is told that the units are gone again.
    EXPECT_EQ(t.commands.calls.back(), "systemctl --user daemon-reload");
}

TEST(Schedule, RemoveWithoutAUserManagerTakesTheUnitsAndSaysWhatIsLeft) {
    TimerCase t;
    t.manager_answers(kEnabled);
    ASSERT_EQ(t.scheduler.add("3", "18:30", "", false).status, 0);
    // What enable makes.
    fs::create_directories(t.units + "timers.target.wants");
    // The scripted systemctl makes no files, so the link is made by hand. Its target is relative
    // to timers.target.wants, where it leads one folder up to the timer.
    fs::create_symlink("../" + t.scheduler.timer_name(3),
                       t.units + "timers.target.wants/" + t.scheduler.timer_name(3));
    t.manager_is_gone();
    ScheduleResult result = t.scheduler.remove("3");
    // The files are gone, but the manager could not be told and may still hold the timer. That is
    // why this is no full success and the message ends with the command to stop it.
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(fs::exists(t.service()));
    EXPECT_FALSE(fs::exists(t.timer()));
    // Asks for the link itself. fs::exists follows links and would also be false for one left
    // behind whose timer is gone.
    EXPECT_FALSE(fs::is_symlink(t.units + "timers.target.wants/" + t.scheduler.timer_name(3)));
    ASSERT_GE(result.lines.size(), 3u);
    EXPECT_NE(result.lines[0].find("no systemd user manager answers"), std::string::npos) << result.lines[0];
    EXPECT_EQ(result.lines[2], "  systemctl --user stop " + t.scheduler.timer_name(3));
}

TEST(Schedule, AnotherInstallationsUnitOfTheSameNameIsLeftAlone) {
    TimerCase t;
    t.manager_answers(kEnabled);
    fs::create_directories(t.units);
    // Has the name this installation would use but no marker line, so the content decides who owns
    // a unit and not the name.
    const std::string foreign = "[Service]\nType=oneshot\nExecStart=/elsewhere/corvanesync-run 3\n";
    write_raw(t.service(), foreign);
    // The calls in the braces run from left to right, both before the first check, so remove also
    // meets the file after add has failed on it.
    for (ScheduleResult result : {t.scheduler.add("3", "18:30", "", false), t.scheduler.remove("3")}) {
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.lines.front().find("is not this installation's"), std::string::npos)
            << result.lines.front();
    }
    EXPECT_EQ(read_file(t.service()), foreign);
    EXPECT_TRUE(t.scheduler.entries().empty());

    // This installation's timer whose service was removed by hand is still its own to remove.
    fs::remove(t.service());
    // With the foreign file gone, the same call now succeeds, so it was the file alone that
    // stopped it.
    ASSERT_EQ(t.scheduler.add("3", "18:30", "", false).status, 0);
    fs::remove(t.service());
    EXPECT_EQ(t.scheduler.remove("3").status, 0);
    EXPECT_FALSE(fs::exists(t.timer()));
}

} // namespace
} // namespace corvane
