// A list box of the window: a plain-text drag source, a drop target, and key releases reported
// with the program's key codes.
#pragma once

#include <QListWidget>

#include <functional>
#include <string>

class QMimeData;

namespace corvane {

class ModelListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit ModelListWidget(QWidget* parent);

    // As a drag source: the text that a drag carries; an empty text starts no drag.
    void make_drag_source(std::function<std::string()> drag_text);
    // As a drop target: receives the plain text of whatever is dropped.
    void make_drop_target(std::function<void(const std::string&)> on_drop);
    // Key code (Delete is 46) and shift state (1 Shift, 2 Ctrl, 4 Alt) of every released key.
    std::function<void(int key_code, int shift)> on_key_up;

    // The data a drag from this list would carry now; nullptr when it carries nothing.
    QMimeData* drag_data() const;

protected:
    void startDrag(Qt::DropActions supported) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    std::function<std::string()> m_drag_text;
    std::function<void(const std::string&)> m_on_drop;
};

// The program's code for a key (as the keyboard layout's virtual key numbers have it): letters and
// digits by their upper-case character, Delete 46, Backspace 8 and so on; 0 for keys without one.
int program_key_code(int qt_key);
int program_shift_state(Qt::KeyboardModifiers modifiers);

} // namespace corvane
