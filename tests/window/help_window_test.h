// The window a new user meets: the help panes and their buttons, the Exit button of the set-up page,
// the web-site button, and the controls a download run locks while it runs.
#pragma once

#include <QObject>

namespace corvane::test {

class HelpWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void introduction_pane_shows_the_installed_page_at_start();
    void every_help_button_shows_its_page_and_alone_is_bold();
    void full_downloads_scrolls_to_its_anchor_and_download_settings_to_the_top();
    void a_help_button_pressed_again_reloads_its_page_at_its_anchor();
    void missing_page_leaves_an_empty_pane_without_a_message();
    void links_open_inside_the_pane_and_web_links_through_GoToURL();
    void help_text_is_one_tab_stop_whose_links_the_arrow_keys_reach();
    void back_and_home_lead_back_and_the_introduction_returns_with_its_tab();
    void exit6_is_shown_and_asks_the_save_question_delete_buttons_stay_hidden();
    void web_site_button_without_an_address_says_so();
    void run_disables_what_it_reads_keeps_its_caption_readable_and_exit_available();
    void long_run_caption_wraps_inside_the_download_button();
    void failed_run_says_finished_and_details_or_a_right_click_show_every_reason();
};

} // namespace corvane::test
