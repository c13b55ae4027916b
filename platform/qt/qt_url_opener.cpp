// Opens web addresses with the system's default browser.
#include "platform/qt/qt_url_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace corvane {

void QtUrlOpener::open_url(const std::string& address) {
    QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return;
    QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) return;
    QDesktopServices::openUrl(url);
}

void QtUrlOpener::open_path(const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

} // namespace corvane
