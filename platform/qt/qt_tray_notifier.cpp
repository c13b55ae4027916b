// Notifications as the balloon message of a tray icon of the program's own.
#include "platform/qt/qt_notifier.h"

#include <QApplication>
#include <QSystemTrayIcon>

namespace corvane {

QtTrayNotifier::QtTrayNotifier() = default;
QtTrayNotifier::~QtTrayNotifier() = default;

bool QtTrayNotifier::notify(const std::string& summary, const std::string& body) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
        m_icon->setToolTip(QStringLiteral("CorvaneSync"));
        m_icon->show();
    }
    m_icon->showMessage(QString::fromStdString(summary), QString::fromStdString(body), QSystemTrayIcon::Information,
                        10000);
    return true;
}

} // namespace corvane
