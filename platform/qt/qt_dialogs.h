// Message boxes and the directory chooser with Qt's standard dialogs.
#pragma once

#include "platform/platform.h"

namespace corvane {

class QtDialogs : public Dialogs {
public:
    // shows_boxes: false when the program runs without a display.
    explicit QtDialogs(bool shows_boxes = true) : m_shows_boxes(shows_boxes) {}
    bool can_show_boxes() override { return m_shows_boxes; }
    Answer message_box(const std::string& text, const std::string& title, Buttons buttons, Icon icon) override;
    std::optional<std::string> choose_directory(const std::string& title, const std::string& start_directory) override;

private:
    bool m_shows_boxes;
};

// True when the program has a display to show its window and boxes on: neither the offscreen
// platform nor a session without DISPLAY and WAYLAND_DISPLAY.
bool has_display(const std::string& platform_name);

// The text of a message as Qt shows it: the program's "\r" and "\r\n" line breaks become "\n".
std::string with_qt_line_breaks(const std::string& text);

} // namespace corvane
