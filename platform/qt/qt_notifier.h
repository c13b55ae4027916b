// Desktop notifications: on Linux through the session bus's org.freedesktop.Notifications service,
// on Windows as a balloon of the program's tray icon.
#pragma once

#include "platform/platform.h"

#include <memory>

class QSystemTrayIcon;

namespace corvane {

#ifdef _WIN32
class QtTrayNotifier : public Notifier {
  public:
    QtTrayNotifier();
    ~QtTrayNotifier() override;
    QtTrayNotifier(const QtTrayNotifier&) = delete;
    QtTrayNotifier& operator=(const QtTrayNotifier&) = delete;
    // False when the session has no notification area.
    bool notify(const std::string& summary, const std::string& body) override;

  private:
    std::unique_ptr<QSystemTrayIcon> m_icon; // made at the first notification
};
using SystemNotifier = QtTrayNotifier;
#else
class QtDBusNotifier : public Notifier {
  public:
    bool notify(const std::string& summary, const std::string& body) override;
};
using SystemNotifier = QtDBusNotifier;
#endif

} // namespace corvane
