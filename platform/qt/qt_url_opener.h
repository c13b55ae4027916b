// Opens web addresses with the system's default browser.
#pragma once

#include "platform/platform.h"

namespace corvane {

class QtUrlOpener : public UrlOpener {
public:
    // Only http and https addresses are handed on; anything else is ignored.
    void open_url(const std::string& address) override;
    void open_path(const std::string& path) override;
};

} // namespace corvane
