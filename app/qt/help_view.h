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

    // Selects the next (or previous) link of the page after the one selected; false when there is none.
    bool select_link(bool next);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // The page is one stop of the Tab key: Tab leaves it, and the arrow keys Right and Left move
    // among its links, which Enter follows.
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QPushButton* m_back;
    QPushButton* m_home;
};

} // namespace corvane
