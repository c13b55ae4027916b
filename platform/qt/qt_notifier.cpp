// One Notify call per notification, answered within a few seconds or given up.
#include "platform/qt/qt_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

#include <cstdlib>

namespace corvane {

namespace {

// A session bus that can be reached without starting one: named in the environment, or the
// runtime directory's own. (Without either the bus library would try to launch a bus.)
bool session_bus_named() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime &&
           QFileInfo(QString::fromLocal8Bit(runtime) + QStringLiteral("/bus")).exists();
}

} // namespace

bool QtDBusNotifier::notify(const std::string& summary, const std::string& body) {
    if (!session_bus_named()) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("CorvaneSync") << 0u << QStringLiteral("corvanesync")
         << QString::fromStdString(summary) << QString::fromStdString(body) << QStringList() << QVariantMap()
         << -1;
    QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace corvane
