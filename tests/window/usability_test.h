// The window as a new user works it: with mouse and keys at the controls' visible places.
#pragma once

#include <QObject>

namespace corvane::test {

class UsabilityTest : public QObject {
    Q_OBJECT
private slots:
    void every_input_of_every_page_takes_a_click_at_its_centre();
    void vendor_options_chosen_by_mouse_or_keys_are_exclusive_and_saved();
};

} // namespace corvane::test
