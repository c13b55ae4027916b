// corvanesync-config: sets an installation up without the window. It works on the installation
// the program and the launcher beside it would use (the portable one it lies in, or under the
// system layout the user's own one: CORVANESYNC_HOME, XDG_DATA_HOME, HOME), through the window
// object's own procedures: the settings file and the list files are read, checked and written as
// the window reads, checks and writes them.
//   corvanesync-config show | set KEY VALUE | password | login
//   corvanesync-config list N [vendor NAME | periods D,W,M,Q | add SYMBOL... | remove SYMBOL...]
// Exit status: 0 done, 1 the work failed (standard error says why), 2 the input was refused
// (nothing was written), 3 another CorvaneSync program holds the installation.
#include "base/utf8_path.h"
#include "base/version.h"
#include "form/form1.h"
#include "installation/installation.h"
#include "platform/curl/curl_http_client.h"
#include "platform/environment.h"
#include "platform/native_console.h"
#include "platform/qt/qt_regional_formats.h"
#include "platform/qt/system_clock.h"
#include "platform/sodium/sodium_secret_protector.h"
#include "tools/corvanesync-config/config_verbs.h"
#include "tools/corvanesync-config/headless_platform.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using corvane::config::kRefused;

// The general text: refuse() prints it when the verb has no help of its own, and the general help
// includes it.
const char* const kUsage =
    "usage: corvanesync-config show\n"
    "       corvanesync-config set KEY VALUE\n"
    "       corvanesync-config password\n"
    "       corvanesync-config login\n"
    "       corvanesync-config list N [vendor NAME | periods D,W,M,Q | add SYMBOL... | remove SYMBOL...]\n"
    "       corvanesync-config [VERB] --help\n";

// Keyed by verb. refuse() and the help branch of main look texts up here, and a word without an
// entry falls back to the general text. A new verb needs an entry here, a rule in misfit() and a
// branch in main.
const std::map<std::string, std::string> kVerbHelp = {
    {"show", "usage: corvanesync-config show\n"
             "Prints every setting of Feedlet.ini as the file holds it, one KEY,VALUE line each, in the\n"
             "file's order; a check box is \" 0\" or \" 1\", an option True or False, a directory relative\n"
             "to the installation's folder. The password is shown only as \"set\" or \"not set\".\n"},
    {"set", "usage: corvanesync-config set KEY VALUE\n"
            "Changes one setting as its control on the window changes it, and writes Feedlet.ini whole.\n"
            "KEY is a key of Feedlet.ini, letter case included (IPAddress, UserName, RetryNumber, ...).\n"
            "A check box takes 0 or 1, an option True (the others of its group go off), a directory a\n"
            "full path, RetryNumber a number above 0. An unknown key, a value the control cannot hold\n"
            "and the password are refused with status 2, and nothing is written.\n"
            "Example: corvanesync-config set IPAddress data.example.com:8080\n"},
    {"password", "usage: corvanesync-config password\n"
                 "Reads the password of the data server from the terminal without showing it, or as the\n"
                 "first line of standard input when that is no terminal, and stores it sealed in\n"
                 "Feedlet.ini. It is never taken from the command line.\n"
                 "Example: corvanesync-config password < password-file\n"},
    {"login", "usage: corvanesync-config login\n"
              "Fetches the data set's master file with the login, as the window's Test Login button does,\n"
              "and says what the data server answered. Status 0 when it accepted the login, 1 otherwise.\n"},
    {"list",
     "usage: corvanesync-config list N\n"
     "       corvanesync-config list N vendor NAME        (eSignal, Reuters, Yahoo or Other)\n"
     "       corvanesync-config list N periods D,W,M,Q    (any of Daily, Weekly, Monthly, Quarterly)\n"
     "       corvanesync-config list N add SYMBOL...\n"
     "       corvanesync-config list N remove SYMBOL...\n"
     "N: 1 to 5 your lists, 6 All Daily, 7 All Periods. Without more, shows the list: its caption,\n"
     "vendor, periods and issues. The others change it as the window's Download File Settings\n"
     "page does and write its file DownloadN.csv whole. Symbols are added from the local master\n"
     "file (fetched first when it is missing), each once, with the master file's name; a symbol\n"
     "it does not hold is refused. Lists 6 and 7 keep their periods and run every issue.\n"
     "Example: corvanesync-config list 1 add SPY '$INDU'\n"},
};

// Returns the status as well as printing, so a caller can write "return refuse(...)". With the
// verb "set" the reason is followed by the help of set; without a verb nothing is found and the
// general usage follows.
int refuse(const std::string& why, const std::string& verb = "") {
    std::cerr << "corvanesync-config: " << why << "\n";
    auto help = kVerbHelp.find(verb);
    std::cerr << (help == kVerbHelp.end() ? kUsage : help->second);
    return kRefused;
}

// Looks at every word, not just the first, so "list 1 add --help" explains the verb and adds
// nothing.
bool asks_for_help(const std::vector<std::string>& words) {
    for (const std::string& word : words)
        if (word == "--help" || word == "-h") return true;
    return false;
}

// The list number of "list N": 1 to 7, else 0.
int list_number(const std::string& word) {
    // Exactly one character, so "0", "8", "07" and "12" all give 0. No list has that number, which
    // lets 0 stand for a refusal.
    if (word.size() == 1 && word[0] >= '1' && word[0] <= '7') return word[0] - '0';
    return 0;
}

// Refuses what does not fit a verb before the installation is touched; "" when the words fit.
std::string misfit(const std::vector<std::string>& words) {
    // Needs at least one word; main has refused an empty command line before it calls this.
    const std::string& verb = words[0];
    const std::size_t n = words.size();
    if (verb == "show" || verb == "login") return n == 1 ? "" : verb + " takes no arguments";
    // The message does not repeat the extra words, since one of them may well be the password.
    if (verb == "password")
        return n == 1 ? ""
                      : "the password is never taken from the command line; run corvanesync-config password "
                        "and type it, or give it on standard input";
    // Counts the verb too: exactly one key and one value. A value with spaces has to be quoted in
    // the shell to arrive as one word.
    if (verb == "set") return n == 3 ? "" : "set takes a key and a value";
    if (verb == "list") {
        // Checked here for every form of list, so main can convert the number again later without
        // a test.
        if (n < 2 || list_number(words[1]) == 0) return "list takes a list number from 1 to 7";
        if (n == 2) return "";
        const std::string& what = words[2];
        // Periods must come as a single word: "D,W" fits, while "D, W" makes five words and is
        // refused. add and remove take any number of symbols from one up. Whether a value makes
        // sense is not judged here, only the count of words.
        if (what == "vendor" || what == "periods") return n == 4 ? "" : what + " takes one value";
        if (what == "add" || what == "remove") return n >= 4 ? "" : what + " takes one or more symbols";
        return "'" + what +
               "' is nothing list does; it shows a list, or changes its vendor, periods or issues";
    }
    return "'" + verb + "' is no verb";
}

// The folder of the running program, from which main has the installation located; the current
// directory plays no part in it.
std::string programs_directory() {
    return corvane::text_of(corvane::path_of(corvane::this_program_path()).parent_path());
}

} // namespace

// The steps go from harmless to lasting: version, help and the check of the words come first, then
// the installation is located and prepared, then the form is loaded, and only then does the verb
// run.
int main(int argc, char** argv) {
    corvane::Utf8Arguments utf8_arguments(argc, argv);
    argv = utf8_arguments.argv();
    std::vector<std::string> words(argv + 1, argv + argc);
    // Only as the single word; next to other words "--version" is treated like any argument.
    if (words.size() == 1 && words[0] == "--version") {
        std::printf("corvanesync-config (CorvaneSync) %s\n", corvane::kVersion);
        return 0;
    }
    // Everything below reads words[0], so an empty command line has to end here.
    if (words.empty()) return refuse("a verb is missing");
    // Answered before misfit(), because a line such as "set --help" has the wrong number of words
    // and would be refused.
    if (words[0] == "help" || asks_for_help(words)) {
        // "help list" takes the verb from the second word, "list 1 --help" from the first. "help"
        // alone gives an empty verb and "--help" alone gives itself; neither has an entry, so both
        // show the general text.
        const std::string verb = words[0] == "help" ? (words.size() > 1 ? words[1] : "") : words[0];
        auto help = kVerbHelp.find(verb);
        if (help != kVerbHelp.end()) {
            std::cout << help->second;
        } else {
            std::cout
                << "corvanesync-config sets a CorvaneSync installation up without the window: the\n"
                   "settings of Feedlet.ini, the password, the login and the download lists. It works\n"
                   "on the installation corvanesync-run would use.\n\n"
                << kUsage
                << "\nExit status: 0 done, 1 the work failed, 2 the input was refused (nothing written),\n"
                   "3 another CorvaneSync program holds the installation.\n"
                   "The help page \"Setting Up Without The Window\" (Docs/SetUpWithoutWindow.htm) lists\n"
                   "every key of Feedlet.ini and the list file's layout.\n";
        }
        return 0;
    }
    // Has to come before the installation is located and prepared, so that a mistyped line leaves
    // nothing behind on disk.
    if (std::string why = misfit(words); !why.empty()) return refuse(why, words[0]);

    // Declared outside the try block because the form below needs both its installation and its
    // programs directory.
    corvane::InstallationPlaces places;
    try {
        // Failures that prepare_installation lists are only printed and the run goes on; an
        // exception from either call ends it with kFailed.
        places = corvane::locate_installation(programs_directory(), [](const char* name) -> const char* {
            return corvane::environment_value(name);
        });
        // A user's installation is made as the program makes it at its first start.
        for (const std::string& failure : corvane::prepare_installation(places).failures)
            std::cerr << "corvanesync-config: " << failure << "\n";
    } catch (const std::exception& e) {
        std::cerr << "corvanesync-config: the installation cannot be made - " << e.what() << "\n";
        return corvane::config::kFailed;
    }

    // Message boxes raised during the run are kept in this object instead of being shown, and main
    // and the verbs read them from it. All these objects are declared before the form, so they
    // outlive it.
    corvane::config::KeptBoxes dialogs;
    corvane::config::SleepingEvents events;
    corvane::SystemClock clock;
    corvane::QtRegionalFormats formats;
    corvane::SodiumSecretProtector secrets;
    // Takes `events`, which therefore has to be declared above it.
    corvane::CurlHttpClient http(events);
    corvane::config::NoProcesses processes;
    corvane::config::NoUrls urls;
    corvane::config::ExitProgramEnd ending;
    corvane::SystemConsole console;
    corvane::SystemInstanceLock lock;
    // The objects are matched by position, so this order must follow that of Platform.
    corvane::Platform platform{dialogs,   events, clock,  formats, secrets, http,
                               processes, urls,   ending, console, lock};

    corvane::Form1 form(platform, places.installation);
    // Set before LoadForSetUp, so that it is in place when the loading starts.
    form.ProgramsDirectory = places.programs;
    // Lives outside the try block, so that messages gathered before an exception are still printed
    // at the end.
    corvane::config::Said said;
    try {
        // False means that another program holds the installation. The run ends here with a status
        // of its own, before any verb has run, so a script can tell this case from a failure and
        // try again.
        if (!form.LoadForSetUp()) {
            std::cerr
                << "corvanesync-config: another CorvaneSync program (the window or an unattended run) holds "
                   "the installation "
                << places.installation << "; nothing was changed. Try again when it has ended.\n";
            return corvane::config::kInstallationInUse;
        }
        // Boxes of the reading (a password that cannot be unsealed) are told first.
        for (const auto& box : dialogs.boxes)
            said.errors.push_back(box.text);
        // Emptied so that the verb finds only the boxes it raises itself; those of the reading are
        // already in `said` and would otherwise be taken for its own.
        dialogs.boxes.clear();
        // misfit() has checked the verb and the count of words, so words[1] and words[2] exist
        // where they are used and the last branch can only be list. "list N" alone passes an empty
        // vector of further words.
        const std::string& verb = words[0];
        corvane::config::Said done;
        if (verb == "show")
            done = corvane::config::show_settings(form);
        else if (verb == "set")
            done = corvane::config::set_setting(form, dialogs, words[1], words[2]);
        else if (verb == "password")
            done = corvane::config::set_password(form, dialogs);
        else if (verb == "login")
            done = corvane::config::test_login(form, dialogs);
        else
            done = corvane::config::list_verb(form, dialogs, list_number(words[1]),
                                              std::vector<std::string>(words.begin() + 2, words.end()));
        // The verb's lines go after those from the reading. The status is the verb's alone, so a
        // box from the reading is reported without making the run a failure.
        said.out.insert(said.out.end(), done.out.begin(), done.out.end());
        said.errors.insert(said.errors.end(), done.errors.begin(), done.errors.end());
        said.status = done.status;
    } catch (const corvane::AppError& e) {
        // Caught ahead of std::exception to keep the error's number and description in the
        // message. The lines `done` would have brought are lost, but those already in `said`
        // remain.
        said.errors.push_back("corvanesync-config: Error Number " + std::to_string(e.number()) + " - " +
                              e.description());
        said.status = corvane::config::kFailed;
    } catch (const std::exception& e) {
        said.errors.push_back(std::string("corvanesync-config: ") + e.what());
        said.status = corvane::config::kFailed;
    }
    // Results go to standard output and messages to standard error, so the output of show or list
    // can be redirected without the messages mixed in.
    for (const std::string& line : said.out)
        std::cout << line << "\n";
    for (const std::string& line : said.errors)
        std::cerr << line << "\n";
    return said.status;
}
