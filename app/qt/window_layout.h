// The places the window gives its controls: the control table's layout, made compact enough that
// every page is seen whole on a common screen at 150 % (lower rows moved up, tall panes and lists
// made shorter, two notes of the General Settings page side by side).
#pragma once

#include "form/controls.h"

namespace corvane {

// The control's place in the window, in twips, relative to its frame or to the tab control like the
// table's own places. It follows the model's place (sizes the program changes included) and moves
// or shortens it where the compact layout says so.
Place window_place(const Control& control);

// A frame without a caption is a borderless panel: a background behind the controls beside it. Its
// controls lie over it in the frame around it (or on its page), so that the frame holds them.
inline bool is_panel(const Control& control) {
    return control.kind() == ControlKind::Frame && control.caption().empty();
}

// The top of the lowest row of buttons on every page, in the table's units.
constexpr int kLowestRowTop = 7800;

} // namespace corvane
