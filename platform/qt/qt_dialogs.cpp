// Message boxes and the directory chooser with Qt's standard dialogs.
#include "platform/qt/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <cstdlib>

namespace corvane {

namespace {

// Puts up message boxes and the directory chooser, and turns Qt's results back into the program's
// own types. Message text goes through with_qt_line_breaks and to_qt, which reads it as UTF-8; the
// enums are mapped by standard_buttons and standard_icon. Both dialogs take the active window as
// parent and block until the user answers. has_display stands apart: it judges from the platform
// name and the environment whether there is a screen at all.
QString to_qt(const std::string& text) { return QString::fromStdString(text); }

QMessageBox::StandardButtons standard_buttons(Buttons buttons) {
    switch (buttons) {
    case Buttons::OK:
        return QMessageBox::Ok;
    case Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon standard_icon(Icon icon) {
    switch (icon) {
    case Icon::None:
        return QMessageBox::NoIcon;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Exclamation:
        return QMessageBox::Warning;
    case Icon::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

} // namespace

std::string with_qt_line_breaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // A "\r\n" pair counts as one break, so its "\n" is skipped here: "a\r\nb\rc" becomes
            // "a\nb\nc". A lone "\n" passes unchanged.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool has_display(const std::string& platform_name) {
    if (platform_name == "offscreen" || platform_name == "minimal") return false;
#ifdef _WIN32
    return true; // Windows' own platform always has its desktop
#else
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as not set.
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
#endif
}

Answer QtDialogs::message_box(const std::string& text, const std::string& title, Buttons buttons, Icon icon) {
    QMessageBox box(standard_icon(icon), to_qt(title), to_qt(with_qt_line_breaks(text)), standard_buttons(buttons),
                    QApplication::activeWindow());
    // Without this Qt guesses the format, and a text that looks like markup would be rendered as
    // rich text.
    box.setTextFormat(Qt::PlainText);
    // With Yes and No only, the window's close button and Escape answer No.
    if (buttons == Buttons::YesNo) box.setEscapeButton(QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Answer::OK;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        return answer_when_closed(buttons);
    }
}

std::optional<std::string> QtDialogs::choose_directory(const std::string& title, const std::string& start_directory) {
    QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), to_qt(title),
                                                       to_qt(start_directory));
    // Qt returns an empty string when the user cancels.
    if (chosen.isEmpty()) return std::nullopt;
    // Trailing slashes go, but a single one stays so that the root remains "/": "/data/out/"
    // becomes "/data/out".
    std::string directory = chosen.toStdString();
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    return directory;
}

} // namespace corvane
