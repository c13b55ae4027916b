// A push button whose caption breaks onto further lines when it does not fit on one, as the
// download button's progress captions need.
#pragma once

#include <QPushButton>

namespace corvane {

class WrappingButton : public QPushButton {
    Q_OBJECT
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvane
