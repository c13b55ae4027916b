// The real Qt platform implementations: message boxes, the event pump, the clock and the formats.
#pragma once

#include <QObject>

namespace corvane::test {

class QtPlatformTest : public QObject {
    Q_OBJECT
private slots:
    void message_box_shows_text_title_buttons_and_icon_and_returns_the_answer();
    void message_box_closed_without_a_button_answers_like_its_escape();
    void line_breaks_of_the_program_become_qt_line_breaks();
    void event_pump_waits_the_time_asked_and_handles_events_meanwhile();
    void pause_seconds_with_the_real_pump_and_clock();
    void short_pauses_last_the_time_asked_within_a_fraction_of_a_millisecond();
    void regional_formats_in_the_c_locale();
    void system_clock_agrees_with_itself();
};

} // namespace corvane::test
