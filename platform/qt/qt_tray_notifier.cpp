// Notifications as the balloon message of a tray icon of the program's own (a toast on Windows 10
// and later). The message lives only as long as its icon, and an unattended run ends the program
// right after its notification: the notification is kept on the screen for a while before it
// returns, the program's events processed meanwhile, and the icon then goes.
#include "platform/qt/qt_notifier.h"

#include <QApplication>
#include <QEventLoop>
#include <QSystemTrayIcon>
#include <QTimer>

namespace corvane {

namespace {

// Long enough to be read; the system's own notification time is about as long.
constexpr int kShownMilliseconds = 8000;

} // namespace

QtTrayNotifier::QtTrayNotifier() = default;
QtTrayNotifier::~QtTrayNotifier() = default;

bool QtTrayNotifier::notify(const std::string& summary, const std::string& body) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
        m_icon->setToolTip(QStringLiteral("CorvaneSync"));
    }
    m_icon->show();
    m_icon->showMessage(QString::fromStdString(summary), QString::fromStdString(body), QSystemTrayIcon::Warning,
                        kShownMilliseconds);
    // Shown until its time is over or the user clicks it.
    QEventLoop shown;
    QTimer::singleShot(kShownMilliseconds, &shown, &QEventLoop::quit);
    QObject::connect(m_icon.get(), &QSystemTrayIcon::messageClicked, &shown, &QEventLoop::quit);
    shown.exec();
    m_icon->hide();
    return true;
}

} // namespace corvane
