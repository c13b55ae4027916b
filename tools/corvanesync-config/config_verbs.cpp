// The verbs of corvanesync-config: what they change in the window object's controls, which of its
// procedures they run, and the lines they say.
#include "tools/corvanesync-config/config_verbs.h"

#include "base/number_text.h"
#include "platform/terminal.h"
#include "settings/settings_table.h"

#include <array>

namespace corvane::config {

namespace {

// The longest password taken; a longer line is refused whole.
constexpr std::size_t kLongestPassword = 1024;

// The order is shared: index i here is flag i of parse_periods and check box i in show_list and
// list_verb. The first letters must stay distinct, since parse_periods also takes a single letter
// for a name.
const char* const kPeriodNames[] = {"Daily", "Weekly", "Monthly", "Quarterly"};

// The symbol is what follows the last comma, so a name may hold commas itself: "Acme, Inc., ACM"
// gives "ACM". An item without a comma gives an empty symbol.
std::string symbol_of(const std::string& item) {
    const std::size_t comma = item.rfind(',');
    return trim(comma == std::string::npos ? std::string_view() : std::string_view(item).substr(comma + 1));
}

// Emptying the boxes after taking their texts keeps a later call in the same verb from telling
// them twice.
void tell_boxes(KeptBoxes& boxes, std::vector<std::string>& lines) {
    for (const KeptBoxes::Box& box : boxes.boxes)
        lines.push_back(box.text);
    boxes.boxes.clear();
}

// The two prompt texts count as not filled in, compared exactly, case included.
bool login_filled_in(const Form1& form) {
    return !form.UserName.text().empty() && !form.Password.text().empty() &&
           form.UserName.text() != "Enter username here" && form.Password.text() != "Enter password here";
}

// Takes the lines gathered so far and hands them back, with a failure added if the write throws an
// AppError. Callers look for kDone before they add their line of success. Other exceptions pass
// through.
Said write_settings(Form1& form, Said said) {
    try {
        form.WriteSettingsFile();
    } catch (const AppError& e) {
        return said.fail(kFailed, "corvanesync-config: the settings file " + form.SettingsFilePath() +
                                      " could not be written; it is unchanged: " + e.description());
    }
    return said;
}

// A sealed password that this account cannot unseal would be lost by a save.
bool unsealable_password_kept(Form1& form, Said& said) {
    // True means the caller must return `said` at once. set_setting asks before it changes a
    // control, so a refusal leaves the form as it was.
    if (!form.PasswordUnreadable) return false;
    said.fail(kFailed, "corvanesync-config: " + form.SettingsFilePath() +
                           " holds a sealed password whose key this account does not have; a save would "
                           "lose it. Give the password again first: corvanesync-config password");
    return true;
}

// Names match in any case, and ORG is a second name for Other. The pointer leads into `form`; null
// means an unknown name, which list_verb refuses before it loads the list.
OptionButton* vendor_option(Form1& form, const std::string& name) {
    if (iequals(name, "eSignal")) return &form.VendoreSignal;
    if (iequals(name, "Reuters")) return &form.VendorReuters;
    if (iequals(name, "Yahoo")) return &form.VendorYahoo;
    if (iequals(name, "Other") || iequals(name, "ORG")) return &form.VendorOther;
    return nullptr;
}

// The caption of the first option that is set, or "none" while no vendor is chosen.
std::string vendor_shown(Form1& form) {
    for (OptionButton* option :
         {&form.VendoreSignal, &form.VendorReuters, &form.VendorYahoo, &form.VendorOther})
        if (option->value()) return option->caption();
    return "none";
}

// Reads the controls and not the list file, so the list's button must have been clicked first.
// After a change it shows the list as edited.
void show_list(Form1& form, int list, std::vector<std::string>& out) {
    out.push_back(form.ScheduleListName(list) + " (" + form.DownLoadType() + ")");
    out.push_back("File: " + form.ListFileName());
    out.push_back("Vendor: " + vendor_shown(form));
    // Same order as kPeriodNames, as the loop pairs box i with name i.
    CheckBox* boxes[] = {&form.DailyInterval, &form.WeeklyInterval, &form.MonthlyInterval,
                         &form.QuarterlyInterval};
    std::string periods;
    for (int i = 0; i < 4; ++i)
        if (boxes[i]->value() == 1) periods += (periods.empty() ? "" : ", ") + std::string(kPeriodNames[i]);
    out.push_back("Periods: " + (periods.empty() ? std::string("none") : periods));
    out.push_back("Next run: " + form.DownLoadButton.caption());
    // Lists 6 and 7 take their issues from List5, the whole master file, so only the count is
    // told. Lists 1 to 5 count List6 and name each item below.
    if (list >= 6)
        out.push_back("Issues: every issue of the master file " + form.MasterFileName + " (" +
                      std::to_string(form.List5.count()) + ")");
    else
        out.push_back("Issues: " + std::to_string(form.List6.count()));
    if (list <= 5)
        for (const std::string& item : form.List6.items())
            out.push_back("  " + item);
}

} // namespace

// One unknown part refuses the whole text. "D,Monthly" gives {1, 0, 1, 0}; naming a period twice
// just sets its flag again.
std::optional<std::array<int, 4>> parse_periods(const std::string& text) {
    std::array<int, 4> flags{0, 0, 0, 0};
    bool any = false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(',', start);
        // The last part has no comma after it and runs to the end of the text. Blanks around a
        // part are dropped, but an empty part, as in "D,,W" or after a trailing comma, matches no
        // name and so refuses the text.
        const std::string part =
            trim(std::string_view(text).substr(start, end == std::string::npos ? text.npos : end - start));
        int found = -1;
        for (int i = 0; i < 4; ++i)
            if (iequals(part, kPeriodNames[i]) || iequals(part, std::string(1, kPeriodNames[i][0])))
                found = i;
        if (found < 0) return std::nullopt;
        flags[static_cast<std::size_t>(found)] = 1;
        any = true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (!any) return std::nullopt;
    return flags;
}

Said show_settings(Form1& form) {
    Said said;
    // A missing file is only a note among the errors; the status stays kDone and the settings are
    // still listed.
    if (!file_exists(form.SettingsFilePath()))
        said.errors.push_back("corvanesync-config: there is no settings file " + form.SettingsFilePath() +
                              " yet; these are the settings it starts with");
    for (const SettingDefinition& setting : kSettings) {
        const std::string key(setting.key);
        std::string value;
        // The password itself is not printed, only which of three states it is in. The unreadable
        // state is tested first, so that it is told whatever the control holds.
        if (setting.kind == SettingKind::Secret)
            value = form.PasswordUnreadable        ? "set, but sealed with a key this account does not have"
                    : form.Password.text().empty() ? "not set"
                                                   : "set";
        else
            value = form.SettingFileValue(key);
        said.out.push_back(key + "," + value);
    }
    return said;
}

Said set_setting(Form1& form, KeptBoxes& boxes, const std::string& key, const std::string& value) {
    Said said;
    // Null for a key that is not in the table. Such a key passes the test for a secret and goes on
    // to ChangeSetting, whose text is the reason told for a refusal.
    const SettingDefinition* setting = find_setting(key);
    if (setting && setting->kind == SettingKind::Secret)
        return said.fail(kRefused,
                         "corvanesync-config: the password is never taken from the command line; "
                         "corvanesync-config password reads it from the terminal or standard input");
    if (unsealable_password_kept(form, said)) return said;
    if (std::optional<std::string> why = form.ChangeSetting(key, value))
        return said.fail(kRefused, "corvanesync-config: " + *why);
    tell_boxes(boxes, said.errors);
    said = write_settings(form, said);
    // The value is read back from the form instead of repeating the argument, so the line shows
    // what the form now holds.
    if (said.status == kDone) said.out.push_back(key + "," + form.SettingFileValue(key));
    return said;
}

Said set_password(Form1& form, KeptBoxes& boxes) {
    Said said;
    // Decides both how the password is read and which source a failure names.
    const bool terminal = input_is_terminal();
    const std::string user = form.UserName.text().empty() ? "the data server" : form.UserName.text();
    SecretLine line = terminal ? read_terminal_secret("Password for " + user + ": ", kLongestPassword)
                               : read_input_secret(kLongestPassword);
    // Each outcome but Read returns before the control is touched, so the form keeps its earlier
    // password. There is no unsealable_password_kept check in this verb, because giving the
    // password anew is what that message asks for.
    switch (line.outcome) {
    case SecretInput::Read:
        break;
    case SecretInput::Empty:
        return said.fail(kRefused, "corvanesync-config: no password was given; nothing was written");
    case SecretInput::TooLong:
        return said.fail(kRefused, "corvanesync-config: the password is longer than " +
                                       std::to_string(kLongestPassword) + " bytes; nothing was written");
    case SecretInput::Failed:
        return said.fail(kFailed, std::string("corvanesync-config: the password could not be read from ") +
                                      (terminal ? "the terminal" : "standard input"));
    }
    form.Password.set_text(line.text);
    // Overwrites this buffer with zeros over its full length once the control has been given the
    // text.
    line.text.assign(line.text.size(), '\0');
    tell_boxes(boxes, said.errors);
    said = write_settings(form, said);
    if (said.status == kDone)
        said.out.push_back("The password is stored sealed in " + form.SettingsFilePath() + ".");
    return said;
}

Said test_login(Form1& form, KeptBoxes& boxes) {
    Said said;
    // Boxes left from earlier steps must not be taken for the outcome of this test.
    boxes.boxes.clear();
    form.TestLogin_Click();
    bool accepted = false, tested = false;
    for (const KeptBoxes::Box& box : boxes.boxes) {
        // The outcome is known only from the box: its title marks it as the verdict and the
        // Information icon means accepted. Other boxes go to the errors. Changing that title or
        // icon in the form would turn each test into a failure.
        if (box.title == "CorvaneSync Test Login") {
            tested = true;
            accepted = box.icon == Icon::Information;
            (accepted ? said.out : said.errors).push_back(box.text);
        } else {
            said.errors.push_back(box.text);
        }
    }
    boxes.boxes.clear();
    // Without a verdict box the test counts as failed, even if no box came at all.
    if (tested && accepted) return said;
    said.status = kFailed;
    // One hint at most: the missing login comes first, and the address is named only once the
    // login is filled in.
    if (!login_filled_in(form))
        said.errors.push_back(
            "corvanesync-config set UserName NAME and corvanesync-config password give the login.");
    else if (trim(form.IPAddress.text()).empty())
        said.errors.push_back(
            "corvanesync-config set IPAddress HOST[:PORT] gives the address of the data server.");
    return said;
}

// Runs in stages: check the words, make sure of the master file, load the list by its button,
// change the controls, then save. `list` must be 1 to 7, as it indexes the seven buttons, and
// vendor and periods need a second word, or at() throws.
Said list_verb(Form1& form, KeptBoxes& boxes, int list, const std::vector<std::string>& words) {
    Said said;
    const std::string verb = words.empty() ? "" : words[0];
    const bool full_list = list >= 6;
    OptionButton* vendor = nullptr;
    std::array<int, 4> periods{};
    // The words are judged before the form is touched, so a bad vendor or period costs no fetch
    // and loads no list.
    if (verb == "vendor") {
        vendor = vendor_option(form, words.at(1));
        if (!vendor)
            return said.fail(kRefused,
                             "corvanesync-config: " + words.at(1) +
                                 " is not a data vendor; the vendors are eSignal, Reuters, Yahoo and Other");
    } else if (verb == "periods") {
        if (full_list)
            return said.fail(kRefused, "corvanesync-config: the data periods of list " +
                                           std::to_string(list) + " are fixed (" +
                                           (list == 6 ? "Daily" : "all four") + "); they cannot be changed");
        std::optional<std::array<int, 4>> parsed = parse_periods(words.at(1));
        if (!parsed)
            return said.fail(kRefused,
                             "corvanesync-config: Please select a Data Period! '" + words.at(1) +
                                 "' names none; give them as D,W,M,Q (Daily, Weekly, Monthly, Quarterly)");
        periods = *parsed;
    } else if (verb == "add" && full_list) {
        return said.fail(kRefused, "corvanesync-config: Cannot add to or change this download list.");
    } else if (verb == "remove" && full_list) {
        return said.fail(kRefused, "corvanesync-config: Cannot change this download list.");
    }

    // The data set's master file, fetched first when it is missing: the issues are added from it.
    form.SelectDataSet();
    const std::string master_file = form.RootDirectory + form.MasterFileName;
    // Just showing a list does not fetch the master file.
    if (!verb.empty() && !file_exists(master_file)) {
        std::string why;
        if (!login_filled_in(form) || trim(form.IPAddress.text()).empty()) {
            why = "it cannot be fetched without the login and the server address (corvanesync-config set "
                  "UserName, password, set IPAddress)";
        } else {
            try {
                form.RefreshMasterfile();
                tell_boxes(boxes, said.errors);
            } catch (const AppError& e) {
                why = "it could not be fetched: " + e.description();
            }
        }
        if (!why.empty()) {
            const std::string line =
                "corvanesync-config: there is no master file " + master_file + " yet; " + why;
            // Only add stops here, since it looks its symbols up in the master file. The other
            // verbs tell the line and go on, with the status still kDone.
            if (verb == "add") return said.fail(kFailed, line);
            said.errors.push_back(line);
        }
    }

    // The list as its button loads it.
    Button* buttons[] = {&form.DownloadList1, &form.DownloadList2, &form.DownloadList3, &form.DownloadList4,
                         &form.DownloadList5, &form.DownloadList6, &form.DownloadList7};
    boxes.boxes.clear();
    // Loading must come before the changes below, which are made to the controls it fills. List 1
    // is buttons[0].
    buttons[list - 1]->click();
    tell_boxes(boxes, said.errors);
    if (verb.empty()) {
        show_list(form, list, said.out);
        return said;
    }

    // An empty `words` has returned above, so there is a first word to skip.
    const std::vector<std::string> symbols(words.begin() + 1, words.end());
    if (verb == "vendor") {
        vendor->set_value(true);
    } else if (verb == "periods") {
        CheckBox* boxes_of[] = {&form.DailyInterval, &form.WeeklyInterval, &form.MonthlyInterval,
                                &form.QuarterlyInterval};
        for (std::size_t i = 0; i < 4; ++i)
            boxes_of[i]->set_value(periods[i]);
    } else if (verb == "add") {
        // Dropped on the list as from the left list: each issue once, with the master file's name.
        std::string unknown, dragged;
        // Looks up each symbol before anything is dropped, so one unknown symbol refuses the whole
        // command and all unknown ones are told together.
        for (const std::string& symbol : symbols) {
            int found = -1;
            for (int i = 0; i < form.List5.count() && found < 0; ++i)
                if (iequals(symbol_of(form.List5.item(i)), symbol)) found = i;
            if (found < 0) {
                unknown += (unknown.empty() ? "" : ", ") + symbol;
                continue;
            }
            // Only a note: the item is still handed on with the others, and the status stays
            // kDone.
            if (ListContains(form.List6, form.List5.item(found)))
                said.errors.push_back("corvanesync-config: " + symbol + " is in the list already");
            // The drop takes positions in List5 joined by "|": items 3 and 17 give "3|17".
            dragged += (dragged.empty() ? "" : "|") + std::to_string(found);
        }
        if (!unknown.empty())
            return said.fail(kRefused, "corvanesync-config: not in the master file " + form.MasterFileName +
                                           ": " + unknown + "; nothing was written");
        form.List6_OLEDragDrop(dragged);
    } else if (verb == "remove") {
        std::string missing;
        for (const std::string& symbol : symbols) {
            bool found = false;
            // Does not stop at the first match, so each item with this symbol is selected.
            for (int i = 0; i < form.List6.count(); ++i)
                if (iequals(symbol_of(form.List6.item(i)), symbol)) {
                    form.List6.set_selected(i, true);
                    found = true;
                }
            if (!found) missing += (missing.empty() ? "" : ", ") + symbol;
        }
        // Refuses before the key is sent: items selected so far stay in the list, and the list
        // file is not written.
        if (!missing.empty())
            return said.fail(kRefused, "corvanesync-config: not in " + form.DownLoadType() + ": " + missing +
                                           "; nothing was written");
        constexpr int kDeleteKey = 46;
        // Removal goes through the window's own key handler, which works on the items selected
        // above.
        form.List6_KeyUp(kDeleteKey, 0);
    }

    // Saved whole, by the window's rules: a list names its vendor. One without a data period yet is
    // written all the same, so that the periods can follow the vendor; a run of it stops until then.
    const std::string refusal = form.DownloadListRefusal();
    // The two refusals are told apart by their exact wording, so these texts must match those of
    // DownloadListRefusal. It is asked after the change, so that a vendor just set counts.
    if (refusal == "Please select a Data Vendor!")
        return said.fail(
            kRefused, "corvanesync-config: Please select a Data Vendor! Give list " + std::to_string(list) +
                          " its vendor first: corvanesync-config list " + std::to_string(list) +
                          " vendor NAME (eSignal, Reuters, Yahoo or Other); nothing was written");
    try {
        form.WriteDownloadList();
    } catch (const AppError& e) {
        return said.fail(kFailed, "corvanesync-config: the list file " + form.ListFileName() +
                                      " could not be written; it is unchanged: " + e.description());
    }
    tell_boxes(boxes, said.errors);
    // Uses the answer from before the write. The list is saved, so this is a note and the status
    // stays kDone.
    if (refusal == "Please select a Data Period!")
        said.errors.push_back(
            "corvanesync-config: list " + std::to_string(list) +
            " has no data period yet; a run of it stops with \"Please select a Data Period!\" "
            "until corvanesync-config list " +
            std::to_string(list) + " periods D,W,M,Q gives them");
    show_list(form, list, said.out);
    return said;
}

} // namespace corvane::config
