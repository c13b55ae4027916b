// Whether the display a start names answers, asked before the window toolkit is started: a Qt
// program whose display does not answer aborts, and a scheduler's environment often names one that
// is long gone (a logged-out session's DISPLAY, a WAYLAND_DISPLAY without its runtime directory).
#pragma once

#include <string>

namespace corvane {

// True when an X server answers at the display name (an xcb connection is made and closed) within
// two seconds.
bool x_display_answers(const std::string& display);
// True when a Wayland compositor accepts a connection on its socket within two seconds: the name
// itself when it is a path, else the name inside the runtime directory.
bool wayland_display_answers(const std::string& display, const std::string& runtime_directory);

// The Qt platform a start must ask for so that it never aborts for want of a display, judged from
// the environment: "" when Qt's own choice can stand, "xcb" or "wayland" when only that display
// answers, "offscreen" when none does. A platform chosen in QT_QPA_PLATFORM that is neither xcb
// nor wayland (offscreen, vnc, ...) is left as it is.
std::string platform_for_displays(bool wayland_plugin_installed);

} // namespace corvane
