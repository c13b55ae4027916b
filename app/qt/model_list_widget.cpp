// A list box of the window: a plain-text drag source, a drop target, and key releases reported
// with the program's key codes.
#include "app/qt/model_list_widget.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace corvane {

// Turns a list into one end of a plain-text drag and reports released keys as numeric codes. Each
// role is switched on by storing a callback: the drag side asks its callback for the text when a
// drag starts, and the drop side accepts events only while its callback is set and the data has
// text. Both setup methods set the drag-drop mode, so the later call decides it. Key releases pass
// through the two free functions at the end before they reach on_key_up.
ModelListWidget::ModelListWidget(QWidget* parent) : QListWidget(parent) {}

void ModelListWidget::make_drag_source(std::function<std::string()> drag_text) {
    m_drag_text = std::move(drag_text);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
}

void ModelListWidget::make_drop_target(std::function<void(const std::string&)> on_drop) {
    m_on_drop = std::move(on_drop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

// The text is fetched anew on each call, and the caller owns the returned object.
QMimeData* ModelListWidget::drag_data() const {
    if (!m_drag_text) return nullptr;
    std::string text = m_drag_text();
    if (text.empty()) return nullptr;
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(text));
    return data;
}

void ModelListWidget::startDrag(Qt::DropActions) {
    QMimeData* data = drag_data();
    if (!data) return;
    auto* drag = new QDrag(this);
    // The QDrag takes ownership of the data here, so it must not be deleted afterwards.
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

void ModelListWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (m_on_drop && event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ModelListWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (m_on_drop && event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ModelListWidget::dropEvent(QDropEvent* event) {
    if (!m_on_drop || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_on_drop(event->mimeData()->text().toStdString());
}

void ModelListWidget::keyReleaseEvent(QKeyEvent* event) {
    QListWidget::keyReleaseEvent(event);
    // A held key sends repeated release events; dropping them leaves one report for the real
    // release.
    if (event->isAutoRepeat() || !on_key_up) return;
    int code = program_key_code(event->key());
    if (code != 0) on_key_up(code, program_shift_state(event->modifiers()));
}

int program_key_code(int key) {
    // The subtractions rely on the keys of each range being consecutive: Key_F5 gives 112 + 4 =
    // 116.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F16) return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

int program_shift_state(Qt::KeyboardModifiers modifiers) {
    int shift = 0;
    // The bits combine, so Shift with Alt gives 1 | 4 = 5.
    if (modifiers & Qt::ShiftModifier) shift |= 1;
    if (modifiers & Qt::ControlModifier) shift |= 2;
    if (modifiers & Qt::AltModifier) shift |= 4;
    return shift;
}

} // namespace corvane
