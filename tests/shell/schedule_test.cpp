// The pieces of a schedule: weekdays in systemd's form, times of day, the next run, and the unit
// and crontab texts.
#include "app/schedule.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvane {
namespace {

class NoCommands : public CommandRunner {
  public:
    CommandResult run(const std::vector<std::string>&, const std::string&) override { return {}; }
};

TEST(Schedule, WeekdaysAreReadInSystemdsFormAndWrittenBack) {
    struct Case {
        const char* text;
        const char* written; // nullptr: refused
    };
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
        ASSERT_TRUE(days) << c.text;
        EXPECT_EQ(week_days_text(*days), c.written) << c.text;
    }
}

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
    ScheduleEntry weekdays{2, *parse_week_days("Mon..Fri"), 18, 30, false};
    EXPECT_EQ(next_run_text(weekdays, friday_noon), "Fri 2026-12-18 18:30");
    ScheduleEntry morning{2, *parse_week_days("Mon..Fri"), 7, 0, false};
    EXPECT_EQ(next_run_text(morning, friday_noon), "Mon 2026-12-21 07:00");
    ScheduleEntry at_noon{2, *parse_week_days("Fri"), 12, 0, false};
    EXPECT_EQ(next_run_text(at_noon, friday_noon), "Fri 2026-12-25 12:00");
    ScheduleEntry weekend{6, *parse_week_days("Sat,Sun"), 7, 5, false};
    EXPECT_EQ(next_run_text(weekend, friday_noon), "Sat 2026-12-19 07:05");
    ::unsetenv("TZ");
    ::tzset();
}

TEST(Schedule, UnitsAndCrontabLinesKeepOddPathsLiteral) {
    NoCommands commands;
    Scheduler scheduler(commands, "/home/a b/100%$x/Feedlet/corvanesync-run", "/tmp/units");
    EXPECT_NE(
        scheduler.service_text(3).find("\nExecStart=\"/home/a b/100%%$$x/Feedlet/corvanesync-run\" 3\n"),
        std::string::npos)
        << scheduler.service_text(3);
    ScheduleEntry entry{3, *parse_week_days("Mon,Wed..Fri"), 6, 5, true};
    EXPECT_EQ(scheduler.cron_line(entry), "5 6 * * 1,3,4,5 '/home/a b/100\\%$x/Feedlet/corvanesync-run' 3 "
                                          "# corvanesync-schedule: list 3 of /home/a b/100\\%$x/Feedlet");
    EXPECT_NE(scheduler.timer_text(entry).find("\nOnCalendar=Mon,Wed..Fri 06:05\nPersistent=true\n"),
              std::string::npos);
}

} // namespace
} // namespace corvane
