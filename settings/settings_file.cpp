// The settings file "Feedlet.ini": key,value lines read by key and written whole in a fixed order.
#include "form/form1.h"

#include "base/number_text.h"
#include "settings/settings_table.h"

#include <cctype>
#include <cstdlib>
#include <optional>

namespace corvane {

std::optional<int> decode_flag(const std::string& value) {
    if (value.empty()) return std::nullopt;
    char* end = nullptr;
    long number = std::strtol(value.c_str(), &end, 10);
    if (*end != '\0' || (number != 0 && number != 1)) return std::nullopt;
    return static_cast<int>(number);
}

std::optional<bool> decode_choice(const std::string& value) {
    if (iequals(value, "True")) return true;
    if (iequals(value, "False")) return false;
    if (value.empty()) return std::nullopt;
    char* end = nullptr;
    double number = std::strtod(value.c_str(), &end);
    if (*end != '\0') return std::nullopt;
    return number != 0;
}

// A path that names its place from a root: on Windows a drive's ("C:\\Data"), a share's
// ("\\\\server\\share") or the current drive's root ("\\Data").
bool is_absolute_directory(const std::string& path) {
#ifdef _WIN32
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        (path[2] == '\\' || path[2] == '/'))
        return true;
    return !path.empty() && (path.front() == '\\' || path.front() == '/');
#else
    return !path.empty() && path.front() == kSep;
#endif
}

// Where the key that seals the password is kept, in the words the user finds it by.
#ifdef _WIN32
constexpr const char* kSealingKeyFolder = "%APPDATA%\\CorvaneSync";
#else
constexpr const char* kSealingKeyFolder = "~/.config/corvanesync";
#endif

bool Form1::ReadSettingValue(const std::string& key, const std::string& value) {
    const SettingDefinition* setting = find_setting(key);
    if (!setting) return false;
    Control* control = find_control(std::string(setting->control));
    switch (setting->kind) {
    case SettingKind::Flag:
        if (auto flag = decode_flag(value)) {
            static_cast<CheckBox*>(control)->set_value(*flag);
            return true;
        }
        return false;
    case SettingKind::Choice:
        if (auto choice = decode_choice(value)) {
            static_cast<OptionButton*>(control)->set_value(*choice);
            return true;
        }
        return false;
    case SettingKind::Text:
        static_cast<TextBox*>(control)->set_text(value);
        return true;
    case SettingKind::Directory:
        // Directories outside RootDirectory are kept as absolute paths; every directory ends with
        // its separator, so that file names are never glued to it.
        static_cast<TextBox*>(control)->set_text(
            with_trailing_separator(is_absolute_directory(value) ? value : RootDirectory + value));
        return true;
    case SettingKind::Secret:
        PasswordUnreadable = false;
        if (!platform.secrets.is_protected(value)) {
            // A clear-text password of an older file; the next save protects it.
            static_cast<TextBox*>(control)->set_text(value);
        } else if (auto secret = platform.secrets.unprotect(value)) {
            static_cast<TextBox*>(control)->set_text(*secret);
        } else {
            // The login then counts as missing, and the sealed value stays in the file until a
            // password is entered and saved.
            static_cast<TextBox*>(control)->set_text("");
            PasswordUnreadable = true;
        }
        return true;
    }
    return false;
}

std::string Form1::SettingFileValue(const std::string& key) {
    const SettingDefinition* setting = find_setting(key);
    if (!setting) return "";
    Control* control = find_control(std::string(setting->control));
    switch (setting->kind) {
    case SettingKind::Flag:
        return NumberText(static_cast<CheckBox*>(control)->value());
    case SettingKind::Choice:
        return static_cast<OptionButton*>(control)->value() ? "True" : "False";
    case SettingKind::Text:
        return static_cast<TextBox*>(control)->text();
    case SettingKind::Directory: {
        // An empty directory means the current directory, which is the program directory; it is
        // written as such, because an empty value reads back as RootDirectory.
        const std::string& text = static_cast<TextBox*>(control)->text();
        const std::string& path = text.empty() ? ProgramDirectory : text;
        return path.compare(0, RootDirectory.size(), RootDirectory) == 0 ? path.substr(RootDirectory.size())
                                                                         : path;
    }
    case SettingKind::Secret:
        return platform.secrets.protect(static_cast<TextBox*>(control)->text());
    }
    return "";
}

void Form1::LoadINI() {
    WriteLog("LoadINI", PeriodName);
    IPAddress.set_text("");
    PasswordUnreadable = false;
    try {
        FieldReader file(SettingsFilePath());
        while (!file.at_end()) {
            std::string line = file.read_line();
            std::size_t comma = line.find(',');
            if (comma == std::string::npos) continue;
            // A key not among the settings, or a value that does not fit its kind, is passed over.
            ReadSettingValue(trim(std::string_view(line).substr(0, comma)),
                             trim(std::string_view(line).substr(comma + 1)));
        }
    } catch (const AppError&) {
        // A missing or unreadable file leaves every setting as it is.
    }
    if (PasswordUnreadable) {
        WriteLog("LoadINI - the saved password could not be unsealed", PeriodName);
        MsgBox(std::string("The saved password could not be read (its key in ") + kSealingKeyFolder +
                   " is missing or belongs to another account). Please enter your password again and save "
                   "the settings.",
               Buttons::OK, Icon::Exclamation);
    }
    bool special = ImplementSpecialFunctions.checked();
    SSTab1.set_page_enabled(4, special);
    SSTab1.set_page_visible(4, special);
    SelectDataSet();
    WebBrowser1.navigate(HelpPagePath("Intro.htm"));
    SetUpOverview_Click();
}

void Form1::WriteSettingsFile() {
    NormaliseDirectorySettings();
    AtomicTextFile file(SettingsFilePath());
    for (const SettingDefinition& setting : kSettings)
        file.write_line(std::string(setting.key) + "," + SettingFileValue(std::string(setting.key)));
    file.commit();
    PasswordUnreadable = false;
}

void Form1::SaveToINI_Click() {
    WriteLog("SaveToINI_Click", PeriodName);
    SettingsWereSaved = false;
    NormaliseDirectorySettings();
    if (UserName.text().empty() || Password.text().empty() || UserName.text() == "Enter username here" ||
        Password.text() == "Enter password here") {
        CheckUserNamePassword();
        SetTabs();
        SSTab1.select(2);
        return;
    }
    try {
        WriteSettingsFile();
        SettingsWereSaved = true;
    } catch (const AppError& e) {
        // The settings stay in the controls; the file keeps its previous content, and the user is told.
        WriteLog("SaveToINI_Click Error Number " + NumberText(e.number()) + " - " + e.description(), PeriodName);
        MsgBox("CorvaneSync settings could not be saved; the settings file is unchanged.\r" + e.description(),
               Buttons::OK, Icon::Critical);
        if (RunInProgress) RecordFailure("SaveToINI_Click - settings not saved - " + e.description(), PeriodName);
    }
}

} // namespace corvane
