// Captions that stay whole in their control's place: push buttons that break their caption onto
// further lines, and a smaller font for one-line captions that would otherwise be cut off.
#pragma once

#include <QPushButton>

class QAbstractButton;

namespace corvane {

// A push button whose caption breaks onto further lines when it does not fit on one (the download
// button's progress captions), and is drawn a little smaller when even that does not fit.
class WrappingButton : public QPushButton {
    Q_OBJECT
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// Gives a check box or option button the largest font, from the window's own size down to a
// smallest readable one, in which its one-line caption fits its width.
void fit_caption_font(QAbstractButton* button, qreal window_point_size);

} // namespace corvane
