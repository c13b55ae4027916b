// A small notification service for tests: owns org.freedesktop.Notifications on the session bus
// and appends every notification it receives to a file, one line: summary TAB body.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

// Writes one UTF-8 line for each Notify call: application name, tab, summary, tab, body. main
// exports the recorder's slots on the session bus, takes the service name, prints "ready" and then
// runs the event loop that delivers the calls.
class Recorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    explicit Recorder(QString path) : m_path(std::move(path)) {}

  public slots:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int expire_timeout) {
        Q_UNUSED(replaces_id)
        Q_UNUSED(app_icon)
        Q_UNUSED(actions)
        Q_UNUSED(hints)
        Q_UNUSED(expire_timeout)
        QFile file(m_path);
        if (file.open(QIODevice::Append)) {
            QString body_line = body;
            // A line break in the body would split the record, so "a\nb" is written as "a b".
            body_line.replace(QLatin1Char('\n'), QLatin1Char(' '));
            file.write(
                (app_name + QLatin1Char('\t') + summary + QLatin1Char('\t') + body_line + QLatin1Char('\n'))
                    .toUtf8());
        }
        // The first call answers 1, so an id is not 0 at the start; the count rises even when the
        // file could not be opened.
        return ++m_count;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

  private:
    QString m_path;
    uint m_count = 0;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    QDBusConnection bus = QDBusConnection::sessionBus();
    Recorder recorder(QString::fromLocal8Bit(argv[1]));
    // The object is registered before the name, so whoever sees the name finds the object behind
    // it.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications")))
        return 1;
    std::puts("ready");
    // Standard output to a pipe is buffered, so without the flush a waiting parent would not see
    // the line.
    std::fflush(stdout);
    return app.exec();
}

#include "notification_recorder.moc"
