// Message boxes and the directory chooser with Qt's standard dialogs.
#pragma once

#include "platform/platform.h"

namespace corvane {

class QtDialogs : public Dialogs {
public:
    Answer message_box(const std::string& text, const std::string& title, Buttons buttons, Icon icon) override;
    std::optional<std::string> choose_directory(const std::string& title, const std::string& start_directory) override;
};

// The text of a message as Qt shows it: the program's "\r" and "\r\n" line breaks become "\n".
std::string with_qt_line_breaks(const std::string& text);

} // namespace corvane
