// Desktop notifications through the session bus's org.freedesktop.Notifications service.
#pragma once

#include "platform/platform.h"

namespace corvane {

class QtDBusNotifier : public Notifier {
  public:
    bool notify(const std::string& summary, const std::string& body) override;
};

} // namespace corvane
