// The window as a new user works it: with mouse and keys at the controls' visible places.
#pragma once

#include <QObject>

namespace corvane::test {

// Qt Test finds the private slots through the meta-object data that Q_OBJECT adds and runs each as
// one test case, in the order declared here. A new case needs its declaration here and a
// definition, but no registration. No init or cleanup slot is declared, so a case sets up what it
// needs itself.
class UsabilityTest : public QObject {
    Q_OBJECT
  private slots:
    void every_input_of_every_page_takes_a_click_at_its_centre();
    void vendor_options_chosen_by_mouse_or_keys_are_exclusive_and_saved();
    void first_run_fills_the_issues_without_a_restart_and_tests_the_login();
    void full_lists_of_a_new_installation_load_at_the_first_click();
    void test_login_clicked_while_the_master_file_is_fetched_gets_its_answer();
    void retry_box_is_checked_once_when_it_is_left();
    void help_pages_come_from_the_program_when_the_list_directory_has_none();
    void screen_readers_find_each_shown_control_by_its_caption_in_its_group();
    void keyboard_reaches_tabs_buttons_rows_and_the_select_box();
    void a_chosen_page_starts_at_its_first_control_and_tab_reads_it_in_order();
    void arrow_keys_move_among_all_four_vendors();
    void every_caption_and_field_label_has_its_own_letter_on_its_page();
};

} // namespace corvane::test
