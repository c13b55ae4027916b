// The verbs of corvanesync-config on a window object that has opened its installation
// (Form1::LoadForSetUp): each changes the controls as a user would and writes through the window
// object's own writers.
#pragma once

#include "form/form1.h"
#include "tools/corvanesync-config/headless_platform.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace corvane::config {

// The exit statuses of corvanesync-config.
constexpr int kDone = 0;
constexpr int kFailed = 1;  // the work could not be done; standard error says why
constexpr int kRefused = 2; // the input was refused; nothing was written
constexpr int kInstallationInUse = 3;

// What a verb says: lines for standard output and for standard error.
struct Said {
    std::vector<std::string> out;
    std::vector<std::string> errors;
    int status = kDone;
    Said& fail(int with, const std::string& line) {
        status = with;
        errors.push_back(line);
        return *this;
    }
};

// The verbs; `boxes` are the window object's boxes, which each verb turns into its lines.
Said show_settings(Form1& form);
Said set_setting(Form1& form, KeptBoxes& boxes, const std::string& key, const std::string& value);
// The password read from the terminal without echo or from standard input.
Said set_password(Form1& form, KeptBoxes& boxes);
Said test_login(Form1& form, KeptBoxes& boxes);
// list N, list N vendor NAME, list N periods D,W,M,Q, list N add SYMBOL..., list N remove SYMBOL...
Said list_verb(Form1& form, KeptBoxes& boxes, int list, const std::vector<std::string>& words);

// The periods a text such as "D,W" or "Daily,Monthly" names, Daily first; nothing when it names
// something else or nothing.
std::optional<std::array<int, 4>> parse_periods(const std::string& text);

} // namespace corvane::config
