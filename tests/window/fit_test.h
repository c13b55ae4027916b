// The window on a real X display (Xvfb) at the scale and screen size its test is started with.
#pragma once

#include <QObject>

namespace corvane::test {

class FitTest : public QObject {
    Q_OBJECT
  private slots:
    void window_lies_on_the_screen_and_every_control_can_be_reached();
};

} // namespace corvane::test
