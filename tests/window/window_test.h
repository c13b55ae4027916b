// The main window on the scripted platform: built from the control table, following the model and
// forwarding the user's actions to it.
#pragma once

#include <QObject>

namespace corvane::test {

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void every_control_of_the_table_has_its_widget_and_caption();
    void special_functions_tab_shown_only_when_checked_with_tabs_per_row();
    void user_clicks_and_typing_go_through_the_model_once();
    void model_changes_update_widgets_without_running_reactions_again();
    void password_box_never_shows_what_is_typed();
    void option_buttons_exclude_the_others_of_their_frame();
    void close_button_asks_and_cancel_keeps_the_window_open();
    void list_boxes_forward_selection_drag_drop_double_click_and_keys();
    void tab_focus_on_login_boxes_applies_the_forms_selection();
    void errors_of_procedures_are_shown_logged_and_stay_out_of_the_event_loop();
};

} // namespace corvane::test
