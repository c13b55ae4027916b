// The Scheduled Runs page of the window: schedules made and removed through it, the crontab form
// offered where no user manager answers, the run history, and the offer of a run that a refused
// launcher asked for.
#pragma once

#include <QObject>

namespace corvane::test {

class ScheduledRunsTest : public QObject {
    Q_OBJECT
  private slots:
    void schedule_added_and_removed_from_the_page();
    void without_a_user_manager_the_page_offers_the_crontab();
    void history_latest_first_failures_red_double_click_shows_lines();
    void history_says_each_run_in_plain_words();
    void refused_launcher_is_offered_to_the_open_window();
};

} // namespace corvane::test
