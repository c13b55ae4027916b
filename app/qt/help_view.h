// A help pane with the way back: Back and Home buttons above the page it shows.
#pragma once

#include <QTextBrowser>

#include <functional>

class QPushButton;

namespace corvane {

class HelpView : public QTextBrowser {
    Q_OBJECT
  public:
    explicit HelpView(QWidget* parent);
    // What Home does: show the page the program put in the pane.
    std::function<void()> on_home;
    QPushButton* back_button() const { return m_back; }
    QPushButton* home_button() const { return m_home; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QPushButton* m_back;
    QPushButton* m_home;
};

} // namespace corvane
